/*
 * Makes and removes scratch directories, and gives tests whole-file helpers, exact file times and
 * a display that logs its calls. The ScratchDir constructor throws when it finds no place, while
 * the file helpers report failure by their return values. Setting a file time has one version for
 * Windows and one for POSIX, each with its own `kFileTimeStep`.
 */
#include "scratch_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tovu::testing {

namespace {

// A new directory "tovu-" and six random letters inside `base`; empty when none can be made there.
std::filesystem::path make_unique_dir(const std::filesystem::path& base) {
    // Seeded once per process; later calls carry on the same sequence.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "tovu-";
        for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + letter(random));
        std::error_code ec;
        // An existing directory gives false without an error, and the loop tries another of the
        // 26^6 = 308,915,776 names. An error ends the search at once, as another name would not
        // help.
        if (std::filesystem::create_directory(base / name, ec)) return base / name;
        if (ec) return {};  // not just taken: the base is not usable
    }
    return {};
}

}  // namespace

ScratchDir::ScratchDir(Where where) {
    if (where == Where::RamBacked) path_ = make_unique_dir("/dev/shm");
    // Serves both the Temp case, where `path_` is still empty, and the fallback when /dev/shm
    // cannot be used.
    if (path_.empty()) path_ = make_unique_dir(std::filesystem::temp_directory_path());
    if (path_.empty()) throw std::runtime_error("cannot create a scratch directory in the temporary directory");
}

ScratchDir::~ScratchDir() {
    // With an error code `remove_all` does not throw on a file it cannot remove, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string native(std::string_view slash_path) {
    std::string path(slash_path);
    for (char& c : path) {
        if (c == '/') c = platform::kSeparator;
    }
    return path;
}

#ifdef _WIN32

const std::chrono::nanoseconds kFileTimeStep{100};

bool set_modification_time(const std::filesystem::path& path, std::chrono::nanoseconds since_epoch) {
    // The backup flag lets directories be opened too, and the right to write attributes is enough
    // for `SetFileTime`.
    const HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // FILETIME counts steps of 100 ns from 1601, so the time is divided by 100 and shifted to that
    // start. One second after 1970 adds 10,000,000 ticks to the constant; anything below 100 ns is
    // dropped.
    const auto ticks = static_cast<std::uint64_t>(since_epoch.count() / 100 + 116'444'736'000'000'000);
    const FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
    CloseHandle(h);
    return ok;
}

#else

const std::chrono::nanoseconds kFileTimeStep{1};

bool set_modification_time(const std::filesystem::path& path, std::chrono::nanoseconds since_epoch) {
    // Rounds down, not towards zero, so the rest is never negative. For -1 ns this gives -1 s and
    // 999,999,999 ns; a `tv_nsec` of -1 would be rejected.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    timespec t{};
    t.tv_sec = static_cast<std::time_t>(seconds.count());
    t.tv_nsec = static_cast<long>((since_epoch - seconds).count());
    // The first entry is the access time, which is set to the same moment.
    const timespec times[2] = {t, t};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

#endif

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only then is still seen in the state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bytes_of(const MeasRecord& record) {
    const auto b = encode_meas(record);
    return std::string(b.begin(), b.end());
}

void RecordingDisplay::set_date_text(const std::string& text) {
    calls.push_back("date=" + text);
    date = text;
}

void RecordingDisplay::set_value_text(std::size_t index, const std::string& text) {
    std::string call = "m";  // appended in steps: GCC 12 warns wrongly (-Wrestrict) on "m" + std::string
    call += std::to_string(index);
    call += '=';
    call += text;
    calls.push_back(std::move(call));
    // `at` throws for an index above 3, by which time the call is already in `calls`.
    values.at(index) = text;
}

}  // namespace tovu::testing
