// The history file: one CSV line (RFC 4180, CR LF) per transferred reading, only ever appended:
// the local date-time of the transfer in ISO 8601 with its UTC offset, the count, the stamp and
// the four values as written to Meas.dat. A line is written whole or not at all: a write cut
// short is undone, and an unfinished last line (the rest of a write that did not finish) is no
// reading and is cut away before the next line. Failures are returned as the reason in plain
// words; nothing here throws.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "platform.h"
#include "reading_history.h"

namespace tovu {

inline constexpr std::string_view kHistoryHeader = "Time,Count,Stamp,M0,M1,M2,M3\r\n";
// The tail read looks at this many bytes per reading wanted; a line is far shorter.
inline constexpr std::size_t kMaxHistoryLineBytes = 256;

// "2024-12-05T09:07:03+01:00": the local date-time, whole seconds, and its offset from UTC, on the
// clock `local_time` gives (the system's time zone unless a test gives another).
std::string format_iso8601(ReadingTime time, const platform::LocalTime& local_time = platform::local_time);
// The moment of "YYYY-MM-DDThh:mm:ss" with an optional fraction and "Z" or an offset
// ("+01:00", "+0100"); nullopt when the text is not such a date-time.
std::optional<ReadingTime> parse_iso8601(std::string_view text);

// The reading's line, ending in CR LF. Each value is the shortest text that reads back as the
// same single-precision number.
std::string format_history_line(const Reading& reading);
// The reading of one line (without its line end); nullopt for the header or a damaged line.
std::optional<Reading> parse_history_line(std::string_view line);

// Appends the reading's line to `path` in one write, after the header when the file is new or
// empty. An unfinished last line is cut away first (when it is longer than a line can be, the
// file is no history file and nothing is written). A write that fails or is cut short is undone:
// the file is cut back to its size before it. Empty on success, else why not.
std::string append_history(const std::string& path, const Reading& reading, Files& files = disk_files());

// Appends the readings of one run to one history file, as append_history does, in fewer system
// calls. The first append, and the first after any failure, is append_history's: it makes sure
// the file is a regular file, reads its end and cuts an unfinished last line (open, two stats, a
// read, the write, close). Once an append has succeeded, the file ends with the whole line it
// wrote, and nothing but this run appends to it, so the next append trusts that end: it opens the
// file without creating it, writes its line and closes it (3 system calls). What the system says
// on the way ends that trust: the file is gone (it is made anew by append_history, with its
// header), opening, writing or closing fails, or a write is cut short (what it put down is cut
// away again, from the size the file has then). What it does not see is another program cutting
// the file or leaving an unfinished line between two appends of a run.
class HistoryAppender {
public:
    explicit HistoryAppender(std::string path, Files& files = disk_files());

    // Empty on success, else why not (append_history's reasons).
    std::string append(const Reading& reading);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    Files& files_;
    bool end_trusted_ = false;  // the last append ended the file with its whole line
};

struct HistoryTail {
    std::vector<Reading> readings;  // oldest first
    std::string error;              // empty when the file was read or does not exist
};

// The last `max` readings of `path`, from at most (max + 1) * kMaxHistoryLineBytes bytes at its
// end, whatever its size. Lines that are not readings are skipped, and so is an unfinished last
// line; a missing file gives none.
HistoryTail read_history_tail(const std::string& path, std::size_t max, Files& files = disk_files());

}  // namespace tovu
