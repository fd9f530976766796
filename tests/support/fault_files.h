// The one stand-in of the disk that injects failures: it wraps any `Files` (the real disk by
// default, or the in-memory FakeFiles) and makes opening, writing or closing the files written to
// (Meas.dat, Tovu.bin, the history file) fail as a full or broken file system would; a hook runs
// before each opening for reading (to change Meas.txt between the two readings of a pass).
// Standard C++ only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "file_io.h"
#include "write_fault.h"

namespace tovu::testing {

class FaultFiles final : public Files {
public:
    explicit FaultFiles(Files& inner = disk_files()) : inner_(inner) {}

    WriteFault write_fault = WriteFault::None;
    // What the fault says; empty: fault_text(write_fault).
    std::string reason;
    // Runs before the n-th opening for reading (counted from 1), with the path.
    std::function<void(int n, const std::string& path)> before_read;
    int reads = 0;
    int closed = 0;  // files written to that were closed without a failure

    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenFailure& failure) override;
    std::unique_ptr<RecordFile> open_record(const std::string& path) override;
    std::unique_ptr<AppendFile> open_read_at(const std::string& path, OpenFailure& failure) override;
    std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure& failure) override;

    // The text the fault gives.
    std::string fault_reason() const { return reason.empty() ? fault_text(write_fault) : reason; }

private:
    Files& inner_;
};

}  // namespace tovu::testing
