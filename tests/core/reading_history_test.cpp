#include "reading_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scoped_time_zone.h"
#include "zone_rules.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
#ifndef _WIN32
using testing::ScopedTimeZone;
#endif

// 2026-03-15 14:00:00 UTC.
const ReadingTime kT0 = std::chrono::system_clock::from_time_t(1'773'583'200);

Reading reading(std::chrono::seconds after_t0, std::int16_t count, std::array<float, 4> values) {
    return {kT0 + after_t0, {count, 1234567890, values}};
}

std::vector<std::int64_t> seconds_of(const ReadingHistory& history) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < history.size(); ++i)
        out.push_back(std::chrono::duration_cast<std::chrono::seconds>(history[i].time - kT0).count());
    return out;
}

TEST(ReadingHistory, KeepsTheNewestReadingsOldestFirst) {
    ReadingHistory history(4);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.capacity(), 4u);
    EXPECT_EQ(history.span(), 0s);
    for (int i = 0; i < 3; ++i) history.add(reading(i * 60s, 1, {float(i)}));
    EXPECT_EQ(seconds_of(history), (std::vector<std::int64_t>{0, 60, 120}));
    for (int i = 3; i < 10; ++i) history.add(reading(i * 60s, 1, {float(i)}));
    EXPECT_EQ(history.size(), 4u);
    EXPECT_EQ(seconds_of(history), (std::vector<std::int64_t>{360, 420, 480, 540}));
    EXPECT_EQ(history.value(0, 0), 6.0f);
    EXPECT_EQ(history.value(3, 0), 9.0f);
    EXPECT_EQ(history.span(), 180s);
    EXPECT_EQ(ReadingHistory().capacity(), kTrendReadings);
    EXPECT_GE(kTrendReadings, 240u);
}

TEST(ReadingHistory, ValuesLeftOutByTheCountAreGaps) {
    ReadingHistory history;
    history.add(reading(0s, 4, {1, 2, 3, 4}));
    history.add(reading(60s, 2, {5, 6, 99, 99}));  // values past the count are never shown
    history.add(reading(120s, 0, {}));
    history.add(reading(180s, -1, {7}));  // a count Meas.dat could hold but no pass writes
    const std::vector<std::vector<std::optional<float>>> expected = {
        {1, 2, 3, 4},
        {5, 6, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(history.value(i, k), expected[i][k]) << i << ", " << k;
    EXPECT_EQ(history.value(0, 4), std::nullopt);
}

TEST(ReadingHistory, SummaryFindsMinMaxAndLatest) {
    struct Point {
        float value;
        std::int64_t at;  // seconds past kT0
    };
    const struct {
        const char* name;
        std::size_t capacity;
        std::vector<Reading> readings;
        std::size_t index;
        std::optional<Point> min, max, latest;
        std::size_t points;
    } rows[] = {
        {"one reading is min, max and latest",
         8,
         {reading(0s, 1, {2.5f})},
         0,
         {{2.5f, 0}},
         {{2.5f, 0}},
         {{2.5f, 0}},
         1},
        {"rising and falling",
         8,
         {reading(0s, 1, {3}), reading(60s, 1, {-7}), reading(120s, 1, {12}), reading(180s, 1, {4})},
         0,
         {{-7, 60}},
         {{12, 120}},
         {{4, 180}},
         4},
        {"equal values name the latest",
         8,
         {reading(0s, 1, {5}), reading(60s, 1, {1}), reading(120s, 1, {5}), reading(180s, 1, {1}),
          reading(240s, 1, {3})},
         0,
         {{1, 180}},
         {{5, 120}},
         {{3, 240}},
         5},
        {"left-out values are skipped, latest is the last reading holding it",
         8,
         {reading(0s, 3, {0, 0, 8}), reading(60s, 3, {0, 0, 2}), reading(120s, 1, {0, 0, -100}), reading(180s, 2, {})},
         2,
         {{2, 60}},
         {{8, 0}},
         {{2, 60}},
         2},
        {"dropped readings no longer count",
         3,
         {reading(0s, 1, {100}), reading(60s, 1, {-100}), reading(120s, 1, {1}), reading(180s, 1, {2}),
          reading(240s, 1, {3})},
         0,
         {{1, 120}},
         {{3, 240}},
         {{3, 240}},
         3},
        {"no reading holds the value", 8, {reading(0s, 1, {1}), reading(60s, 0, {})}, 1, {}, {}, {}, 0},
        {"nothing yet", 8, {}, 0, {}, {}, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReadingHistory history(row.capacity);
        for (const Reading& r : row.readings) history.add(r);
        const auto summary = history.summary(row.index);
        ASSERT_EQ(summary.has_value(), row.min.has_value());
        if (!summary) continue;
        const auto check = [](const ValuePoint& got, const Point& want, const char* what) {
            EXPECT_EQ(got.value, want.value) << what;
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(got.time - kT0).count(), want.at) << what;
        };
        check(summary->min, *row.min, "min");
        check(summary->max, *row.max, "max");
        check(summary->latest, *row.latest, "latest");
        EXPECT_EQ(summary->points, row.points);
    }
}

// The summary as a scan of every reading kept would find it: what the summaries kept as readings
// come and go must equal after every reading.
std::optional<ValueSummary> summary_from_scratch(const ReadingHistory& history, std::size_t index) {
    std::optional<ValueSummary> out;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const auto v = history.value(i, index);
        if (!v) continue;
        const ValuePoint point{*v, history[i].time};
        if (!out) {
            out = ValueSummary{point, point, point, 0};
        } else {
            if (*v <= out->min.value) out->min = point;
            if (*v >= out->max.value) out->max = point;
            out->latest = point;
        }
        ++out->points;
    }
    return out;
}

std::string shown(const std::optional<ValueSummary>& summary, ReadingTime t0) {
    if (!summary) return "none";
    const auto at = [t0](const ValuePoint& p) {
        return std::to_string(p.value) + "@" +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(p.time - t0).count());
    };
    return "min " + at(summary->min) + " max " + at(summary->max) + " latest " + at(summary->latest) + " points " +
           std::to_string(summary->points);
}

TEST(ReadingHistory, SummariesKeptAsReadingsComeAndGoEqualAScan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value of a reading is its step's value, or left out (a count below it) where the step
    // says so; every reading is a minute after the one before unless a gap says otherwise.
    const auto sequence = [](std::initializer_list<float> values, std::int16_t count = 4) {
        std::vector<Reading> out;
        std::int64_t t = 0;
        for (const float v : values) {
            out.push_back(reading(std::chrono::seconds(t), count, {v, -v, v * 2, 1}));
            t += 60;
        }
        return out;
    };
    // A pseudo-random walk with plateaus, left-out values and gaps, long enough to wrap many times.
    std::vector<Reading> walk;
    std::uint32_t seed = 12345;
    std::int64_t t = 0;
    float level = 0;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 16;
        if (r % 5 != 0) level += static_cast<float>(static_cast<int>(r % 7) - 3);  // a fifth repeat the last
        t += r % 11 == 0 ? 7200 : 60;                                              // now and then a gap
        walk.push_back(reading(std::chrono::seconds(t), static_cast<std::int16_t>(r % 13 == 0 ? 0 : 1 + r % 4),
                               {level, -level, r % 17 == 0 ? nan : level / 2, static_cast<float>(r % 3)}));
    }
    std::vector<Reading> gaps = sequence({5, 6, 7, 8});
    gaps[2].time += 3h;  // far apart: the strip breaks its line there, the summaries do not care
    gaps[3].time += 3h;
    const struct {
        const char* name;
        std::size_t capacity;
        std::vector<Reading> readings;
    } rows[] = {
        {"rising", 4, sequence({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"falling", 4, sequence({9, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"the maximum leaves the window", 3, sequence({10, 1, 2, 3, 2, 1})},
        {"the minimum leaves the window", 3, sequence({-10, 1, 2, 3, 2, 1})},
        {"equal extremes, the latest named, then leaving", 3, sequence({5, 1, 5, 1, 5, 3, 3, 3, 3})},
        {"a value left out, then back",
         3,
         {reading(0s, 2, {1, 1}), reading(60s, 1, {2}), reading(120s, 1, {3}), reading(180s, 1, {4}),
          reading(240s, 2, {5, 9}), reading(300s, 2, {0, 8})}},
        {"count 0 readings only", 3, sequence({1, 2, 3, 4}, 0)},
        {"not-a-number and infinite values are gaps", 3, sequence({nan, 1, inf, -inf, 2, nan, nan, nan})},
        {"readings far apart", 3, gaps},
        {"capacity 1", 1, sequence({3, 1, 2, 2})},
        {"a long walk, a small window", 5, walk},
        {"a long walk, the strip's window", kTrendReadings, walk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReadingHistory history(row.capacity);
        for (std::size_t n = 0; n < row.readings.size(); ++n) {
            history.add(row.readings[n]);
            for (std::size_t index = 0; index < kMaxValues; ++index)
                ASSERT_EQ(shown(history.summary(index), kT0), shown(summary_from_scratch(history, index), kT0))
                    << "after reading " << n << ", value " << index;
        }
    }
}

TEST(ReadingHistory, SpanTexts) {
    const struct {
        std::chrono::seconds span;
        const char* text;
    } rows[] = {
        {0s, "0 min"},
        {59s, "0 min"},
        {60s, "1 min"},
        {3599s, "59 min"},
        {3600s, "1 h 00"},
        {3h + 58min + 59s, "3 h 58"},
        {23h + 59min + 59s, "23 h 59"},
        {24h, "1 d 00 h"},
        {50h + 30min, "2 d 02 h"},
        {239h + 59min, "9 d 23 h"},
        {240h, "10 d"},
        {24h * 999 + 23h, "999 d"},
        {-5s, "0 min"},
    };
    for (const auto& row : rows) EXPECT_EQ(format_span(row.span), row.text) << row.span.count() << " s";
}

TEST(ReadingHistory, ToolTipNamesMinMaxAndLatestWithTheirTimes) {
    // In UTC given as rules; on POSIX systems also the system's zone set to UTC must read the same.
    const auto describe = [](const ReadingHistory& history, std::size_t index, std::string_view separator) {
        const std::string text = describe_value(history, index, separator, testing::local_time_in(testing::kUtc));
#ifndef _WIN32
        const ScopedTimeZone utc("UTC0");
        EXPECT_EQ(describe_value(history, index, separator), text);
#endif
        return text;
    };
    ReadingHistory history;
    EXPECT_EQ(describe(history, 0, "."), "Meas1: no readings yet");

    history.add(reading(-24h, 2, {1234.5f, 7}));  // the day before: shown with its date
    history.add(reading(125s, 4, {-2.5f, 0.1f, 1e-4f, 3}));
    history.add(reading(3 * 3600s + 7s, 4, {0.25f, 0.1f, 2.0005f, 3}));
    EXPECT_EQ(describe(history, 0, "."),
              "Meas1: 3 readings\n"
              "min -002.500 at 14:02:05\n"
              "max 1234.500 at 2026-03-14 14:00:00\n"
              "latest 000.250 at 17:00:07");
    EXPECT_EQ(describe(history, 2, ","),
              "Meas3: 2 readings\n"
              "min 000,000 at 14:02:05\n"
              "max 002,001 at 17:00:07\n"
              "latest 002,001 at 17:00:07");
    history.add(reading(4h, 1, {1}));
    EXPECT_EQ(describe(history, 1, "."),
              "Meas2: 3 readings\n"
              "min 000.100 at 17:00:07\n"
              "max 007.000 at 2026-03-14 14:00:00\n"
              "latest 000.100 at 17:00:07");
    ReadingHistory one;
    one.add(reading(0s, 1, {-0.0004f}));
    EXPECT_EQ(describe(one, 0, "."),
              "Meas1: 1 reading\nmin 000.000 at 14:00:00\nmax 000.000 at 14:00:00\nlatest 000.000 at 14:00:00");
}

}  // namespace
}  // namespace tovu
