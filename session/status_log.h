// The status messages of a run as the log keeps them: a message is logged when it is new; the
// same failure again is not logged again (the status line only takes the time of the latest
// check); a failure that came again ends, once, with a line that says how long it lasted. The
// stale alarm takes over a failure under way: the log then forgets that it came again.
#pragma once

#include <chrono>
#include <vector>

#include "status_text.h"

namespace tovu {

using Moment = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

// Whether a status message reports a failure (logged as a warning) or news (logged as information).
enum class StatusKind { News, Failure };

// A line for the program's log.
struct LogLine {
    StatusKind kind;
    Moment at;
    StatusText text;

    bool operator==(const LogLine&) const = default;
};

class StatusLog {
public:
    struct Entry {
        std::vector<LogLine> log;  // what to log, oldest first; empty for the same failure again
        bool is_new = false;       // a text other than the last: tell assistive technology
    };

    // `text` of `kind` shown at `at` (on this PC's clock) and `steady` (for how long things last).
    Entry add(const StatusText& text, StatusKind kind, Moment at, SteadyTime steady);
    // The stale alarm took over: the failure under way is its cause and ends with it.
    void forget_repeats() { repeats_ = 0; }

    const StatusText& last() const { return text_; }
    StatusKind last_kind() const { return kind_; }

private:
    StatusText text_;  // the last message logged
    StatusKind kind_ = StatusKind::News;
    SteadyTime since_{};
    int repeats_ = 0;  // how often it came again
};

}  // namespace tovu
