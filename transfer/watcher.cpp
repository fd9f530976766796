#include "watcher.h"

#include "file_io.h"
#include "platform.h"

namespace tovu {

FileTimeReading stat_file_time(const std::string& path) {
    FileTimeReading reading;
    if (!is_openable_path(path)) {
        reading.error = StatusText::of("Meas.txt not found (" + unopenable_reason(path) + "): ", shown_path(path));
        return reading;
    }
    platform::ErrorCode err = 0;
    std::uint64_t size = 0;
    const auto since_epoch = platform::modification_time(path, err, &size);
    if (!since_epoch && platform::is_missing(err) && folder_is_missing(path)) {
        reading.error = StatusText::of(kMeasFolderMissing, folder_of(path));
        return reading;
    }
    if (!since_epoch) {
        reading.error =
            StatusText::of((platform::is_missing(err) ? "Meas.txt not found (" : "Cannot read the time of Meas.txt (") +
                               platform::error_text(err) + "): ",
                           path);
        return reading;
    }
    reading.time = FileTime{*since_epoch};
    reading.size = size;
    return reading;
}

ChangeWatcher::ChangeWatcher(const ParmRecord& LoadedParm, FileTimeSource times)
    : path_(meas_txt_path(LoadedParm.PathMeas.text())),
      directory_set_(meas_directory_set(LoadedParm.PathMeas.text())),
      times_(std::move(times)) {}

FileTimeReading ChangeWatcher::look() const {
    if (!directory_set_) return {std::nullopt, StatusText::of(kDirectoryNotSet), std::nullopt};
    return times_(path_);
}

TickCheck ChangeWatcher::check() {
    TickCheck result;
    FileTimeReading t = look();
    if (!t.time) {
        time_was_unreadable_ = true;
        result.outcome = TickOutcome::TimeUnreadable;
        result.status = std::move(t.error);
        return result;
    }
    const bool back = time_was_unreadable_;
    time_was_unreadable_ = false;
    result.time = *t.time;
    result.size = t.size;
    // Before the first acted-on change every time is far enough: the empty time counts as 0. A time
    // earlier than the last acted-on one is a change too: the file was rewritten by a PC whose clock
    // went back, or copied in with its old time.
    if (LastFileTime && *t.time >= *LastFileTime && *t.time - *LastFileTime <= kChangeThreshold) {
        if (back) result.status = StatusText::of(kMeasTxtBack);
        return result;
    }
    result.outcome = TickOutcome::Changed;
    return result;
}

}  // namespace tovu
