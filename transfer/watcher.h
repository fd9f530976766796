// The change watcher's tick: when Meas.txt's modification time is more than 59.9616 s (0.000694
// day) of real time past the last acted-on one, wait Idle ms, run the pass and, if the pass
// succeeded, record the time. The file-time source, the wait and the pass are given to it.
// A tick never throws; a time that cannot be read changes nothing and says why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "parm_record.h"
#include "transfer.h"

namespace tovu {

// A file's modification time on the system clock (UTC-based, so a change of daylight-saving
// time in between does not count as elapsed time).
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// 0.000694 day.
inline constexpr std::chrono::nanoseconds kChangeThreshold{59'961'600'000};

struct FileTimeReading {
    std::optional<FileTime> time;  // empty when it could not be read
    std::string error;             // why not
};

using FileTimeSource = std::function<FileTimeReading(const std::string& path)>;
using Waiter = std::function<void(std::chrono::milliseconds)>;
using PassRunner = std::function<TransferResult()>;

// The real source: the file system's modification time of `path` (one stat() on POSIX systems).
FileTimeReading stat_file_time(const std::string& path);

enum class TickOutcome {
    Unchanged,       // not far enough past the last acted-on time: nothing done
    Transferred,     // waited, ran a pass that succeeded, recorded the time
    PassFailed,      // waited, ran a pass that failed; the time is not recorded
    TimeUnreadable,  // the modification time could not be read: nothing done
};

struct TickResult {
    TickOutcome outcome = TickOutcome::Unchanged;
    std::string message;  // for PassFailed and TimeUnreadable
    TransferResult pass;  // for Transferred and PassFailed
};

class ChangeWatcher {
public:
    // Meas.txt's path comes from `LoadedParm`'s PathMeas, its wait from its Idle.
    ChangeWatcher(const ParmRecord& LoadedParm, FileTimeSource times, Waiter wait);

    // One tick. `LastFileTime` (empty before the first acted-on change) is read and set here.
    TickResult tick(std::optional<FileTime>& LastFileTime, const PassRunner& pass) const;

    const std::string& meas_path() const { return path_; }

private:
    std::string path_;
    std::chrono::milliseconds idle_;
    FileTimeSource times_;
    Waiter wait_;
};

}  // namespace tovu
