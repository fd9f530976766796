#include "watcher.h"

#include <cerrno>
#include <sys/stat.h>

#include "file_io.h"

namespace tovu {

FileTimeReading stat_file_time(const std::string& path) {
    FileTimeReading reading;
    if (!is_openable_path(path)) {
        reading.error = "Meas.txt not found: " + shown_path(path) + " (" + unopenable_reason(path) + ")";
        return reading;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        reading.error = (err == ENOENT || err == ENOTDIR ? "Meas.txt not found: " : "Cannot read the time of ") + path +
                        " (" + error_text(err) + ")";
        return reading;
    }
    const auto since_epoch = std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec};
    reading.time = FileTime{std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch)};
    return reading;
}

ChangeWatcher::ChangeWatcher(const ParmRecord& LoadedParm, FileTimeSource times, Waiter wait)
    : path_(join_path(LoadedParm.PathMeas.text(), kMeasTxtName)),
      idle_(LoadedParm.Idle),
      times_(std::move(times)),
      wait_(std::move(wait)) {}

TickResult ChangeWatcher::tick(std::optional<FileTime>& LastFileTime, const PassRunner& pass) const {
    TickResult result;
    const FileTimeReading t = times_(path_);
    if (!t.time) {
        result.outcome = TickOutcome::TimeUnreadable;
        result.message = t.error;
        return result;
    }
    // Before the first acted-on change every time is far enough: the empty time counts as 0.
    if (LastFileTime && *t.time - *LastFileTime <= kChangeThreshold) return result;

    if (idle_.count() > 0) wait_(idle_);
    result.pass = pass();
    if (!result.pass.ok()) {
        result.outcome = TickOutcome::PassFailed;
        result.message = result.pass.message;
        return result;
    }
    result.outcome = TickOutcome::Transferred;
    LastFileTime = *t.time;
    return result;
}

}  // namespace tovu
