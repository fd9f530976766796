// The platform layer on Windows: wide-character Win32 calls only, so that paths reach the system
// as UTF-16 whatever the ANSI code page; handles instead of C runtime descriptors, so that no text
// mode can change a byte; FormatMessageW for the error texts.
#include "platform.h"

#include "win32_text.h"  // <windows.h> first

#include <shellapi.h>

#include <algorithm>
#include <climits>

#include "utf8_text.h"

namespace tovu::platform {

const char kSeparator = '\\';

namespace {

// `path` as the system calls take it. One too long for the calls without a prefix (248
// characters leave a directory room for an 8.3 name) is made absolute and given the \\?\ prefix,
// so paths beyond 260 characters work wherever the file system allows them. False for a path
// holding a NUL, which the system would cut short.
bool system_path(const std::string& path, std::wstring& out) {
    if (path.find('\0') != std::string::npos) return false;
    out = widen(path);
    constexpr std::size_t kShortLimit = MAX_PATH - 12;
    if (out.size() < kShortLimit || out.starts_with(L"\\\\?\\") || out.starts_with(L"\\\\.\\")) return true;
    DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (n == 0) return true;  // the call that uses it reports what is wrong
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(out.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return true;
    full.resize(n);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        out = std::move(full);
    else if (full.starts_with(L"\\\\"))
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;

std::int64_t ticks_of(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Attributes and last write time of what `path` names; a symbolic link or other reparse point is
// followed by opening its target without asking for any access (so no share mode refuses it).
bool file_data(const std::string& path, DWORD& attributes, FILETIME& written, ErrorCode& error,
               std::uint64_t* size = nullptr) {
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        error = GetLastError();
        return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const HANDLE h =
            CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        if (!ok) error = GetLastError();
        CloseHandle(h);
        if (!ok) return false;
        data.dwFileAttributes = info.dwFileAttributes;
        data.ftLastWriteTime = info.ftLastWriteTime;
        data.nFileSizeHigh = info.nFileSizeHigh;
        data.nFileSizeLow = info.nFileSizeLow;
    }
    attributes = data.dwFileAttributes;
    if (size) *size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    written = data.ftLastWriteTime;
    return true;
}

}  // namespace

// In the range Windows keeps for applications' own codes (bit 29), so no system code is taken.
const ErrorCode kRefusedLink = 0x20000001;
const ErrorCode kNotRegularFile = 0x20000002;
const ErrorCode kChangedKind = 0x20000003;

std::string error_text(ErrorCode code) {
    if (code == kRefusedLink) return kRefusedLinkText;
    if (code == kNotRegularFile) return kNotRegularFileText;
    if (code == kChangedKind) return kChangedKindText;
    wchar_t text[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    if (n == 0) return "error " + std::to_string(code);
    std::wstring_view shown(text, n);
    while (!shown.empty() && (shown.back() == L'\r' || shown.back() == L'\n' || shown.back() == L' '))
        shown.remove_suffix(1);
    return narrow(shown);
}

bool is_missing(ErrorCode code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return true;
    default:
        return false;
    }
}

File::~File() { close(); }

namespace {

// CreateFileW with the sharing every opening here uses: readers and writers of the measuring
// program are never locked out. The handle is not inherited.
HANDLE open_shared(const std::string& path, DWORD access, DWORD disposition, ErrorCode& error) {
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) error = GetLastError();
    return h;
}

// As open_shared, for writing, never through a link at the last path component: the reparse
// point itself is opened (FILE_FLAG_OPEN_REPARSE_POINT), and one that names another file (a
// symbolic link, a junction: a name surrogate) is refused with kRefusedLink. Another kind of
// reparse point (a cloud or deduplicated file) is the file itself and is opened as one.
// `existed` tells whether the file was there before (OPEN_ALWAYS).
HANDLE open_for_writing(const std::string& path, DWORD access, DWORD disposition, ErrorCode& error, bool& existed) {
    existed = false;
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        // A junction or a link to a folder cannot be opened as a file at all: still a link.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) error = kRefusedLink;
        return h;
    }
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        error = GetLastError();
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return h;
    CloseHandle(h);
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
        error = kRefusedLink;
        return INVALID_HANDLE_VALUE;
    }
    return open_shared(path, access, disposition, error);
}

}  // namespace

bool File::open_read(const std::string& path) {
    close();
    const HANDLE h = open_shared(path, GENERIC_READ, OPEN_EXISTING, error_);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

// A file system on Windows holds no FIFO (pipes live in their own namespace, \\.\pipe\), and a
// directory is not opened without FILE_FLAG_BACKUP_SEMANTICS: the opened file is looked at.
bool File::open_read_regular(const std::string& path) {
    if (!open_read(path)) return false;
    if (is_regular()) return true;
    close();
    error_ = kNotRegularFile;
    return false;
}

bool File::open_write(const std::string& path, bool* created) {
    close();
    if (created) *created = false;
    bool existed = false;
    const HANDLE h = open_for_writing(path, GENERIC_WRITE, OPEN_ALWAYS, error_, existed);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (created) *created = !existed;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool File::open_append(const std::string& path) {
    close();
    // Writing access, so that the file can be cut back (SetEndOfFile needs it); append() asks the
    // system to put each write at the end.
    bool existed = false;
    const HANDLE h = open_for_writing(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error_, existed);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool File::try_lock() {
    if (!is_open()) return false;
    OVERLAPPED at{};
    at.Offset = 1u << 30;  // one byte far past any content: the file's bytes stay readable
    if (LockFileEx(handle_of(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    error_ = GetLastError();
    return false;
}

bool is_lock_held(ErrorCode code) { return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING; }

unsigned long process_id() { return GetCurrentProcessId(); }

std::string user_name() {
    wchar_t name[257]{};
    DWORD size = 257;
    if (GetUserNameW(name, &size) && size > 0) return narrow(std::wstring_view(name, size - 1));
    return "(unknown)";
}

bool File::is_regular() const {
    if (!is_open() || GetFileType(handle_of(handle_)) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle_of(handle_), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::ptrdiff_t File::read(char* buffer, std::size_t size) {
    if (!is_open()) return -1;
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle_of(handle_), buffer, wanted, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
    error_ = err;
    return -1;
}

std::ptrdiff_t File::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
    if (!is_open()) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle_of(handle_), buffer, wanted, &got, &at)) return static_cast<std::ptrdiff_t>(got);
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF) return 0;
    error_ = err;
    return -1;
}

std::optional<std::uint64_t> File::size() {
    if (!is_open()) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle_), &size)) {
        error_ = GetLastError();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::ptrdiff_t File::append(const char* bytes, std::size_t size) {
    if (!is_open()) return -1;
    // Both offset halves 0xFFFFFFFF: at the end of the file as the write finds it, whoever else
    // writes it (what an opening with appending access alone would do).
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handle_of(handle_), bytes, wanted, &written, &at_end)) {
        error_ = GetLastError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(written);
}

std::ptrdiff_t File::write_at_start(const unsigned char* bytes, std::size_t size) {
    if (!is_open()) return -1;
    // A synchronous handle with an OVERLAPPED offset writes there and waits: the record's pwrite.
    OVERLAPPED at_start{};
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handle_of(handle_), bytes, wanted, &written, &at_start)) {
        error_ = GetLastError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(written);
}

bool File::truncate(std::uint64_t size) {
    if (!is_open()) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_of(handle_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(handle_))) {
        error_ = GetLastError();
        return false;
    }
    return true;
}

bool File::close() {
    if (!is_open()) return true;
    const HANDLE h = handle_of(handle_);
    handle_ = kClosed;
    if (!CloseHandle(h)) {
        error_ = GetLastError();
        return false;
    }
    return true;
}

bool entry_exists(const std::string& path, ErrorCode& error) {
    error = 0;
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    // The attributes of the name itself: a symbolic link is not followed.
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD err = GetLastError();
    if (!is_missing(err)) error = err;
    return false;
}

bool remove_file(const std::string& path, ErrorCode& error) {
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (DeleteFileW(wide.c_str())) return true;
    error = GetLastError();
    return false;
}

bool replace_file(const std::string& from, const std::string& to, ErrorCode& error) {
    std::wstring wide_from, wide_to;
    if (!system_path(from, wide_from) || !system_path(to, wide_to)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = GetLastError();
    return false;
}

namespace {

// Set by the console's handler thread, waited for by the program's.
HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (stop_event != nullptr) SetEvent(stop_event);
    return TRUE;
}

}  // namespace

void install_stop_handler() {
    if (stop_event != nullptr) return;
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stays set once set
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool wait_for_stop(std::chrono::milliseconds wait) {
    const auto ms = static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, INFINITE - 1));
    if (stop_event == nullptr) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(stop_event, ms) == WAIT_OBJECT_0;
}

void request_stop() {
    if (stop_event != nullptr) SetEvent(stop_event);
}

bool is_access_denied(ErrorCode code) { return code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD; }

bool change_directory(const std::string& path, ErrorCode& error) {
    std::wstring wide;
    if (!system_path(path, wide)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (SetCurrentDirectoryW(wide.c_str())) return true;
    error = GetLastError();
    return false;
}

std::string program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            // A long path comes with the \\?\ prefix, which no command line needs.
            if (path.starts_with(L"\\\\?\\") && !path.starts_with(L"\\\\?\\UNC\\")) path.erase(0, 4);
            return narrow(path);
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
        LocalFree(wide);
        return args;
    }
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

PathKind path_kind(const std::string& path) {
    DWORD attributes = 0;
    FILETIME written{};
    ErrorCode error = 0;
    if (!file_data(path, attributes, written, error))
        return is_missing(error) ? PathKind::Missing : PathKind::Unreadable;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::RegularFile;
}

std::optional<std::chrono::nanoseconds> modification_time(const std::string& path, ErrorCode& error,
                                                          std::uint64_t* size) {
    DWORD attributes = 0;
    FILETIME written{};
    if (!file_data(path, attributes, written, error, size)) return std::nullopt;
    return std::chrono::nanoseconds{(ticks_of(written) - kUnixEpochInFileTime) * 100};
}

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `t` in the system's time zone.
std::tm local_in(std::time_t t) {
    const std::int64_t ticks = static_cast<std::int64_t>(t) * 10'000'000 + kUnixEpochInFileTime;
    FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    std::tm out{};
    if (!FileTimeToSystemTime(&utc_file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return out;
    out.tm_year = local.wYear - 1900;
    out.tm_mon = local.wMonth - 1;
    out.tm_mday = local.wDay;
    out.tm_hour = local.wHour;
    out.tm_min = local.wMinute;
    out.tm_sec = local.wSecond;
    out.tm_wday = local.wDayOfWeek;
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    out.tm_yday = kDaysBefore[out.tm_mon] + out.tm_mday - 1 + (out.tm_mon > 1 && is_leap(local.wYear) ? 1 : 0);

    // Daylight-saving time is in force when the local clock is off UTC by the daylight bias.
    TIME_ZONE_INFORMATION info{};
    if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return out;
    FILETIME local_file{};
    if (info.DaylightDate.wMonth != 0 && info.DaylightBias != 0 && SystemTimeToFileTime(&local, &local_file)) {
        const std::int64_t minutes_east = (ticks_of(local_file) - ticks) / 600'000'000;
        out.tm_isdst = minutes_east == -(info.Bias + info.DaylightBias) ? 1 : 0;
    }
    return out;
}

}  // namespace

std::tm local_time(std::time_t t) { return local_in(t); }

std::optional<std::string> to_stored_text(std::string_view text, std::size_t max_bytes) {
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8) return std::string(cut_utf8(text, max_bytes));
    const std::wstring wide = widen(text);
    if (wide.empty()) return std::string();

    // Each character as the code page holds it; one it cannot hold rejects the whole text.
    std::string out;
    bool full = false;
    for (std::size_t i = 0; i < wide.size();) {
        const std::size_t units = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() ? 2 : 1;
        char bytes[8];
        BOOL lost = FALSE;
        const int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data() + i, static_cast<int>(units),
                                          bytes, sizeof bytes, nullptr, &lost);
        if (n <= 0 || lost) return std::nullopt;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) full = true;
        if (!full) out.append(bytes, static_cast<std::size_t>(n));
        i += units;
    }
    return out;
}

std::string from_stored_text(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > INT_MAX) return windows1252_to_utf8(bytes);
    const UINT code_page = GetACP();
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    if (n <= 0) return windows1252_to_utf8(bytes);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), n);
    return narrow(wide);
}

}  // namespace tovu::platform
