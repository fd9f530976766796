#include "fault_files.h"

#include <cstddef>
#include <span>

namespace tovu::testing {

namespace {

// The real record file, with the chosen failure put in.
class FaultRecord final : public RecordFile {
public:
    FaultRecord(const std::string& path, WriteFault fault, std::string reason)
        : fault_(fault), reason_(std::move(reason)) {
        if (fault_ == WriteFault::OpenFails)
            error_ = reason_;
        else
            real_ = std::make_unique<RecordWriter>(path);
    }
    bool is_open() const override { return real_ && real_->is_open(); }
    bool write_record(std::span<const unsigned char> bytes) override {
        if (!is_open()) return fail(real_ ? real_->error() : reason_);
        if (fault_ == WriteFault::WriteFails) return fail(reason_);
        if (fault_ == WriteFault::ShortWrite) {
            real_->write_record(bytes.first(std::min<std::size_t>(10, bytes.size())));
            return fail("only 10 of " + std::to_string(bytes.size()) + " bytes were written");
        }
        return real_->write_record(bytes) || fail(real_->error());
    }
    bool close() override {
        if (!real_) return false;
        if (!real_->close()) return fail(real_->error());
        return fault_ != WriteFault::CloseFails || fail(reason_);
    }
    void abandon() override {
        if (real_) real_->abandon();
    }
    const std::string& error() const override { return error_; }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    WriteFault fault_;
    std::string reason_;
    std::unique_ptr<RecordWriter> real_;
    std::string error_;
};

}  // namespace

std::unique_ptr<ByteSource> FaultFiles::open_read(const std::string& path, OpenCheck check, OpenFailure& failure) {
    ++reads;
    if (before_read) before_read(reads, path);
    return disk_files().open_read(path, check, failure);
}

std::unique_ptr<RecordFile> FaultFiles::open_record(const std::string& path) {
    return std::make_unique<FaultRecord>(path, write_fault, reason);
}

}  // namespace tovu::testing
