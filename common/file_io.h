// File I/O for the cores, with failures as plain-words reasons (the system's error text);
// nothing here throws. Reading: a byte source over a file opened read-only and non-blocking.
// Writing: fixed-length records written in place, bytes 0..n-1 overwritten, the file created
// when missing (on POSIX systems with mode 0666 less the umask) and never shortened. Appending:
// a regular file read at any offset and written at its end, never cut (the history file). `Files`
// is the seam through which the transfer pass, the settings and the history file reach the disk,
// so tests can put failing files in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform.h"

namespace tovu {

// Where bytes come from: fills `buffer`, returns the count, 0 at the end, -1 on failure
// (with error() then saying why).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
    virtual std::string error() const { return {}; }
};

// Why a file could not be opened.
struct OpenFailure {
    std::string reason;
    bool missing = false;         // it does not exist (or the path cannot name a file)
    bool folder_missing = false;  // missing, and so is the folder that should hold it
};

// A regular file opened read-only, non-blocking: looked at before it is opened (a FIFO or device is
// never opened) and again once open (platform::File::open_read_regular).
class ReadFile final : public ByteSource {
public:
    ReadFile() = default;
    ~ReadFile() override;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // False with `failure` set when it cannot be opened or is not a regular file.
    bool open(const std::string& path, OpenFailure& failure);
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::string error() const override;

private:
    platform::File file_;
};

// An open record file.
class RecordFile {
public:
    virtual ~RecordFile() = default;
    virtual bool is_open() const = 0;
    // False with error() set when the file is not open, the write fails or is short.
    virtual bool write_record(std::span<const unsigned char> bytes) = 0;
    // False with error() set when closing reports a failure (a late write error).
    virtual bool close() = 0;
    // For a record that could not be written: closes the file and, when opening created it,
    // removes it again, so that a failed write leaves no empty file behind. error() is kept.
    virtual void abandon() = 0;
    virtual const std::string& error() const = 0;
};

// A record file on disk. Each write is one write call of the whole record at offset 0. An existing
// file is opened as it is; a missing one is created, and the writer knows that it made it.
class RecordWriter final : public RecordFile {
public:
    explicit RecordWriter(const std::string& path);
    ~RecordWriter() override;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool is_open() const override { return file_.is_open(); }
    bool write_record(std::span<const unsigned char> bytes) override;
    bool close() override;
    void abandon() override;
    const std::string& error() const override { return error_; }

private:
    std::string path_;
    platform::File file_;
    bool created_ = false;
    std::string error_;
};

// An open regular file read at any offset; opened for appending, also written at its end. Opened
// read-only, append() fails.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // The size in bytes; nullopt with error() set when it cannot be told.
    virtual std::optional<std::uint64_t> size() = 0;
    // Reads up to `size` bytes from `offset` on: the count, 0 at the end, -1 with error() set.
    virtual std::ptrdiff_t read_at(char* buffer, std::size_t size, std::uint64_t offset) = 0;
    // Writes up to `size` bytes at the end of the file, in one call: the count written (fewer
    // when the file system fills up), -1 with error() set.
    virtual std::ptrdiff_t append(const char* bytes, std::size_t size) = 0;
    // False with error() set when closing reports a failure (a late write error). Closed either way.
    virtual bool close() = 0;
    virtual std::string error() const = 0;
};

// The files the transfer pass, the settings and the history file open.
class Files {
public:
    virtual ~Files() = default;
    // nullptr with `failure` set when the file cannot be opened for reading.
    virtual std::unique_ptr<ByteSource> open_read(const std::string& path, OpenFailure& failure) = 0;
    // Never null; is_open() and error() tell whether it could be opened.
    virtual std::unique_ptr<RecordFile> open_record(const std::string& path) = 0;
    // The regular file `path`, read-only; nullptr with `failure` set when it cannot be opened or
    // is not a regular file.
    virtual std::unique_ptr<AppendFile> open_read_at(const std::string& path, OpenFailure& failure) = 0;
    // The regular file `path` to read and append to, created when missing (POSIX: mode 0666 less
    // the umask); nullptr with `failure` set when it cannot be opened or is not a regular file.
    virtual std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure& failure) = 0;
};

// The real files, on disk.
Files& disk_files();

// Reads at most `max` bytes of `file` from `offset` on into `out` (fewer when the file ends
// first). False with `error` set when a read fails.
bool read_at_most(AppendFile& file, std::uint64_t offset, std::size_t max, std::string& out, std::string& error);

// Reads at most `max` bytes from the start of the regular file `path` into `out` (fewer when
// the file is shorter). False with `error` set when it cannot be opened or read.
bool read_file_start(const std::string& path, std::size_t max, std::string& out, std::string& error,
                     Files& files = disk_files());

// Whether `path` can be handed to the operating system unchanged (it holds no NUL character).
bool is_openable_path(const std::string& path);

// The folder part of `path`: all before its last separator (empty when it has none).
std::string_view folder_of(std::string_view path);

// Whether the folder that should hold the missing file `path` is missing too (a share that is not
// mounted, a folder that was moved). False when `path` has no folder part.
bool folder_is_missing(std::string_view path);

// Whether the directory part of `path` (all before its last separator) is nothing but NULs: a
// directory that was never set.
bool has_unset_directory(std::string_view path);

// Why `path` cannot be handed to the operating system, in plain words: it is empty, its
// directory is not set (nothing but NULs), or it holds a NUL character at a given byte
// (counted from 1). Empty when it can be.
std::string unopenable_reason(std::string_view path);

}  // namespace tovu
