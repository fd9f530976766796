// Fixed-length record files written in place: bytes 0..n-1 are overwritten, the file is created
// when missing (mode 0666 less the umask) and never shortened. Failures are returned as a
// plain-words reason (the system's error text); nothing here throws.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace tovu {

// An open record file. Each write is one pwrite of the whole record at offset 0.
class RecordWriter {
public:
    explicit RecordWriter(const std::string& path);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // False with error() set when the file is not open, the write fails or is short.
    bool write_record(std::span<const unsigned char> bytes);
    // False with error() set when closing reports a failure (a late write error).
    bool close();
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Reads at most `max` bytes from the start of the regular file `path` into `out` (fewer when
// the file is shorter). False with `error` set when it cannot be opened or read.
bool read_file_start(const std::string& path, std::size_t max, std::string& out, std::string& error);

// Whether `path` can be handed to the operating system unchanged (it holds no NUL character).
bool is_openable_path(const std::string& path);

// The system's description of errno value `err`.
std::string error_text(int err);

}  // namespace tovu
