#include "fake_files.h"

#include <cstring>

namespace tovu::testing {

namespace {

// Owns its bytes, unlike MemorySource, since the file outlives the list it came from.
class OwnedSource final : public ByteSource {
public:
    explicit OwnedSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

class FakeRecord final : public RecordFile {
public:
    FakeRecord(FakeFiles& files, WriteFault fault) : files_(files), fault_(fault) {
        if (fault_ == WriteFault::OpenFails) error_ = "Permission denied";
    }
    bool is_open() const override { return fault_ != WriteFault::OpenFails; }
    bool write_record(std::span<const unsigned char> bytes) override {
        if (!is_open()) return false;
        if (fault_ == WriteFault::WriteFails) {
            error_ = "No space left on device";
            return false;
        }
        if (fault_ == WriteFault::ShortWrite) {
            error_ = "only 1 of " + std::to_string(bytes.size()) + " bytes were written";
            return false;
        }
        files_.written.emplace_back(bytes.begin(), bytes.end());
        return true;
    }
    bool close() override {
        if (fault_ == WriteFault::CloseFails) {
            error_ = "Input/output error";
            return false;
        }
        ++files_.closed;
        return true;
    }
    void abandon() override { ++files_.abandoned; }
    const std::string& error() const override { return error_; }

private:
    FakeFiles& files_;
    WriteFault fault_;
    std::string error_;
};

}  // namespace

std::unique_ptr<ByteSource> FakeFiles::open_read(const std::string& path, OpenCheck, OpenFailure& failure) {
    opened.push_back("read " + path);
    if (contents.empty()) {
        failure.missing = true;
        failure.reason = "No such file or directory";
        return nullptr;
    }
    const std::string& bytes = contents[std::min(reads_++, contents.size() - 1)];
    return std::make_unique<OwnedSource>(bytes);
}

std::unique_ptr<RecordFile> FakeFiles::open_record(const std::string& path) {
    opened.push_back("record " + path);
    return std::make_unique<FakeRecord>(*this, fault);
}

}  // namespace tovu::testing
