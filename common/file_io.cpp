#include "file_io.h"

namespace tovu {

using platform::error_text;

bool is_openable_path(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

bool has_unset_directory(std::string_view path) {
    const auto slash = path.rfind(platform::kSeparator);
    return slash != std::string_view::npos && path.substr(0, slash).find_first_not_of('\0') == std::string_view::npos;
}

std::string unopenable_reason(std::string_view path) {
    if (path.empty()) return "the path is empty";
    const auto nul = path.find('\0');
    if (nul == std::string_view::npos) return {};
    const auto slash = path.rfind(platform::kSeparator);
    if (slash == std::string_view::npos || nul > slash) {
        return "the path holds a NUL character at byte " + std::to_string(nul + 1);
    }
    if (has_unset_directory(path)) return "the directory is not set";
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
    if (!file_.open_read(path)) {
        failure.missing = platform::is_missing(file_.error());
        failure.reason = error_text(file_.error());
        return false;
    }
    if (check == OpenCheck::RegularFile) {
        if (!file_.is_regular()) {
            close();
            failure.reason = "not a regular file";
            return false;
        }
    }
    return true;
}

std::ptrdiff_t ReadFile::read(char* buffer, std::size_t size) { return file_.read(buffer, size); }

std::string ReadFile::error() const { return file_.error() ? error_text(file_.error()) : std::string(); }

void ReadFile::close() { file_.close(); }

RecordWriter::RecordWriter(const std::string& path) : path_(path) {
    if (!is_openable_path(path)) {
        error_ = unopenable_reason(path);
        return;
    }
    if (!file_.open_write(path, &created_)) error_ = error_text(file_.error());
}

RecordWriter::~RecordWriter() = default;

bool RecordWriter::write_record(std::span<const unsigned char> bytes) {
    if (!file_.is_open()) return false;
    const std::ptrdiff_t written = file_.write_at_start(bytes.data(), bytes.size());
    if (written < 0) {
        error_ = error_text(file_.error());
        return false;
    }
    if (static_cast<std::size_t>(written) != bytes.size()) {
        error_ = "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes were written";
        return false;
    }
    return true;
}

bool RecordWriter::close() {
    if (!file_.is_open()) return error_.empty();
    if (!file_.close()) {
        error_ = error_text(file_.error());
        return false;
    }
    return true;
}

void RecordWriter::abandon() {
    file_.close();
    platform::ErrorCode ignored = 0;
    if (created_) platform::remove_file(path_, ignored);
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
    platform::File file;
    if (!file.open_read(path)) {
        error = error_text(file.error());
        return false;
    }
    if (!file.is_regular()) {
        error = "not a regular file";
        return false;
    }
    out.resize(max);
    std::size_t got = 0;
    while (got < max) {
        const std::ptrdiff_t n = file.read(out.data() + got, max - got);
        if (n < 0) {
            error = error_text(file.error());
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

}  // namespace tovu
