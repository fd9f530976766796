// The stale alarm on its own: its adaptive limit, and its steps on the steady clock and this PC's.
#include "stale_alarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;

// The adaptive limit: 30 min until three intervals are known, then three times their median, at
// least 5 min.
TEST(StaleLimit, FollowsTheIntervalsBetweenReadings) {
    // The median carries the rule: in the row with one long gap the five values have a mean of 720
    // s, which would give 36 min, but their median is 120 s, so the limit is 360 s. With an even
    // count the middle two are averaged, (200 + 300) / 2 = 250 s, and tripled to 750 s.
    const struct {
        const char* name;
        std::vector<std::chrono::seconds> intervals;
        std::chrono::seconds limit;
    } rows[] = {
        {"no interval", {}, 30min},
        {"two intervals", {60s, 60s}, 30min},
        {"three intervals of a minute: at least 5 min", {60s, 60s, 60s}, 5min},
        {"three intervals of 10 min", {600s, 600s, 600s}, 30min},
        {"many, the median holds against one long gap", {120s, 120s, 120s, 120s, 3120s}, 6min},
        {"an even count takes the middle two", {100s, 200s, 300s, 400s}, 750s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(adaptive_stale_limit(row.intervals), row.limit);
    }
}

// The alarm on its own: steps of the steady clock and of this PC's clock, readings and failures.
TEST(StaleAlarmRule, StartsEndsAndMeasuresOnTheSteadyClock) {
    // The two clocks have separate starting points, so a row can move one without the other and no
    // test has to wait for real time.
    const SteadyTime t0{};
    const Moment w0{1'780'000'000s};
    const StatusText missing = StatusText::of("Meas.txt not found: ", "/in/Meas.txt");
    const struct {
        const char* name;
        // Unset leaves the limit adaptive, 0 s switches the alarm off, and another value is the
        // limit as it stands.
        std::optional<std::chrono::seconds> given;
        std::vector<std::chrono::seconds> history;  // the history's readings, as offsets before w0
        // Runs after the alarm was seeded and is watching from t0; the fields below are what must
        // hold once it returns.
        std::function<void(StaleAlarm&)> steps;
        bool on;
        std::chrono::seconds limit;
        // Unset means that the row does not compare it, not that the alarm must have none.
        std::optional<std::chrono::seconds> every;
    } rows[] = {
        {"silence past the given limit starts it",
         10s,
         {},
         [&](StaleAlarm& a) { EXPECT_TRUE(a.check(t0 + 11s)); },
         true,
         10s,
         std::nullopt},
        {"silence up to the limit does not",
         10s,
         {},
         [&](StaleAlarm& a) { EXPECT_FALSE(a.check(t0 + 10s)); },
         false,
         10s,
         std::nullopt},
        {"off never starts", 0s, {}, [&](StaleAlarm& a) { EXPECT_FALSE(a.check(t0 + 24h)); }, false, 0s, std::nullopt},
        {"the history's intervals give the limit at once",
         std::nullopt,
         {180s, 120s, 60s, 0s},
         [&](StaleAlarm& a) { EXPECT_TRUE(a.check(t0 + 5min + 1s)); },
         true,
         5min,
         60s},
        {"a reading ends it and says how long the gap was",
         10s,
         {},
         [&](StaleAlarm& a) {
             EXPECT_TRUE(a.check(t0 + 30s));
             // The gap runs from t0, where watching began, not from the check at 30 s that raised
             // the alarm. The next check comes 8 s after this reading, within the 10 s limit.
             EXPECT_EQ(a.reading(t0 + 42s, w0 + 42s), std::optional(42s));
             EXPECT_FALSE(a.check(t0 + 50s));
         },
         false,
         10s,
         std::nullopt},
        {"the first interval spans the history's last reading and this run's first, on this PC's clock",
         std::nullopt,
         {120s, 60s},
         [&](StaleAlarm& a) {
             EXPECT_EQ(a.reading(t0 + 1s, w0 + 1s), std::nullopt);  // no alarm to end
             // The history gives one interval of 60 s, and its last reading at w0 - 60 s to this
             // one at w0 + 1 s gives 61 s. The middle, 60.5 s, comes out as 60 s. Two intervals
             // are still too few for the limit, so it stays at 30 min.
             EXPECT_EQ(a.every(), std::optional(60s));              // 60 s, 61 s: the middle of two
         },
         false,
         30min,
         std::nullopt},
        {"a step of this PC's clock makes no interval and no silence",
         std::nullopt,
         {},
         [&](StaleAlarm& a) {
             // Four readings make three intervals. This PC's clock jumps 2 h at the fourth while
             // the steady clock moves on by 60 s, so the limit is 3 * 60 s, raised to 5 min, and
             // the check after it sees 2 s of silence.
             for (int i = 1; i <= 4; ++i) a.reading(t0 + i * 60s, w0 + i * 60s + (i == 4 ? 2h : 0h));
             EXPECT_FALSE(a.check(t0 + 4min + 2s));
         },
         false,
         5min,
         60s},
        {"the failure under way is the cause; another one is new",
         10s,
         {},
         [&](StaleAlarm& a) {
             EXPECT_TRUE(a.check(t0 + 11s));
             // The alarm starts without a cause; new_cause() fills it in and returns true only
             // when the failure differs from the one it holds.
             EXPECT_TRUE(a.cause().empty());
             EXPECT_TRUE(a.new_cause(missing));  // the failure under way when it started
             EXPECT_EQ(a.cause(), missing);
             EXPECT_FALSE(a.new_cause(missing));
             EXPECT_TRUE(a.new_cause(StatusText::of("Cannot read Meas.txt")));
         },
         true,
         10s,
         std::nullopt},
        {"Stop ends it and it stays off until Run",
         10s,
         {},
         [&](StaleAlarm& a) {
             EXPECT_TRUE(a.check(t0 + 11s));
             a.new_cause(missing);
             a.stop();
             // An hour is far past the 10 s limit, so only the stop keeps this false. The cause is
             // cleared too, while the limit stays as given.
             EXPECT_FALSE(a.check(t0 + 1h));
             EXPECT_TRUE(a.cause().empty());
         },
         false,
         10s,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StaleAlarm alarm(row.given);
        std::vector<Moment> history;
        // Rows list the offsets from largest to smallest, which puts the oldest reading first.
        for (const auto before : row.history) history.push_back(w0 - before);
        alarm.seed(history);
        // Silence counts from here until a reading comes, which is why a row without readings can
        // start the alarm at t0 + 11 s.
        alarm.watch(t0);
        row.steps(alarm);
        EXPECT_EQ(alarm.on(), row.on);
        EXPECT_EQ(alarm.limit(), row.limit);
        if (row.every) {
            EXPECT_EQ(alarm.every(), row.every);
        }
    }
}

}  // namespace
}  // namespace tovu
