/*
 * Passes each opening on to the wrapped `Files` and puts wrappers around the files that will be
 * written, which fail at the step `write_fault` names. A wrapper copies the fault and its text
 * when it is opened, so a later change of `write_fault` affects only files opened after it.
 * Successful closes are counted in the FaultFiles through a reference, so it must outlive its
 * files.
 */
#include "fault_files.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace tovu::testing {

// A short write has no fixed text: FaultRecord builds one from the byte counts, and FaultAppend
// shows it by the count it returns.
std::string fault_text(WriteFault fault) {
    switch (fault) {
    case WriteFault::OpenFails:
        return "Permission denied";
    case WriteFault::WriteFails:
        return "No space left on device";
    case WriteFault::CloseFails:
        return "Input/output error";
    case WriteFault::None:
    case WriteFault::ShortWrite:
        break;
    }
    return {};
}

namespace {

// The inner record file, with the chosen failure put in.
class FaultRecord final : public RecordFile {
public:
    FaultRecord(std::unique_ptr<RecordFile> inner, FaultFiles& files)
        : inner_(std::move(inner)), fault_(files.write_fault), reason_(files.fault_reason()), files_(files) {}
    bool is_open() const override { return inner_->is_open(); }
    bool write_record(std::span<const unsigned char> bytes) override {
        // An inner file that never opened reports its own error, ahead of the injected one.
        if (!is_open()) return fail(inner_->error());
        if (fault_ == WriteFault::WriteFails) return fail(reason_);
        if (fault_ == WriteFault::ShortWrite) {
            // `first(part)` requires a part no longer than the span, hence the minimum. The part
            // really goes to the inner file, so a test can find the cut record there; over a
            // FakeFiles it becomes an entry of `written`.
            const std::size_t part = std::min(kShortWriteBytes, bytes.size());
            inner_->write_record(bytes.first(part));
            return fail("only " + std::to_string(part) + " of " + std::to_string(bytes.size()) + " bytes were written");
        }
        // `fail` runs only when the inner write returned false; it copies the inner error and
        // returns false as well.
        return inner_->write_record(bytes) || fail(inner_->error());
    }
    bool close() override {
        // The inner file is closed even when the close is to fail, so nothing stays open beneath.
        // Over a FakeFiles, its `closed` then goes up while the count here does not.
        if (!inner_->close()) return fail(inner_->error());
        if (fault_ == WriteFault::CloseFails) return fail(reason_);
        ++files_.closed;
        return true;
    }
    void abandon() override { inner_->abandon(); }
    const std::string& error() const override { return error_.empty() ? inner_->error() : error_; }

private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    std::unique_ptr<RecordFile> inner_;
    WriteFault fault_;
    std::string reason_;
    FaultFiles& files_;
    std::string error_;
};

// An opening that fails before the inner one is tried.
class UnopenedRecord final : public RecordFile {
public:
    // `open_record` has no OpenFailure to fill in, so a failed opening is told by an object whose
    // `is_open()` is false and whose `error()` holds the reason.
    explicit UnopenedRecord(std::string reason) : error_(std::move(reason)) {}
    bool is_open() const override { return false; }
    bool write_record(std::span<const unsigned char>) override { return false; }
    bool close() override { return false; }
    void abandon() override {}
    const std::string& error() const override { return error_; }

private:
    std::string error_;
};

// The inner appending file, with the chosen failure put in. A short write puts down its part at
// the first append; the file system then takes nothing more.
class FaultAppend final : public AppendFile {
public:
    FaultAppend(std::unique_ptr<AppendFile> inner, FaultFiles& files)
        : inner_(std::move(inner)), fault_(files.write_fault), reason_(files.fault_reason()), files_(files) {}
    std::optional<std::uint64_t> size() override { return inner_->size(); }
    std::ptrdiff_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        return inner_->read_at(buffer, size, offset);
    }
    std::ptrdiff_t append(const char* bytes, std::size_t size) override {
        if (fault_ == WriteFault::WriteFails) {
            error_ = reason_;
            return -1;
        }
        if (fault_ == WriteFault::ShortWrite) {
            // The first append returns at most `kShortWriteBytes`; each later one returns 0 and
            // writes nothing. `full_` is set before the inner append, so this holds whatever that
            // append returns.
            if (full_) return 0;
            full_ = true;
            return inner_->append(bytes, std::min(kShortWriteBytes, size));
        }
        return inner_->append(bytes, size);
    }
    bool close() override {
        // `error_` stays empty here, so `error()` falls through to the inner file's text.
        if (!inner_->close()) return false;
        if (fault_ == WriteFault::CloseFails) {
            error_ = reason_;
            return false;
        }
        ++files_.closed;
        return true;
    }
    std::string error() const override { return error_.empty() ? inner_->error() : error_; }

private:
    std::unique_ptr<AppendFile> inner_;
    WriteFault fault_;
    std::string reason_;
    FaultFiles& files_;
    std::string error_;
    bool full_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> FaultFiles::open_read(const std::string& path, OpenFailure& failure) {
    ++reads;
    // Runs after the count goes up and before the inner opening, so the hook sees 1 the first time
    // and a file it changes is read in its new state. An empty function would throw when called,
    // hence the test.
    if (before_read) before_read(reads, path);
    return inner_.open_read(path, failure);
}

std::unique_ptr<RecordFile> FaultFiles::open_record(const std::string& path) {
    if (write_fault == WriteFault::OpenFails) return std::make_unique<UnopenedRecord>(fault_reason());
    return std::make_unique<FaultRecord>(inner_.open_record(path), *this);
}

std::unique_ptr<AppendFile> FaultFiles::open_read_at(const std::string& path, OpenFailure& failure) {
    return inner_.open_read_at(path, failure);
}

std::unique_ptr<AppendFile> FaultFiles::open_append(const std::string& path, OpenFailure& failure) {
    if (write_fault == WriteFault::OpenFails) {
        // The `false` is the `missing` flag: the file counts as refused, not as absent. The inner
        // `Files` is not asked, so it neither creates nor logs anything.
        failure = {fault_reason(), false};
        return nullptr;
    }
    auto inner = inner_.open_append(path, failure);
    // The inner opening was given the caller's `failure`, so a null is passed on without touching
    // it.
    if (!inner) return nullptr;
    return std::make_unique<FaultAppend>(std::move(inner), *this);
}

}  // namespace tovu::testing
