#include "recent_readings.h"

#include <utility>

#include "history_file.h"

namespace tovu {

RecentReadings::RecentReadings(std::string history_path, Files& files, std::size_t capacity)
    : history_path_(std::move(history_path)), files_(files), history_(capacity) {}

StatusText RecentReadings::load() {
    if (history_path_.empty()) return {};
    HistoryTail tail = read_history_tail(history_path_, history_.capacity(), files_);
    for (const Reading& reading : tail.readings) history_.add(reading);
    if (tail.error.empty()) return {};
    return StatusText::of("The history file could not be read (" + tail.error + "): ", history_path_);
}

StatusText RecentReadings::add(const Reading& reading, ReplacesNewest replaces) {
    StatusText message;
    if (!history_path_.empty()) {
        const std::string error = append_history(history_path_, reading, files_);
        if (!error.empty())
            message = StatusText::of("Reading transferred, but the history file could not be written (" + error + "): ",
                                     history_path_);
    }
    if (replaces == ReplacesNewest::Yes)
        history_.replace_newest(reading);
    else
        history_.add(reading);
    return message;
}

}  // namespace tovu
