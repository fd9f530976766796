// Where writing a record file is made to fail, for both stand-ins of the disk (FakeFiles in
// memory, FaultFiles on real files).
#pragma once

namespace tovu::testing {

enum class WriteFault {
    None,
    OpenFails,   // the file cannot be opened or created
    WriteFails,  // opened (created when missing), then the write fails
    ShortWrite,  // opened (created when missing), then only part of the record is written
    CloseFails,  // opened, written, then closing reports a late write error
};

}  // namespace tovu::testing
