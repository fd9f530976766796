// A stand-in for the disk behind the `Files` seam: each opening for reading gets the next of a
// list of contents, and record files fail where a test says. Everything asked is recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "write_fault.h"

namespace tovu::testing {

class FakeFiles final : public Files {
public:
    // What the successive openings for reading find; past the end, the last one.
    std::vector<std::string> contents;
    WriteFault fault = WriteFault::None;

    std::vector<std::string> opened;   // "read <path>" / "record <path>", in order
    std::vector<std::string> written;  // the records written, as bytes
    int closed = 0;                    // record files closed without failure
    int abandoned = 0;                 // record files given up after a failed write

    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenCheck check, OpenFailure& failure) override;
    std::unique_ptr<RecordFile> open_record(const std::string& path) override;

private:
    std::size_t reads_ = 0;
};

}  // namespace tovu::testing
