/*
 * Feeds each reading to the optional history file and to the ring in memory, and words the file's
 * troubles for the status line. load belongs before the first add, and only once: it puts the
 * file's readings after whatever the ring already holds. With an empty path both skip the file and
 * only the ring is used.
 */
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
    // A tail with an error carries no readings, so the ring is then unchanged.
    if (tail.error.empty()) return {};
    return StatusText::of("The history file could not be read (" + tail.error + "): ", history_path_);
}

AddedReading RecentReadings::add(const Reading& reading, ReplacesNewest replaces) {
    AddedReading added;
    if (!history_path_.empty()) {
        const HistoryAppend appended = append_history(history_path_, reading, files_);
        if (!appended.error.empty())
            added.failure = StatusText::of(
                "Reading transferred, but the history file could not be written (" + appended.error + "): ",
                history_path_);
        // This can come together with a failure: when the write ends the old line but stops inside
        // the new one, both messages are set.
        if (!appended.ended_line.empty())
            added.ended_line = StatusText::of(
                appended.ended_line_is_reading
                    ? "The history file's last line had no line end; it is kept, ended and read as a reading "
                      "(a value at its end may have been cut short): "
                    : "The history file's last line was cut short (an append that did not finish); it is kept, "
                      "ended and read as no reading: ",
                history_path_);
    }
    if (replaces == ReplacesNewest::Yes)
        history_.replace_newest(reading);
    else
        history_.add(reading);
    return added;
}

}  // namespace tovu
