// A stand-in for the disk that injects failures: the files are real, but opening Meas.dat for
// writing, writing its record or closing it can be made to fail as a full or broken file system
// would, and a hook runs before each opening for reading (to change the file between the two
// readings of a pass). Standard C++ only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "file_io.h"
#include "write_fault.h"

namespace tovu::testing {

class FaultFiles final : public Files {
public:
    WriteFault write_fault = WriteFault::None;
    std::string reason = "No space left on device";
    // Runs before the n-th opening for reading (counted from 1), with the path.
    std::function<void(int n, const std::string& path)> before_read;
    int reads = 0;

    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenCheck check, OpenFailure& failure) override;
    std::unique_ptr<RecordFile> open_record(const std::string& path) override;
};

}  // namespace tovu::testing
