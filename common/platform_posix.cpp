// The platform layer on POSIX systems: file descriptors, stat() and localtime_r().
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "utf8_text.h"

namespace tovu::platform {

// Carries out the platform interface with plain POSIX calls, turning errno into an ErrorCode
// wherever a cause is reported. A File owns one descriptor: each opening first closes the previous
// one and stores the new one only on success, and the other operations give their failure result
// while nothing is open. All openings go through one helper that retries after EINTR, and those
// for writing then tell a refused link from other failures. A stop is a blocked signal that stays
// pending until wait_for_stop() takes it, after which stop_requested remembers it for later waits.
const char kSeparator = '/';

// Beyond every errno value (and, on Windows, in the range kept for applications' own codes).
const ErrorCode kRefusedLink = 0x20000001;
const ErrorCode kNotRegularFile = 0x20000002;
const ErrorCode kChangedKind = 0x20000003;

// The three codes of our own are compared first, since strerror() knows only errno values.
std::string error_text(ErrorCode code) {
    if (code == kRefusedLink) return kRefusedLinkText;
    if (code == kNotRegularFile) return kNotRegularFileText;
    if (code == kChangedKind) return kChangedKindText;
    return std::strerror(static_cast<int>(code));
}

// ENOTDIR belongs here too: "a/b" gives it when "a" is a regular file, so nothing can stand at
// that path.
bool is_missing(ErrorCode code) { return code == ENOENT || code == ENOTDIR; }

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Returns the descriptor, or -1 with errno still set for the caller to read at once. The mode 0666
// counts only when `flags` has O_CREAT.
int open_retrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The error of an opening with O_NOFOLLOW that failed: ELOOP is a link at the last component
// (kRefusedLink) unless what stands there is none (too many links in the folders on the way).
ErrorCode write_open_error(const std::string& path) {
    // Saved before lstat(), which may overwrite errno.
    const int error = errno;
    struct stat st {};
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kRefusedLink;
    return static_cast<ErrorCode>(error);
}

}  // namespace

// A failure on closing is lost here; a caller that must know of it calls close() itself first.
File::~File() { close(); }

bool File::open_read(const std::string& path) {
    close();
    // O_NONBLOCK lets the opening of a FIFO return without waiting for a writer, and O_NOCTTY
    // keeps a terminal from becoming the process's controlling one.
    const int fd = open_retrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = static_cast<ErrorCode>(errno);
        return false;
    }
    handle_ = fd;
    return true;
}

bool File::open_read_regular(const std::string& path) {
    close();
    struct stat st {};
    // lstat() describes a link itself, which decides below whether the opening may follow one.
    if (::lstat(path.c_str(), &st) != 0) {
        error_ = static_cast<ErrorCode>(errno);
        return false;
    }
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!S_ISLNK(st.st_mode)) {
        flags |= O_NOFOLLOW;  // a link put in its place since the look is refused, not followed
    } else if (::stat(path.c_str(), &st) != 0) {
        error_ = static_cast<ErrorCode>(errno);
        return false;
    }
    // Here `st` describes the final target in both cases, because stat() has overwritten the
    // link's own data.
    if (!S_ISREG(st.st_mode)) {
        error_ = kNotRegularFile;
        return false;
    }
    const int fd = open_retrying(path, flags);
    if (fd < 0) {
        const int error = errno;
        struct stat now {};
        // ELOOP alone is not enough: too many links in the folders on the way give it as well, so
        // the last component is looked at again.
        const bool became_link =
            error == ELOOP && (flags & O_NOFOLLOW) && ::lstat(path.c_str(), &now) == 0 && S_ISLNK(now.st_mode);
        error_ = became_link ? kChangedKind : static_cast<ErrorCode>(error);
        return false;
    }
    // The descriptor is asked, not the path: the answer is about the object really opened,
    // whatever the path names by now. A failing fstat() counts as a changed kind too.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error_ = kChangedKind;
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

bool File::open_write(const std::string& path, bool* created) {
    close();
    if (created) *created = false;
    // The existing file as it is, else a new one: O_EXCL tells that this opening made it (and,
    // like O_NOFOLLOW, never follows a link). A file made or removed between the two openings
    // gets another try.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = -1;
    // For a missing file the first opening fails with ENOENT and the second creates it. If another
    // process creates it in between, the second fails with EEXIST and the next round opens that
    // file. Three rounds bound the loop when the file keeps appearing and vanishing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = open_retrying(path, flags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = open_retrying(path, flags | O_CREAT | O_EXCL);
        if (fd >= 0) {
            if (created) *created = true;
            break;
        }
        if (errno != EEXIST) break;
    }
    if (fd < 0) {
        // errno still comes from the last opening, as nothing since then has made a system call.
        error_ = write_open_error(path);
        return false;
    }
    handle_ = fd;
    return true;
}

bool File::open_append(const std::string& path) {
    close();
    const int fd = open_retrying(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        error_ = write_open_error(path);
        return false;
    }
    handle_ = fd;
    return true;
}

namespace {
// 2^30 = 1,073,741,824. A lock may lie beyond the end of the file, so the file does not grow for
// it.
constexpr off_t kLockOffset = off_t{1} << 30;
}

bool File::try_lock() {
    // Zeroed as a whole because an open file description lock requires l_pid to be 0. A write lock
    // also needs a descriptor open for writing, so a file from open_read() cannot take it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    // An open file description's lock (Linux): a second opening in the same process conflicts too.
#ifdef F_OFD_SETLK
    const int command = F_OFD_SETLK;
#else
    const int command = F_SETLK;
#endif
    if (!is_open()) return false;
    if (::fcntl(fd_of(handle_), command, &lock) == 0) return true;
    error_ = static_cast<ErrorCode>(errno);
    return false;
}

// POSIX allows either code for a conflicting lock. EACCES also satisfies is_access_denied(), so
// the meaning depends on which call failed: ask this only after try_lock().
bool is_lock_held(ErrorCode code) { return code == EAGAIN || code == EACCES; }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

std::string user_name() {
    // The effective user, whose rights the system checks when files are opened.
    const uid_t uid = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() returns 0 with `found` null for a user without an entry, hence both tests. The
    // name points into `buffer` and is copied into the returned string before that goes away.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(uid);
}

bool File::is_regular() const {
    struct stat st {};
    return is_open() && ::fstat(fd_of(handle_), &st) == 0 && S_ISREG(st.st_mode);
}

// A file from open_read() is non-blocking, so an open FIFO with no data yet gives -1 with EAGAIN,
// not 0.
std::ptrdiff_t File::read(char* buffer, std::size_t size) {
    if (!is_open()) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_of(handle_), buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) {
            error_ = static_cast<ErrorCode>(errno);
            return -1;
        }
    }
}

std::ptrdiff_t File::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
    if (!is_open()) return -1;
    for (;;) {
        // pread() leaves the file position alone, so this can be mixed with read().
        const ssize_t n = ::pread(fd_of(handle_), buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno != EINTR) {
            error_ = static_cast<ErrorCode>(errno);
            return -1;
        }
    }
}

std::optional<std::uint64_t> File::size() {
    struct stat st {};
    if (!is_open()) return std::nullopt;
    if (::fstat(fd_of(handle_), &st) != 0) {
        error_ = static_cast<ErrorCode>(errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// The count may be smaller than `size`, for example on a nearly full disk; the caller has to
// compare them.
std::ptrdiff_t File::append(const char* bytes, std::size_t size) {
    if (!is_open()) return -1;
    ssize_t written;
    do {
        written = ::write(fd_of(handle_), bytes, size);
    } while (written < 0 && errno == EINTR);
    if (written < 0) error_ = static_cast<ErrorCode>(errno);
    return written;
}

// Old bytes beyond `size` stay, as nothing is shortened here. It belongs with open_write(): on
// Linux, pwrite() to a file opened with O_APPEND appends whatever the offset.
std::ptrdiff_t File::write_at_start(const unsigned char* bytes, std::size_t size) {
    if (!is_open()) return -1;
    ssize_t written;
    do {
        written = ::pwrite(fd_of(handle_), bytes, size, 0);
    } while (written < 0 && errno == EINTR);
    if (written < 0) error_ = static_cast<ErrorCode>(errno);
    return written;
}

bool File::truncate(std::uint64_t size) {
    if (!is_open()) return false;
    int result;
    do {
        // ftruncate() would lengthen the file with zero bytes if `size` were beyond its end.
        result = ::ftruncate(fd_of(handle_), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = static_cast<ErrorCode>(errno);
        return false;
    }
    return true;
}

bool File::close() {
    if (!is_open()) return true;
    const int fd = fd_of(handle_);
    // Cleared before the descriptor is closed, so a second close() or the destructor cannot close
    // a number that the system has since given to another file.
    handle_ = kClosed;
    // Linux closes the descriptor even when close() fails; never retry it.
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = static_cast<ErrorCode>(errno);
        return false;
    }
    return true;
}

bool entry_exists(const std::string& path, ErrorCode& error) {
    error = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
    // A missing entry is an answer, not a failure, so `error` stays 0 for it.
    if (errno != ENOENT && errno != ENOTDIR) error = static_cast<ErrorCode>(errno);
    return false;
}

bool remove_file(const std::string& path, ErrorCode& error) {
    if (::unlink(path.c_str()) == 0) return true;
    error = static_cast<ErrorCode>(errno);
    return false;
}

bool replace_file(const std::string& from, const std::string& to, ErrorCode& error) {
    // rename() works only within one file system.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = static_cast<ErrorCode>(errno);
    return false;
}

namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// sigtimedwait() consumes the signal, so without this flag a later wait would miss the stop.
bool stop_requested = false;

}  // namespace

void install_stop_handler() {
    const sigset_t set = stop_signals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool wait_for_stop(std::chrono::milliseconds wait) {
    using namespace std::chrono;
    if (stop_requested) return true;
    const sigset_t set = stop_signals();
    // A negative wait becomes 0, which makes the call a mere poll. The steady clock keeps the end
    // in place when the system time is changed.
    const auto end = steady_clock::now() + std::max(wait, milliseconds{0});
    for (;;) {
        // Worked out anew in each round, so an interruption by another signal does not prolong the
        // wait.
        const auto left = std::max(duration_cast<nanoseconds>(end - steady_clock::now()), nanoseconds{0});
        timespec timeout{};
        // 1500 ms gives 1 s here and 500,000,000 ns below; tv_nsec has to stay under one second.
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        if (::sigtimedwait(&set, nullptr, &timeout) > 0) {
            stop_requested = true;
            return true;
        }
        if (errno != EINTR) return false;  // EAGAIN: the time is up
    }
}

void request_stop() { ::kill(::getpid(), SIGTERM); }

bool is_access_denied(ErrorCode code) { return code == EACCES || code == EPERM; }

bool change_directory(const std::string& path, ErrorCode& error) {
    if (::chdir(path.c_str()) == 0) return true;
    error = static_cast<ErrorCode>(errno);
    return false;
}

std::string program_path() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink() cuts a long path silently and adds no NUL. A completely filled buffer may
    // therefore hold a cut path and counts as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

PathKind path_kind(const std::string& path) {
    struct stat st {};
    // A path that leads to nothing is Missing; any other failure, such as a folder without search
    // permission, is Unreadable.
    if (::stat(path.c_str(), &st) != 0)
        return is_missing(static_cast<ErrorCode>(errno)) ? PathKind::Missing : PathKind::Unreadable;
    if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

std::optional<std::chrono::nanoseconds> modification_time(const std::string& path, ErrorCode& error,
                                                          std::uint64_t* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = static_cast<ErrorCode>(errno);
        return std::nullopt;
    }
    // `size` is written only on success, and `error` only on failure.
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec};
}

std::tm local_time(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::optional<std::string> to_stored_text(std::string_view text, std::size_t max_bytes) {
    // UTF-8 is stored as it is, so this side never returns nullopt.
    return std::string(cut_utf8(text, max_bytes));
}

std::string from_stored_text(std::string_view bytes) {
    // UTF-8 is tried first because Windows-1252 text with accents is rarely valid UTF-8: a lone
    // byte 0xE9 is not, and becomes "é" in the second reading.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return windows1252_to_utf8(bytes);
}

}  // namespace tovu::platform
