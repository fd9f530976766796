// The operating system under the core: files opened, read and written in place, file times,
// regular-file and directory checks, local time, the directory separator and the encoding of the
// path texts stored in Tovu.bin. One interface, two implementations, chosen by CMake for the
// target system: platform_posix.cpp (Linux and other POSIX systems) and platform_win32.cpp
// (Windows, wide-character calls only). Every path and text crossing this interface is UTF-8.
// Nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::platform {

// The directory separator: '/' on POSIX systems, '\\' on Windows.
extern const char kSeparator;

// A failure code as the system gives it (errno on POSIX systems, GetLastError() on Windows).
using ErrorCode = unsigned long;

// The system's description of `code`, in UTF-8, without a trailing line end.
std::string error_text(ErrorCode code);

// The failure of an opening for writing that found a symbolic link (on Windows, a symbolic link,
// a junction or another reparse point that names another file) at the path's last component:
// Tovu writes no file through a link, so that whoever can write a shared folder cannot make it
// write any other file. Folders on the way may be links. Its error_text is kRefusedLinkText.
extern const ErrorCode kRefusedLink;
inline constexpr const char* kRefusedLinkText = "it is a symbolic link; Tovu writes no file through a link";

// The failures of an opening that takes only a regular file (File::open_read_regular): what the
// path names is no regular file (a FIFO, device, socket or directory), or it was one when looked
// at and no longer at the opening. Their error_texts are these.
extern const ErrorCode kNotRegularFile;
extern const ErrorCode kChangedKind;
inline constexpr const char* kNotRegularFileText = "not a regular file";
inline constexpr const char* kChangedKindText =
    "it stopped being a regular file while it was being opened; it is not followed";

// Whether `code` says that a path names nothing (the file, or a directory on the way, is missing,
// or the path cannot name a file at all).
bool is_missing(ErrorCode code);

// An open file. Files are always opened in binary mode: bytes go through unchanged. Opened files
// are not inherited by child processes.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Read-only, never blocking on a FIFO, pipe or terminal, sharing the file with writers.
    // False with error() set when it cannot be opened.
    bool open_read(const std::string& path);
    // The same for a regular file only (symbolic links followed). POSIX: what the path names is
    // looked at before anything is opened, so a FIFO, device or directory is never opened (a
    // writer waiting at a FIFO is not released, and keeps its data); what was no link then is
    // opened without following one; the opened file is looked at again. error() kNotRegularFile,
    // kChangedKind (a regular file replaced by a link, FIFO or device between the look and the
    // opening: refused, never followed), or the system's error.
    bool open_read_regular(const std::string& path);
    // Write-only, created when missing (POSIX: mode 0666 less the umask), never shortened, never
    // through a link at the last path component (error() kRefusedLink).
    // False with error() set when it cannot be opened. `created`, when given, tells whether this
    // opening made the file (so that a failed write can take it away again).
    bool open_write(const std::string& path, bool* created = nullptr);
    // Read and append, created when missing (POSIX: mode 0666 less the umask), never through a
    // link at the last path component (error() kRefusedLink): every append() lands at the end of
    // the file, whoever else writes it. False with error() set when it cannot be opened.
    bool open_append(const std::string& path);

    bool is_open() const { return handle_ != kClosed; }
    // Whether the open file is a regular file (not a directory, device, FIFO or pipe).
    bool is_regular() const;
    // Reads up to `size` bytes: the count, 0 at the end, -1 on failure (error() says why).
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // Reads up to `size` bytes from `offset` on: the count, 0 at the end, -1 on failure.
    std::ptrdiff_t read_at(char* buffer, std::size_t size, std::uint64_t offset);
    // The open file's size in bytes; nullopt with error() set when it cannot be told.
    std::optional<std::uint64_t> size();
    // Writes `size` bytes at offset 0 in one call: the count written, -1 on failure.
    std::ptrdiff_t write_at_start(const unsigned char* bytes, std::size_t size);
    // Writes up to `size` bytes at the end of a file opened by open_append(), in one call: the
    // count written, -1 on failure.
    std::ptrdiff_t append(const char* bytes, std::size_t size);
    // Takes an exclusive lock on the open file without waiting: a lock that another open file (in
    // this process or another) cannot take while this one is open, and that the system drops when
    // the file is closed or its process ends, however it ends. It covers one byte far past any
    // content, so the file's bytes stay readable. False with error() set when it is held elsewhere
    // (is_lock_held(error())) or cannot be taken.
    bool try_lock();
    // Cuts the file back to its first `size` bytes (a file opened for writing or appending); false
    // with error() set when it cannot.
    bool truncate(std::uint64_t size);
    // False with error() set when the system reports a failure on closing. Closed either way.
    bool close();

    ErrorCode error() const { return error_; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
    ErrorCode error_ = 0;
};

// Whether `code` says that a lock is held by another open file.
bool is_lock_held(ErrorCode code);

// This process's id.
unsigned long process_id();

// The name of the user this process runs as, or its number when it has no name. It may ask a
// directory service (NSS, a domain), so it is asked only where a message names the user.
std::string user_name();

// Whether anything at all stands at `path`, a symbolic link included (not followed). False with
// `error` 0 when nothing does; false with `error` set when it cannot be told.
bool entry_exists(const std::string& path, ErrorCode& error);

// Removes the file `path`; false with `error` set when it cannot.
bool remove_file(const std::string& path, ErrorCode& error);

// Puts the file `from` in the place of `to` in one step (both in one directory): a reader of `to`
// finds the old file or the new one whole, never a part. False with `error` set when it cannot.
bool replace_file(const std::string& from, const std::string& to, ErrorCode& error);

// A request to stop from outside: SIGTERM or SIGINT (Ctrl+C) on POSIX systems, Ctrl+C or
// Ctrl+Break in the console on Windows. install_stop_handler() takes these requests from then on
// (once, before any wait; POSIX: the two signals are blocked and taken only by wait_for_stop, so
// work between two waits is never interrupted). wait_for_stop() waits at most `wait` and returns
// true as soon as a request has come, at once for one that came before.
void install_stop_handler();
bool wait_for_stop(std::chrono::milliseconds wait);
// Makes the same request from inside the process: what the Windows service manager's stop comes
// to (its control handler calls it), and what a test of a stop uses. After install_stop_handler()
// only (POSIX: a SIGTERM to this process, which the handler keeps from ending it).
void request_stop();

// Whether `code` says that an access was denied for want of rights.
bool is_access_denied(ErrorCode code);

// Makes `path` the current directory; false with `error` set when it cannot.
bool change_directory(const std::string& path, ErrorCode& error);

// The running program's own file as an absolute path; empty when it cannot be told.
std::string program_path();

// The program's arguments after its name, in UTF-8. Windows: read again from the command line as
// the system keeps it, in UTF-16, and split by the system's rules (main's are in the ANSI code
// page, which cannot hold every name); elsewhere main's own.
std::vector<std::string> program_arguments(int argc, char** argv);

// What a path names (symbolic links followed).
enum class PathKind { Missing, RegularFile, Directory, Other, Unreadable };
PathKind path_kind(const std::string& path);

// The modification time of what `path` names as time since 1970-01-01 00:00 UTC, at the
// file system's resolution (1 ns on Linux, 100 ns on Windows); nullopt with `error` set when it
// cannot be read. With `size`, the file's size in bytes too, from the same look.
std::optional<std::chrono::nanoseconds> modification_time(const std::string& path, ErrorCode& error,
                                                          std::uint64_t* size = nullptr);

// `t` as local broken-down time in the system's time zone (tm_year, tm_mon, tm_mday, tm_hour,
// tm_min, tm_sec, tm_wday, tm_yday and tm_isdst are set).
std::tm local_time(std::time_t t);

// Local time as a function, where code needs it: platform::local_time in the program, a zone of
// the test's own in the tests.
using LocalTime = std::function<std::tm(std::time_t)>;

// Path texts as Tovu.bin stores them: UTF-8 on POSIX systems, the system's ANSI code page on
// Windows (Windows-1252 on Western systems).
// The stored form of `text`, cut to at most `max_bytes` bytes without splitting a character;
// nullopt when the encoding cannot hold one of its characters.
std::optional<std::string> to_stored_text(std::string_view text, std::size_t max_bytes);
// Stored bytes as UTF-8. POSIX: valid UTF-8 as it stands, other bytes read as Windows-1252 (written
// elsewhere in an 8-bit code page). Windows: the ANSI code page. Never fails; NULs stay.
std::string from_stored_text(std::string_view bytes);

}  // namespace tovu::platform
