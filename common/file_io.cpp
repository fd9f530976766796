#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovu {

std::string error_text(int err) { return std::strerror(err); }

bool is_openable_path(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

std::string unopenable_reason(std::string_view path) {
    if (path.empty()) return "the path is empty";
    const auto nul = path.find('\0');
    if (nul == std::string_view::npos) return {};
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || nul > slash) {
        return "the path holds a NUL character at byte " + std::to_string(nul + 1);
    }
    if (path.substr(0, slash).find_first_not_of('\0') == std::string_view::npos) return "the directory is not set";
    return "the directory holds a NUL character at byte " + std::to_string(nul + 1);
}

ReadFile::~ReadFile() { close(); }

bool ReadFile::open(const std::string& path, OpenCheck check, OpenFailure& failure) {
    close();
    failure = {};
    if (!is_openable_path(path)) {
        failure.missing = true;
        failure.reason = unopenable_reason(path);
        return false;
    }
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        errno_ = errno;
        failure.missing = errno_ == ENOENT || errno_ == ENOTDIR;
        failure.reason = error_text(errno_);
        return false;
    }
    if (check == OpenCheck::RegularFile) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            failure.reason = "not a regular file";
            return false;
        }
    }
    return true;
}

ssize_t ReadFile::read(char* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) {
            errno_ = errno;
            return -1;
        }
    }
}

std::string ReadFile::error() const { return errno_ ? error_text(errno_) : std::string(); }

void ReadFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

RecordWriter::RecordWriter(const std::string& path) : path_(path) {
    if (!is_openable_path(path)) {
        error_ = unopenable_reason(path);
        return;
    }
    // The existing file as it is, else a new one: O_EXCL tells that this open made it. A symbolic
    // link to a missing file fails O_EXCL every time; its target is then made as before.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0;; ++attempt) {
        fd_ = ::open(path.c_str(), flags);
        if (fd_ >= 0 || (errno != EINTR && errno != ENOENT)) break;
        if (errno == EINTR) continue;
        const bool exclusive = attempt < 2;
        fd_ = ::open(path.c_str(), flags | O_CREAT | (exclusive ? O_EXCL : 0), 0666);
        if (fd_ >= 0) {
            created_ = exclusive;
            break;
        }
        if (errno != EINTR && errno != EEXIST) break;
    }
    if (fd_ < 0) error_ = error_text(errno);
}

RecordWriter::~RecordWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool RecordWriter::write_record(std::span<const unsigned char> bytes) {
    if (fd_ < 0) return false;
    ssize_t written;
    do {
        written = ::pwrite(fd_, bytes.data(), bytes.size(), 0);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        error_ = error_text(errno);
        return false;
    }
    if (static_cast<std::size_t>(written) != bytes.size()) {
        error_ = "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes were written";
        return false;
    }
    return true;
}

bool RecordWriter::close() {
    if (fd_ < 0) return error_.empty();
    const int fd = fd_;
    fd_ = -1;
    // Linux closes the descriptor even when close() fails; never retry it.
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = error_text(errno);
        return false;
    }
    return true;
}

void RecordWriter::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (created_) ::unlink(path_.c_str());
    created_ = false;
}

namespace {

class DiskFiles final : public Files {
public:
    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenCheck check, OpenFailure& failure) override {
        auto file = std::make_unique<ReadFile>();
        if (!file->open(path, check, failure)) return nullptr;
        return file;
    }
    std::unique_ptr<RecordFile> open_record(const std::string& path) override {
        return std::make_unique<RecordWriter>(path);
    }
};

}  // namespace

Files& disk_files() {
    static DiskFiles files;
    return files;
}

bool read_file_start(const std::string& path, std::size_t max, std::string& out, std::string& error) {
    out.clear();
    if (!is_openable_path(path)) {
        error = unopenable_reason(path);
        return false;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = error_text(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return false;
    }
    out.resize(max);
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, out.data() + got, max - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = error_text(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

}  // namespace tovu
