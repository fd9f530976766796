/*
 * Readings feed a short window of intervals, the limit is worked out from it at each call unless
 * one was given, and check compares the current silence with that limit. Seeding belongs before
 * the first reading, which alone uses up the history's last time. Stopping clears the alarm but
 * keeps the intervals, so the next Run starts with the limit already learned.
 */
#include "stale_alarm.h"

#include <algorithm>

namespace tovu {

namespace {

// How many of the latest intervals the limit follows.
constexpr std::size_t kIntervalsKept = 15;

}  // namespace

std::optional<std::chrono::seconds> median_interval(const std::vector<std::chrono::seconds>& intervals) {
    if (intervals.empty()) return std::nullopt;
    std::vector<std::chrono::seconds> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An even count averages the two middle values in whole seconds: 10, 20, 31 and 60 s give 51 /
    // 2 = 25 s.
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

std::chrono::seconds adaptive_stale_limit(const std::vector<std::chrono::seconds>& intervals) {
    using namespace std::chrono_literals;
    if (intervals.size() < 3) return 30min;
    return std::max<std::chrono::seconds>(5min, 3 * *median_interval(intervals));
}

void StaleAlarm::add_interval(std::chrono::seconds interval) {
    intervals_.push_back(interval);
    if (intervals_.size() > kIntervalsKept) intervals_.erase(intervals_.begin());
}

void StaleAlarm::seed(const std::vector<Moment>& times) {
    // Sixteen times make fifteen intervals: of 20 times, the loop starts at index 4.
    for (std::size_t i = times.size() > kIntervalsKept + 1 ? times.size() - kIntervalsKept - 1 : 0;
         i + 1 < times.size(); ++i)
        add_interval(std::chrono::round<std::chrono::seconds>(times[i + 1] - times[i]));
    if (!times.empty()) history_last_ = times.back();
}

void StaleAlarm::watch(SteadyTime since) { watching_since_ = since; }

void StaleAlarm::stop() {
    watching_since_.reset();
    on_ = false;
    cause_ = {};
}

std::optional<std::chrono::seconds> StaleAlarm::reading(SteadyTime at, Moment wall) {
    std::optional<std::chrono::seconds> gap;
    // Taken before last_reading_ moves to `at`, or the gap would come out as zero.
    if (on_) gap = silence(at);
    if (last_reading_)
        add_interval(std::chrono::round<std::chrono::seconds>(at - *last_reading_));
    else if (history_last_)
        add_interval(std::chrono::round<std::chrono::seconds>(wall - *history_last_));
    history_last_.reset();
    last_reading_ = at;
    on_ = false;
    cause_ = {};
    return gap;
}

bool StaleAlarm::check(SteadyTime now) {
    if (on_ || !watching_since_) return false;
    const std::chrono::seconds limit_now = limit();
    // A silence exactly equal to the limit does not start the alarm yet.
    if (limit_now.count() <= 0 || silence(now) <= limit_now) return false;
    on_ = true;
    cause_ = {};
    return true;
}

bool StaleAlarm::new_cause(const StatusText& failure) {
    if (failure == cause_) return false;
    cause_ = failure;
    return true;
}

std::chrono::seconds StaleAlarm::limit() const { return given_ ? *given_ : adaptive_stale_limit(intervals_); }

std::chrono::seconds StaleAlarm::trend_gap() const {
    // The 30 min fallback is not used here: with no given limit, fewer than three intervals yield
    // zero.
    return given_ || intervals_.size() >= 3 ? limit() : std::chrono::seconds{0};
}

std::chrono::seconds StaleAlarm::silence(SteadyTime now) const {
    SteadyTime from = watching_since_.value_or(now);
    // A reading from before the latest Run is passed over, so time spent stopped is not silence.
    if (last_reading_ && *last_reading_ > from) from = *last_reading_;
    return std::chrono::round<std::chrono::seconds>(now - from);
}

std::optional<std::chrono::seconds> StaleAlarm::every() const { return median_interval(intervals_); }

}  // namespace tovu
