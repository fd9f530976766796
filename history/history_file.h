// The history file: one CSV line (RFC 4180, CR LF) per transferred reading, only ever appended:
// the local date-time of the transfer in ISO 8601 with its UTC offset, the count, the stamp and
// the four values as written to Meas.dat. Three jobs: the line's codec, the append and the tail
// reader. Nothing is ever cut from a history file: every append looks at the file's end first,
// and a last line without its line end (one an editor or another program left so, or the rest of
// an append that did not finish, here or elsewhere) is kept as it stands and ended before the new
// line, and the caller is told so; a file another program cut back is appended to where it now
// ends. Failures are returned as the reason in plain words; nothing here throws.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "reading_history.h"

namespace tovu {

inline constexpr std::string_view kHistoryHeader = "Time,Count,Stamp,M0,M1,M2,M3\r\n";
// The tail read looks at this many bytes per reading wanted; a line is far shorter.
inline constexpr std::size_t kMaxHistoryLineBytes = 256;

// The reading's line, ending in CR LF. Each value is the shortest text that reads back as the
// same single-precision number.
std::string format_history_line(const Reading& reading);
// The reading of one line (without its line end); nullopt for the header or a damaged line.
std::optional<Reading> parse_history_line(std::string_view line);

// What an append did.
struct HistoryAppend {
    std::string error;  // empty when the line was written whole, else why not
    // The file's last line as it was found without its line end, when this append ended it (the
    // line end is written in the same write as the new line), without a lone CR at its end; in
    // the file it stays byte for byte. Empty when the file ended in a line end, or when the write
    // did not get as far as ending it.
    std::string ended_line;
    // Whether `ended_line` reads as a reading (only its line end was missing, or an append was cut
    // short inside its last value); else it is the rest of an append that did not finish.
    bool ended_line_is_reading = false;
};

// Appends the reading's line to `path` in one write, after the header when the file holds no line
// end yet. An unfinished last line is ended first, in the same write (when it is longer than a line
// can be, the file is no history file and nothing is written). A write that fails or is cut short
// leaves what it wrote: the next append finds it as an unfinished last line and ends it.
HistoryAppend append_history(const std::string& path, const Reading& reading, Files& files = disk_files());

struct HistoryTail {
    std::vector<Reading> readings;  // oldest first
    std::string error;              // empty when the file was read or does not exist
};

// The last `max` readings of `path`, from at most (max + 1) * kMaxHistoryLineBytes bytes at its
// end, whatever its size. Lines that are not readings are skipped, and so is an unfinished last
// line; a missing file gives none.
HistoryTail read_history_tail(const std::string& path, std::size_t max, Files& files = disk_files());

}  // namespace tovu
