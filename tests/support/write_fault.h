// Where writing a file is made to fail, by the one fault-injecting stand-in of the disk
// (FaultFiles, around the real disk or the in-memory FakeFiles), with the text each failure gives.
#pragma once

#include <cstddef>
#include <string>

namespace tovu::testing {

enum class WriteFault {
    None,
    OpenFails,   // the file cannot be opened or created
    WriteFails,  // opened (created when missing), then the write fails and writes nothing
    ShortWrite,  // opened (created when missing), then only the first kShortWriteBytes are written
    CloseFails,  // opened, written, then closing reports a late write error
};

// What a short write puts down before the file system takes no more.
inline constexpr std::size_t kShortWriteBytes = 10;

// The system's text of each fault, as a Linux system gives it: "Permission denied", "No space
// left on device", "Input/output error". A short write has no text of its own: the code that
// writes says how much was written ("only 10 of 22 bytes were written").
std::string fault_text(WriteFault fault);

}  // namespace tovu::testing
