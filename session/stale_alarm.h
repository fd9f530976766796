// The stale alarm: while watching, no new reading for longer than a limit. The limit is given, or
// off, or follows the readings: three times the median interval between the last ones, at least
// 5 min, and 30 min until three intervals are known. Intervals and silences are measured on the
// steady clock, so a step of this PC's clock neither starts the alarm nor makes a gap; only the
// interval from the history's last reading to the first of a run, which spans two runs, is taken
// on this PC's clock. A failure under way when the alarm starts, or while it is on, is its cause.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "status_log.h"
#include "status_text.h"

namespace tovu {

// The limit without a given one, from the intervals between the last readings (oldest first).
std::chrono::seconds adaptive_stale_limit(const std::vector<std::chrono::seconds>& intervals);
// The median of `intervals`; nullopt when there is none.
std::optional<std::chrono::seconds> median_interval(const std::vector<std::chrono::seconds>& intervals);

class StaleAlarm {
public:
    // `given`: empty for the adaptive limit, zero for none.
    explicit StaleAlarm(std::optional<std::chrono::seconds> given) : given_(given) {}

    // The times of the readings a history file holds, oldest first: their intervals count.
    void seed(const std::vector<Moment>& times);
    // Run pressed: silence counts from `since`.
    void watch(SteadyTime since);
    // Stop pressed: no alarm until the next Run.
    void stop();
    // A new reading taken at `at` (`wall` on this PC's clock). When the alarm was on, it ends and
    // this says how long the gap was.
    std::optional<std::chrono::seconds> reading(SteadyTime at, Moment wall);
    // A look while watching: true when the alarm starts now (without a cause until one is given).
    bool check(SteadyTime now);
    // A failure while the alarm is on, or under way when it started: true when it is another
    // than the cause it had.
    bool new_cause(const StatusText& failure);

    bool on() const { return on_; }
    const StatusText& cause() const { return cause_; }
    // The limit now; zero: no alarm.
    std::chrono::seconds limit() const;
    // Readings further apart than this are a gap in the trend; zero: none shown.
    std::chrono::seconds trend_gap() const;
    // How long it has been since the last reading of this run, or since Run.
    std::chrono::seconds silence(SteadyTime now) const;
    // How often readings came: the median interval; nullopt before one is known.
    std::optional<std::chrono::seconds> every() const;

private:
    void add_interval(std::chrono::seconds interval);

    std::optional<std::chrono::seconds> given_;
    std::vector<std::chrono::seconds> intervals_;  // the last ones, oldest first
    std::optional<Moment> history_last_;           // the history's last reading, until one is taken
    std::optional<SteadyTime> last_reading_;       // in this run
    std::optional<SteadyTime> watching_since_;
    bool on_ = false;
    StatusText cause_;
};

}  // namespace tovu
