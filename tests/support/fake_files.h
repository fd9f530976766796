// An in-memory stand-in for the disk behind the `Files` seam: each opening for reading gets the
// next of a list of contents, record files are kept as the records written, and the files opened
// at offsets or for appending live in a map. Everything asked is recorded. It never fails by
// itself: put FaultFiles around it for that.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace tovu::testing {

class FakeFiles final : public Files {
public:
    // What the successive openings for reading find; past the end, the last one.
    std::vector<std::string> contents;
    // The files opened at offsets or for appending, by path.
    std::map<std::string, std::string> stored;

    // "read <path>" / "record <path>" / "read-at <path>" / "append <path>"
    std::vector<std::string> opened;
    std::vector<std::string> written;  // the records written, as bytes
    int closed = 0;                    // record files closed
    int abandoned = 0;                 // record files given up after a failed write

    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenFailure& failure) override;
    std::unique_ptr<RecordFile> open_record(const std::string& path) override;
    std::unique_ptr<AppendFile> open_read_at(const std::string& path, OpenFailure& failure) override;
    std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure& failure) override;

private:
    std::size_t reads_ = 0;
};

}  // namespace tovu::testing
