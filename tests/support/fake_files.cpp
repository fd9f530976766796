/*
 * Serves every opening from memory, logging each request in `opened` first. Openings for reading
 * get their own copy of an entry of `contents`; record files push their bytes and counts back into
 * the FakeFiles that made them; files opened at offsets or for appending work directly on a string
 * in `stored`, so an append is seen at once by other files open on that path. Record and append
 * files hold references, so the FakeFiles must outlive them.
 */
#include "fake_files.h"

#include <algorithm>
#include <cstring>

#include "memory_source.h"

namespace tovu::testing {

namespace {

// A MemorySource over bytes of its own, since the file outlives the list it came from.
class OwnedSource final : public ByteSource {
public:
    // `source_` views `bytes_` without copying, so `bytes_` has to be declared first: members are
    // built in declaration order.
    explicit OwnedSource(std::string bytes) : bytes_(std::move(bytes)), source_(bytes_) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override { return source_.read(buffer, size); }

private:
    std::string bytes_;
    MemorySource source_;
};

class FakeRecord final : public RecordFile {
public:
    explicit FakeRecord(FakeFiles& files) : files_(files) {}
    bool is_open() const override { return true; }
    bool write_record(std::span<const unsigned char> bytes) override {
        files_.written.emplace_back(bytes.begin(), bytes.end());
        return true;
    }
    bool close() override {
        ++files_.closed;
        return true;
    }
    void abandon() override { ++files_.abandoned; }
    const std::string& error() const override { return error_; }

private:
    FakeFiles& files_;
    std::string error_;
};

// A file of FakeFiles::stored; opened read-only, it cannot be written.
class FakeAppendFile final : public AppendFile {
public:
    // Refers to a value of the `stored` map. Map entries stay in place when other paths are added,
    // but erasing this entry while the file is open would leave the reference dangling.
    FakeAppendFile(std::string& bytes, bool writable) : bytes_(bytes), writable_(writable) {}
    std::optional<std::uint64_t> size() override { return bytes_.size(); }
    std::ptrdiff_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        // Checked first so that the subtraction below cannot wrap around. With 10 bytes stored, a
        // read of 4 at offset 8 gives 2 bytes, and one at offset 10 gives 0, the end of the file.
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::ptrdiff_t append(const char* bytes, std::size_t size) override {
        if (!writable()) return -1;
        bytes_.append(bytes, size);
        return static_cast<std::ptrdiff_t>(size);
    }
    bool close() override { return true; }
    std::string error() const override { return error_; }

private:
    bool writable() {
        if (!writable_) error_ = "Bad file descriptor";
        return writable_;
    }
    std::string& bytes_;
    bool writable_;
    std::string error_;
};

}  // namespace

std::unique_ptr<ByteSource> FakeFiles::open_read(const std::string& path, OpenFailure& failure) {
    opened.push_back("read " + path);
    if (contents.empty()) {
        failure.missing = true;
        failure.reason = "No such file or directory";
        return nullptr;
    }
    // With two entries the openings get entries 0, 1, 1, and so on. The empty list has returned
    // above, so `size() - 1` cannot wrap.
    const std::string& bytes = contents[std::min(reads_++, contents.size() - 1)];
    return std::make_unique<OwnedSource>(bytes);
}

std::unique_ptr<RecordFile> FakeFiles::open_record(const std::string& path) {
    opened.push_back("record " + path);
    return std::make_unique<FakeRecord>(*this);
}

std::unique_ptr<AppendFile> FakeFiles::open_read_at(const std::string& path, OpenFailure& failure) {
    opened.push_back("read-at " + path);
    const auto file = stored.find(path);
    // Looked up with `find`, so asking for an unknown path does not create it.
    if (file == stored.end()) {
        failure = {"No such file or directory", true};
        return nullptr;
    }
    return std::make_unique<FakeAppendFile>(file->second, false);
}

std::unique_ptr<AppendFile> FakeFiles::open_append(const std::string& path, OpenFailure&) {
    opened.push_back("append " + path);
    // `stored[path]` creates an empty file for a new path and keeps the bytes of an existing one.
    return std::make_unique<FakeAppendFile>(stored[path], true);
}

}  // namespace tovu::testing
