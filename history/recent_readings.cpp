#include "recent_readings.h"

#include <utility>

#include "history_file.h"

namespace tovu {

RecentReadings::RecentReadings(std::string history_path, Files& files, std::size_t capacity)
    : files_(files), appender_(std::move(history_path), files), history_(capacity) {}

StatusText RecentReadings::load() {
    const std::string& path = history_path();
    if (path.empty()) return {};
    HistoryTail tail = read_history_tail(path, history_.capacity(), files_);
    for (const Reading& reading : tail.readings) history_.add(reading);
    if (tail.error.empty()) return {};
    return StatusText::of("The history file could not be read (" + tail.error + "): ", path);
}

StatusText RecentReadings::add(const Reading& reading) {
    StatusText message;
    if (!history_path().empty()) {
        const std::string error = appender_.append(reading);
        if (!error.empty())
            message = StatusText::of("Reading transferred, but the history file could not be written (" + error + "): ",
                                     history_path());
    }
    history_.add(reading);
    return message;
}

}  // namespace tovu
