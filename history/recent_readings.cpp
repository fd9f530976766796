#include "recent_readings.h"

#include <utility>

#include "history_file.h"

namespace tovu {

RecentReadings::RecentReadings(std::string history_path, std::size_t capacity)
    : path_(std::move(history_path)), history_(capacity) {}

std::string RecentReadings::load() {
    if (path_.empty()) return {};
    HistoryTail tail = read_history_tail(path_, history_.capacity());
    for (const Reading& reading : tail.readings) history_.add(reading);
    if (tail.error.empty()) return {};
    return "The history file could not be read (" + tail.error + "): " + path_;
}

std::string RecentReadings::add(const Reading& reading) {
    std::string message;
    if (!path_.empty()) {
        const std::string error = append_history(path_, reading);
        if (!error.empty()) message = "Reading transferred, but the history file could not be written (" + error + "): " + path_;
    }
    history_.add(reading);
    return message;
}

}  // namespace tovu
