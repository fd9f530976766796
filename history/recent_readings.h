// The readings of this run for the trend strip and, when one was named, the history file each
// of them is appended to. Failures come back as a status-line message; nothing here throws.
#pragma once

#include <cstddef>
#include <string>

#include "file_io.h"
#include "reading_history.h"
#include "status_text.h"

namespace tovu {

// Whether a reading takes the place of the newest one (a correction of it): the history file gets
// its line all the same (the latest line for a stamp wins), the ring holds the new one instead.
enum class ReplacesNewest { No, Yes };

// What adding a reading did to the history file.
struct AddedReading {
    StatusText failure;  // why the file was not written; empty when it was
    // News, said once: the file's last line had no line end, and this append kept it and ended it
    // before the new line. Empty otherwise.
    StatusText ended_line;
};

class RecentReadings {
public:
    // `history_path` empty: no history file. `files` is where it is read and written.
    explicit RecentReadings(std::string history_path = {}, Files& files = disk_files(),
                            std::size_t capacity = kTrendReadings);

    // Fills the ring from the history file's last lines. Empty, or why the file could not be read.
    StatusText load();
    // Appends the reading to the history file, then to the ring (also when the file failed).
    AddedReading add(const Reading& reading, ReplacesNewest replaces = ReplacesNewest::No);

    const ReadingHistory& history() const { return history_; }

private:
    std::string history_path_;
    Files& files_;
    ReadingHistory history_;
};

}  // namespace tovu
