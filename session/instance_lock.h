// One Tovu per working directory: a lock on the file Tovu.lock there, held by the running program
// and released by the system when it ends, however it ends (a crash or a kill leaves no lock
// behind). The file names the holder (its process id and program), so that a second start can
// say who has the directory.
#pragma once

#include <string>

#include "platform.h"

namespace tovu {

inline constexpr const char* kLockFileName = "Tovu.lock";

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of `dir` for `program`. False with `why` set when another process holds it
    // ("Another Tovu (tovu-headless, process 4242) already runs in /srv/lab") or the lock file
    // cannot be made (a symbolic link in its place is refused: nothing is written through it).
    // `why` is one printable line.
    bool acquire(const std::string& dir, const std::string& program, std::string& why);
    bool held() const { return file_.is_open(); }
    // After a refusal: whether another process holds the lock, and the system's code of the
    // opening or the locking that failed (platform::kRefusedLink for a link in its place).
    bool held_elsewhere() const { return held_elsewhere_; }
    platform::ErrorCode error() const { return error_; }

private:
    platform::File file_;
    platform::ErrorCode error_ = 0;
    bool held_elsewhere_ = false;
};

}  // namespace tovu
