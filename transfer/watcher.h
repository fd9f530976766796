// The change watcher's tick: when Meas.txt's modification time is more than 59.9616 s (0.000694
// day) of real time past the last acted-on one, or earlier than it, wait Idle ms, run the pass and, if the pass
// succeeded, record the time. A tick is `check` (is there a change to act on, and how long to
// settle first), then the wait, which the session asks of its front end's timer, then the pass
// and `finish`. A tick never throws; a time that cannot be read changes nothing and says why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "parm_record.h"
#include "status_text.h"
#include "transfer.h"

namespace tovu {

// A file's modification time on the system clock (UTC-based, so a change of daylight-saving
// time in between does not count as elapsed time).
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// 0.000694 day.
inline constexpr std::chrono::nanoseconds kChangeThreshold{59'961'600'000};

struct FileTimeReading {
    std::optional<FileTime> time;  // empty when it could not be read
    StatusText error;              // why not
};

using FileTimeSource = std::function<FileTimeReading(const std::string& path)>;

// The real source: the file system's modification time of `path` (one stat() on POSIX systems).
FileTimeReading stat_file_time(const std::string& path);

enum class TickOutcome {
    Unchanged,       // not far enough past the last acted-on time: nothing done
    Transferred,     // waited, ran a pass that succeeded, recorded the time
    PassFailed,      // waited, ran a pass that failed; the time is not recorded
    TimeUnreadable,  // the modification time could not be read: nothing done
    Changed,         // from check() only: act on it, after `settle`
};

// What check() found.
struct TickCheck {
    TickOutcome outcome = TickOutcome::Unchanged;  // Unchanged, TimeUnreadable or Changed
    FileTime time{};                               // the time read, for Unchanged and Changed
    std::chrono::milliseconds settle{0};           // how long to wait before the pass; 0: none
    // For TimeUnreadable why; for Unchanged after a tick that could not read the time, that
    // Meas.txt is back; otherwise empty (the status line keeps what it says).
    StatusText status;
};

struct TickResult {
    TickOutcome outcome = TickOutcome::Unchanged;
    StatusText status;    // as TickCheck's, or the pass's
    TransferResult pass;  // for Transferred and PassFailed
};

class ChangeWatcher {
public:
    // Meas.txt's path comes from `LoadedParm`'s PathMeas, its wait from its Idle (a negative
    // Idle means no wait). Built once, when the settings are loaded.
    ChangeWatcher(const ParmRecord& LoadedParm, FileTimeSource times);

    // The first half of a tick: reads the time and compares it with `LastFileTime` (empty before
    // the first acted-on change). Changes nothing but what it remembers of the last reading.
    TickCheck check(const std::optional<FileTime>& LastFileTime);
    // The second half, after the wait and the pass: records the checked time when the pass succeeded.
    TickResult finish(const TickCheck& checked, TransferResult pass, std::optional<FileTime>& LastFileTime) const;

    const std::string& meas_path() const { return path_; }

private:
    std::string path_;
    bool directory_set_;
    std::chrono::milliseconds idle_;
    FileTimeSource times_;
    bool time_was_unreadable_ = false;
};

// What a tick that finds Meas.txt again, unchanged, says.
inline constexpr const char* kMeasTxtBack = "Meas.txt is back; waiting for its next change";

}  // namespace tovu
