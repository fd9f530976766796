/*
 * Puts the platform's file calls behind the reading, record and append interfaces and turns their
 * error codes into text. Paths are screened for emptiness and NUL characters before the system
 * sees them, so a bad path gets its own reason instead of a system error. Readers and append files
 * are handed out only once open. A record writer is handed out even when its open failed and
 * carries the reason itself, so its callers look at its state before or after writing. The two
 * bounded reads at the end work through the interfaces alone, which lets substitute files serve
 * them too.
 */
#include "file_io.h"

namespace tovu {

using platform::error_text;

// A C-style path ends at its first NUL, so "a\0b" would reach the system as "a" and name another
// file.
bool is_openable_path(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

std::string_view folder_of(std::string_view path) {
    const auto slash = path.rfind(platform::kSeparator);
    // The result is a view into `path` and must not outlive it. With '/' as separator, "a/b.txt"
    // gives "a", while "/b.txt" gives the same empty text as a bare file name.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool folder_is_missing(std::string_view path) {
    const std::string folder(folder_of(path));
    return !folder.empty() && is_openable_path(folder) && platform::path_kind(folder) == platform::PathKind::Missing;
}

bool has_unset_directory(std::string_view path) {
    const auto slash = path.rfind(platform::kSeparator);
    // An empty part before the separator passes this test too; unopenable_reason asks only after
    // it has found a NUL there.
    return slash != std::string_view::npos && path.substr(0, slash).find_first_not_of('\0') == std::string_view::npos;
}

std::string unopenable_reason(std::string_view path) {
    if (path.empty()) return "the path is empty";
    const auto nul = path.find('\0');
    if (nul == std::string_view::npos) return {};
    const auto slash = path.rfind(platform::kSeparator);
    // `nul` is the first NUL, so when it lies after the last separator the directory part holds
    // none and the file name is at fault. "ab\0" reports byte 3.
    if (slash == std::string_view::npos || nul > slash) {
        return "the path holds a NUL character at byte " + std::to_string(nul + 1);
    }
    if (has_unset_directory(path)) return "the directory is not set";
    return "the directory holds a NUL character at byte " + std::to_string(nul + 1);
}

namespace {

// Opens `file` by calling `open` when `path` can name a file. False with `failure` set, the file
// closed.
template <typename Open>
bool open_checked(platform::File& file, const std::string& path, OpenFailure& failure, Open open) {
    // Closing and clearing first lets one object be opened again without keeping the earlier file
    // or the flags of an earlier failure.
    file.close();
    failure = {};
    if (!is_openable_path(path)) {
        // A path that can name no file counts as missing, but folder_missing stays false because
        // no folder was looked up.
        failure.missing = true;
        failure.reason = unopenable_reason(path);
        return false;
    }
    if (!open()) {
        failure.missing = platform::is_missing(file.error());
        // The folder is looked up only when the file itself is missing; a refusal for another
        // reason says nothing about the folder.
        failure.folder_missing = failure.missing && folder_is_missing(path);
        failure.reason = error_text(file.error());
        return false;
    }
    return true;
}

}  // namespace

ReadFile::~ReadFile() { file_.close(); }

bool ReadFile::open(const std::string& path, OpenFailure& failure) {
    return open_checked(file_, path, failure, [&] { return file_.open_read_regular(path); });
}

std::ptrdiff_t ReadFile::read(char* buffer, std::size_t size) { return file_.read(buffer, size); }

std::string ReadFile::error() const { return file_.error() ? error_text(file_.error()) : std::string(); }

// A constructor has no result to return, so a failed open shows as a closed file with its reason
// in error_. created_ is filled in by the open and later decides whether abandon() may delete the
// file.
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
    // A short write sets no system error, so the reason is made from the two counts. The negative
    // result has to be handled before this cast to an unsigned type.
    if (static_cast<std::size_t>(written) != bytes.size()) {
        error_ = "only " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes were written";
        return false;
    }
    return true;
}

bool RecordWriter::close() {
    // With nothing open, the answer repeats how things stood: false after a failed open, true on a
    // second close after a trouble-free first one.
    if (!file_.is_open()) return error_.empty();
    if (!file_.close()) {
        error_ = error_text(file_.error());
        return false;
    }
    return true;
}

void RecordWriter::abandon() {
    // Closing comes before removal because some systems refuse to delete an open file. The
    // removal's own error goes to a throwaway variable so that error_ still gives the original
    // cause, and clearing created_ keeps a second call from deleting a file put there since.
    file_.close();
    platform::ErrorCode ignored = 0;
    if (created_) platform::remove_file(path_, ignored);
    created_ = false;
}

namespace {

// A regular file on disk, read at offsets and, opened for appending, written at its end.
class DiskAppendFile final : public AppendFile {
public:
    enum class Mode { Read, Append };
    bool open(const std::string& path, Mode mode, OpenFailure& failure) {
        if (mode == Mode::Read)
            return open_checked(file_, path, failure, [&] { return file_.open_read_regular(path); });
        if (!open_checked(file_, path, failure, [&] { return file_.open_append(path); })) return false;
        // Opening for appending does not settle the kind of file, so it is tested here, once open.
        // The reason comes from a fixed code, since the open itself succeeded and left no error to
        // report.
        if (file_.is_regular()) return true;
        file_.close();
        failure.reason = platform::error_text(platform::kNotRegularFile);
        return false;
    }
    std::optional<std::uint64_t> size() override { return file_.size(); }
    std::ptrdiff_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        return file_.read_at(buffer, size, offset);
    }
    std::ptrdiff_t append(const char* bytes, std::size_t size) override { return file_.append(bytes, size); }
    bool close() override { return file_.close(); }
    std::string error() const override { return file_.error() ? error_text(file_.error()) : std::string(); }

private:
    platform::File file_;
};

std::unique_ptr<AppendFile> open_disk_file(const std::string& path, DiskAppendFile::Mode mode, OpenFailure& failure) {
    auto file = std::make_unique<DiskAppendFile>();
    if (!file->open(path, mode, failure)) return nullptr;
    return file;
}

class DiskFiles final : public Files {
public:
    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenFailure& failure) override {
        auto file = std::make_unique<ReadFile>();
        if (!file->open(path, failure)) return nullptr;
        return file;
    }
    std::unique_ptr<RecordFile> open_record(const std::string& path) override {
        return std::make_unique<RecordWriter>(path);
    }
    std::unique_ptr<AppendFile> open_read_at(const std::string& path, OpenFailure& failure) override {
        return open_disk_file(path, DiskAppendFile::Mode::Read, failure);
    }
    std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure& failure) override {
        return open_disk_file(path, DiskAppendFile::Mode::Append, failure);
    }
};

}  // namespace

Files& disk_files() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // It has no fields, hence no state for them to share.
    static DiskFiles files;
    return files;
}

bool read_at_most(AppendFile& file, std::uint64_t offset, std::size_t max, std::string& out, std::string& error) {
    // The full `max` bytes are allocated up front, however short the file is, so `max` should be a
    // modest bound.
    out.assign(max, '\0');
    std::size_t got = 0;
    while (got < max) {
        // One read may return fewer bytes than asked, so the loop goes on from where the last one
        // stopped: after 300 of 1000 bytes it asks for 700 at offset + 300. Only a count of 0
        // means the end.
        const std::ptrdiff_t n = file.read_at(out.data() + got, max - got, offset + got);
        if (n < 0) {
            error = file.error();
            // Bytes read before the failure are dropped, so a caller never takes a partial read
            // for a short file.
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

bool read_file_start(const std::string& path, std::size_t max, std::string& out, std::string& error, Files& files) {
    out.clear();
    OpenFailure failure;
    const auto file = files.open_read_at(path, failure);
    if (!file) {
        error = failure.reason;
        return false;
    }
    return read_at_most(*file, 0, max, out, error);
}

}  // namespace tovu
