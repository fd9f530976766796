#include "meas_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record_file.h"

namespace tovu {

ssize_t MemorySource::read(char* buffer, std::size_t size) {
    const auto n = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

FileSource::~FileSource() { close(); }

std::string FileSource::open(const std::string& path, bool check_regular, bool& missing) {
    close();
    missing = false;
    if (!is_openable_path(path)) {
        missing = true;
        return "the directory setting is blank or holds a NUL character";
    }
    // Non-blocking, so that a FIFO or a terminal never holds the program up.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        errno_ = errno;
        missing = errno_ == ENOENT || errno_ == ENOTDIR;
        return error_text(errno_);
    }
    if (check_regular) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            return "not a regular file";
        }
    }
    return {};
}

ssize_t FileSource::read(char* buffer, std::size_t size) {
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

void FileSource::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int FieldReader::peek() {
    if (pos_ == len_) {
        if (end_ || failed_) return failed_ ? -2 : -1;
        const ssize_t n = source_.read(buffer_, sizeof buffer_);
        if (n < 0) {
            failed_ = true;
            return -2;
        }
        if (n == 0) {
            end_ = true;
            return -1;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

FieldStatus FieldReader::next(MeasField& field) {
    field.text.clear();
    field.quoted = false;
    // Spaces before the field and blank lines are skipped.
    int c;
    while ((c = peek()) == ' ' || c == '\r' || c == '\n') take();
    if (c == -2) return FieldStatus::ReadError;
    if (c == -1) return FieldStatus::End;

    // Bytes consumed for this field, its separator excluded; bounded so memory stays small.
    std::size_t used = 0;
    if (c == '"') {
        field.quoted = true;
        take();
        for (;;) {
            c = peek();
            if (c == -2) return FieldStatus::ReadError;
            if (c == -1) return FieldStatus::Unterminated;
            take();
            if (c == '"') break;
            if (++used > kMaxFieldBytes) return FieldStatus::TooLong;
            field.text += static_cast<char>(c);
        }
        // Anything between the closing quote and the separator is not part of the field.
        while ((c = peek()) >= 0 && c != ',' && c != '\r' && c != '\n') {
            take();
            if (++used > kMaxFieldBytes) return FieldStatus::TooLong;
        }
    } else {
        while ((c = peek()) >= 0 && c != ',' && c != '\r' && c != '\n') {
            take();
            if (++used > kMaxFieldBytes) return FieldStatus::TooLong;
            field.text += static_cast<char>(c);
        }
        const auto last = field.text.find_last_not_of(' ');
        field.text.erase(last == std::string::npos ? 0 : last + 1);
    }
    if (c == -2) return FieldStatus::ReadError;
    if (c >= 0) take();  // the comma or the first character of the line end
    return FieldStatus::Ok;
}

}  // namespace tovu
