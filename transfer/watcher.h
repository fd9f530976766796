// The change watcher's tick: when Meas.txt's modification time is more than 59.9616 s (0.000694
// day) of real time past the last acted-on one, or earlier than it, the tick acts on the change,
// and once its pass has succeeded the time the tick read becomes LastFileTime. The watcher holds
// the whole of the tick's own state (LastFileTime, and whether the last look failed); the settle
// wait between `check` and `acted_on`, and its length, belong to the session, which looks at the
// file again with `look` before the pass. Nothing here throws; a time that cannot be read changes
// nothing and says why.
#pragma once

#include <chrono>
#include <cstdint>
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
    std::optional<FileTime> time;       // empty when it could not be read
    StatusText error;                   // why not
    std::optional<std::uint64_t> size;  // the file's size from the same look, when known
};

using FileTimeSource = std::function<FileTimeReading(const std::string& path)>;

// The real source: the file system's modification time and size of `path` (one stat() on POSIX
// systems).
FileTimeReading stat_file_time(const std::string& path);

enum class TickOutcome {
    Unchanged,       // not far enough past the last acted-on time: nothing to do
    Changed,         // act on it
    TimeUnreadable,  // the modification time could not be read: nothing to do
};

// What a tick's check found.
struct TickCheck {
    TickOutcome outcome = TickOutcome::Unchanged;
    FileTime time{};                    // the time read, for Unchanged and Changed
    std::optional<std::uint64_t> size;  // the size read with it, when known
    // For TimeUnreadable why; for Unchanged after a tick that could not read the time, that
    // Meas.txt is back; otherwise empty (the status line keeps what it says).
    StatusText status;
};

class ChangeWatcher {
public:
    // Meas.txt's path comes from `LoadedParm`'s PathMeas. Built once, when the settings are loaded.
    ChangeWatcher(const ParmRecord& LoadedParm, FileTimeSource times);

    // A tick's check: reads the time and compares it with LastFileTime (empty before the first
    // acted-on change). Changes nothing but what it remembers of the last look.
    TickCheck check();
    // Meas.txt's time and size now, for the end of a settle wait.
    FileTimeReading look() const;
    // The pass of an acted-on change succeeded: `time` becomes LastFileTime.
    void acted_on(FileTime time) { LastFileTime = time; }

    const std::optional<FileTime>& last_file_time() const { return LastFileTime; }
    // Meas.txt's path, as the pass and the messages take it: built here, once for the run.
    const std::string& meas_path() const { return path_; }
    bool directory_set() const { return directory_set_; }

private:
    std::string path_;
    bool directory_set_;
    FileTimeSource times_;
    std::optional<FileTime> LastFileTime;  // Meas.txt's time at the last pass a tick ran
    bool time_was_unreadable_ = false;
};

// What a tick that finds Meas.txt again, unchanged, says.
inline constexpr const char* kMeasTxtBack = "Meas.txt is back; waiting for its next change";

}  // namespace tovu
