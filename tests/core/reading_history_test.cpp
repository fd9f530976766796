/*
 * Checks a bounded store of timed readings from storage up to text: which readings it keeps, how a
 * single value is looked up, how one index is summed up, and how that summary is worded. The tests
 * build their readings as offsets from one fixed instant, so expected times are small counts of
 * seconds and do not depend on the day the tests run. The count inside a reading decides which of
 * its four values exist, and the lookup, summary and wording tests all lean on that rule.
 */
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

// The count is given apart from the values, so a test can place a number beyond it and prove that
// it is ignored. Values left out of the braces are zero.
Reading reading(std::chrono::seconds after_t0, std::int16_t count, std::array<float, 4> values) {
    return {kT0 + after_t0, {count, 1234567890, values}};
}

// Walks the history by index, so a comparison with its result checks order as well as content:
// index 0 has to be the oldest reading.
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
    // Ten readings pass through four places, so numbers 6 to 9 remain: 6 * 60 = 360 up to 540
    // seconds, a span of 180.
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
    // A negative count has to act like zero. Taken as an unsigned number it would be huge, and the
    // 7 would show.
    history.add(reading(180s, -1, {7}));  // a count Meas.dat could hold but no pass writes
    const std::vector<std::vector<std::optional<float>>> expected = {
        {1, 2, 3, 4},
        {5, 6, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(history.value(i, k), expected[i][k]) << i << ", " << k;
    // One past the last of the four values: the answer is a gap even though this reading's count
    // is 4.
    EXPECT_EQ(history.value(0, 4), std::nullopt);
}

TEST(ReadingHistory, SummaryFindsMinMaxAndLatest) {
    struct Point {
        float value;
        std::int64_t at;  // seconds past kT0
    };
    // Among equal values the later reading wins: 1 stands at 60 and 180 seconds, and the minimum
    // is expected at 180. With capacity 3, the early 100 and -100 are gone, so extremes must come
    // from the readings still held, not from running records.
    const struct {
        const char* name;
        std::size_t capacity;
        std::vector<Reading> readings;
        std::size_t index;
        // Set together or all left empty: the loop tests only min before it dereferences all
        // three.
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
        {"not-a-number and infinite values are skipped",
         8,
         {reading(0s, 1, {std::numeric_limits<float>::quiet_NaN()}), reading(60s, 1, {4}),
          reading(120s, 1, {std::numeric_limits<float>::infinity()}), reading(180s, 1, {-2}),
          reading(240s, 1, {-std::numeric_limits<float>::infinity()})},
         0,
         {{-2, 180}},
         {{4, 60}},
         {{-2, 180}},
         2},
        {"no reading holds the value", 8, {reading(0s, 1, {1}), reading(60s, 0, {})}, 1, {}, {}, {}, 0},
        {"nothing yet", 8, {}, 0, {}, {}, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReadingHistory history(row.capacity);
        for (const Reading& r : row.readings) history.add(r);
        const auto summary = history.summary(row.index);
        // Fatal on a mismatch, because the checks below dereference both the summary and the row's
        // expected points.
        ASSERT_EQ(summary.has_value(), row.min.has_value());
        if (!summary) continue;
        const auto check = [](const ValuePoint& got, const Point& want, const char* what) {
            EXPECT_EQ(got.value, want.value) << what;
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(got.time - kT0).count(), want.at) << what;
        };
        check(summary->min, *row.min, "min");
        check(summary->max, *row.max, "max");
        check(summary->latest, *row.latest, "latest");
        // Counts the finite values held at this index, not the readings: the not-a-number row adds
        // five readings and expects 2.
        EXPECT_EQ(summary->points, row.points);
    }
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
    // The index counts from 0 but the name from 1, so index 0 reads Meas1.
    EXPECT_EQ(describe(history, 0, "."), "Meas1: no readings yet");

    history.add(reading(-24h, 2, {1234.5f, 7}));  // the day before: shown with its date
    history.add(reading(125s, 4, {-2.5f, 0.1f, 1e-4f, 3}));
    history.add(reading(3 * 3600s + 7s, 4, {0.25f, 0.1f, 2.0005f, 3}));
    // The readings of 15 March show a bare time whatever day the test runs, so the choice to print
    // a date cannot hang on the current day.
    EXPECT_EQ(describe(history, 0, "."),
              "Meas1: 3 readings\n"
              "min -002.500 at 14:02:05\n"
              "max 1234.500 at 2026-03-14 14:00:00\n"
              "latest 000.250 at 17:00:07");
    // The first reading holds only two values, which leaves two for index 2. The separator changes
    // the numbers alone, and 0.0001 rounds to 000,000.
    EXPECT_EQ(describe(history, 2, ","),
              "Meas3: 2 readings\n"
              "min 000,000 at 14:02:05\n"
              "max 002,001 at 17:00:07\n"
              "latest 002,001 at 17:00:07");
    // The newest reading has no second value, so Meas2 keeps its 3 readings and its latest stays
    // at 17:00:07. Its minimum 0.1 occurs twice, and the later time is named.
    history.add(reading(4h, 1, {1}));
    EXPECT_EQ(describe(history, 1, "."),
              "Meas2: 3 readings\n"
              "min 000.100 at 17:00:07\n"
              "max 007.000 at 2026-03-14 14:00:00\n"
              "latest 000.100 at 17:00:07");
    ReadingHistory one;
    // Rounds to zero at three decimals, and the text must then drop the minus sign. A single
    // reading also takes the singular word.
    one.add(reading(0s, 1, {-0.0004f}));
    EXPECT_EQ(describe(one, 0, "."),
              "Meas1: 1 reading\nmin 000.000 at 14:00:00\nmax 000.000 at 14:00:00\nlatest 000.000 at 14:00:00");
}

}  // namespace
}  // namespace tovu
