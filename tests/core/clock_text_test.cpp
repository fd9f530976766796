/*
 * Checks the texts made from clock times and durations against fixed expected strings, starting
 * from one known UTC moment, so the results don't depend on when the tests run. Broken-down local
 * times come either from zone rules passed in or from the system's zone, and the two routes are
 * compared with each other or with the same literal. ISO 8601 texts are also parsed back to a
 * moment. Tests that change TZ alter state of the whole process, so they must put it back before
 * the next test runs.
 */
#include "clock_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform.h"
#include "scoped_time_zone.h"
#include "zone_rules.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
#ifndef _WIN32
using testing::ScopedTimeZone;
#endif

// 2026-03-15 14:39:07.5 UTC
const auto kMoment = std::chrono::system_clock::from_time_t(1'773'585'547) + std::chrono::milliseconds(500);

#ifdef _WIN32
TEST(ClockText, SystemClockInLocalTime) {
    // The zone Windows reports, given as rules: the clock must read the same.
    const auto zone = testing::system_zone();
    // Must be an ASSERT: the optional is dereferenced below, which is undefined when it is empty.
    ASSERT_TRUE(zone.has_value());
    const std::tm tm = local_tm(kMoment);
    const std::tm expected = local_tm(kMoment, testing::local_time_in(*zone));
    EXPECT_EQ(format_clock(tm), format_clock(expected));
    EXPECT_EQ(format_start_time(tm, "Mar"), format_start_time(expected, "Mar"));
}
#else
TEST(ClockText, SystemClockInLocalTime) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the string getenv returned. Afterwards `old`
    // serves just to tell whether TZ was set.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the new TZ; a local-time conversion need not reread the variable
    // by itself.
    tzset();
    const std::tm tm = local_tm(kMoment);
    // EXPECT rather than ASSERT, so that a mismatch doesn't return before TZ is restored below.
    EXPECT_EQ(format_clock(tm), "14:39:07");
    EXPECT_EQ(format_start_time(tm, "Mar"), "14:39 Mar15");
    // A TZ that was unset is removed again, not set to an empty string, which is a different
    // setting.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

TEST(ClockText, InAGivenZone) {
    // Central European summer time is UTC+2 from the last Sunday of March.
    const platform::LocalTime central_european = testing::local_time_in(testing::kCentralEuropean);
    // In 2026 the last Sunday of March is the 29th, so 15 March is still UTC+1 and 14:39 reads
    // 15:39. Thirty days later, on 14 April, UTC+2 gives 16:39.
    const std::tm winter = local_tm(kMoment, central_european);
    EXPECT_EQ(format_clock(winter), "15:39:07");
    const std::tm summer = local_tm(kMoment + std::chrono::days{30}, central_european);
    EXPECT_EQ(format_start_time(summer, "Apr"), "16:39 Apr14");
}

TEST(ClockText, TextFormsAreZeroFilled) {
    std::tm tm{};
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 5;
    tm.tm_mday = 7;
    EXPECT_EQ(format_clock(tm), "03:04:05");
    EXPECT_EQ(format_start_time(tm, "Jan"), "03:04 Jan07");
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_mday = 31;
    // The month text is the argument as given: tm_mon is still 0 here, yet "Dez" comes out.
    EXPECT_EQ(format_start_time(tm, "Dez"), "23:59 Dez31");
    // tm_year counts from 1900 and tm_mon from 0, so 26 and 0 give 1926-01; the day 31 is left
    // from above.
    tm.tm_year = 26;
    tm.tm_mon = 0;
    EXPECT_EQ(format_date(tm), "1926-01-31");
}

// 2026-03-15 14:39:07 UTC.
const auto kT0 = std::chrono::system_clock::from_time_t(1'773'585'547);

TEST(ClockText, Iso8601LocalDateTimeWithItsOffsetReadsBackAsTheSameMoment) {
    // Each zone as rules given to the conversion and, on POSIX systems, as the system's zone (TZ).
    using testing::kCentralEuropean;
    using testing::kUtc;
    // Offsets are minutes east of UTC, standard then summer: -210 is -03:30 and -150 is -02:30.
    // POSIX TZ strings have the opposite sign, hence NST3:30 for the same zone.
    constexpr testing::ZoneRules kNewfoundland{-210, -150, {3, 2, 0, 2}, {11, 1, 0, 2}};
    const struct {
        const char* tz;
        const testing::ZoneRules& zone;
        std::chrono::system_clock::time_point time;
        const char* text;
    } rows[] = {
        {"UTC0", kUtc, kT0, "2026-03-15T14:39:07+00:00"},
        {"UTC0", kUtc, kT0 + 999ms, "2026-03-15T14:39:07+00:00"},  // whole seconds
        {"CET-1CEST,M3.5.0,M10.5.0/3", kCentralEuropean, kT0, "2026-03-15T15:39:07+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kCentralEuropean, kT0 + 24h * 120, "2026-07-13T16:39:07+02:00"},
        {"NST3:30NDT,M3.2.0,M11.1.0", kNewfoundland, kT0 - 24h * 30, "2026-02-13T11:09:07-03:30"},
        {"NST3:30NDT,M3.2.0,M11.1.0", kNewfoundland, kT0 + 24h * 120, "2026-07-13T12:09:07-02:30"},
        {"UTC0", kUtc, std::chrono::system_clock::from_time_t(0), "1970-01-01T00:00:00+00:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_iso8601(row.time, testing::local_time_in(row.zone)), row.text);
#ifndef _WIN32
        const ScopedTimeZone zone(row.tz);
        EXPECT_EQ(format_iso8601(row.time), row.text);
#endif
        // The text carries no fraction, so the row at kT0 + 999ms reads back as kT0; the expected
        // time is floored to match.
        EXPECT_EQ(parse_iso8601(row.text), std::chrono::floor<std::chrono::seconds>(row.time));
    }
}

// The offset is subtracted to reach UTC: 15:39:07+0100 and 13:09:07-01:30 are both 14:39:07Z.
TEST(ClockText, Iso8601ReadsOtherFormsOfTheOffsetAndRejectsWhatIsNoDateTime) {
    const struct {
        const char* text;
        std::optional<std::chrono::system_clock::time_point> time;
    } rows[] = {
        {"2026-03-15T14:39:07Z", kT0},
        {"2026-03-15T15:39:07+0100", kT0},
        {"2026-03-15 13:09:07-01:30", kT0},
        {"2026-03-15T14:39:07.25Z", kT0 + 250ms},
        {"2026-03-15T14:39:07", std::nullopt},  // no offset: which moment is unknown
        {"2026-03-15T14:39:07+01", std::nullopt},
        {"2026-02-30T14:39:07Z", std::nullopt},
        {"2026-13-01T14:39:07Z", std::nullopt},
        {"2026-03-15T24:00:00Z", std::nullopt},
        {"2026-03-15T14:39:07Z ", std::nullopt},
        {"2026-03-15T14:39:07.Z", std::nullopt},
        {"2026-3-15T14:39:07Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(parse_iso8601(row.text), row.time) << '"' << row.text << '"';
}

// Two units at most. 11130 s is 3 h 5 min 30 s and rounds up to 6 min; 86370 s is 23 h 59 min 30
// s, where the carry runs through the hours to 1 d.
TEST(ClockText, Durations) {
    const struct {
        std::chrono::seconds length;
        const char* text;
    } durations[] = {
        {0s, "0 s"},
        {42s, "42 s"},
        {60s, "1 min"},
        {602s, "10 min 2 s"},
        {3600s, "1 h"},
        {11100s, "3 h 5 min"},
        {86400s, "1 d"},
        {187200s, "2 d 4 h"},
        {-5s, "0 s"},
        // The smaller unit rounded to the nearest, carried into the larger.
        {3599s, "59 min 59 s"},
        {11129s, "3 h 5 min"},
        {11130s, "3 h 6 min"},
        {86369s, "23 h 59 min"},
        {86370s, "1 d"},
        {189000s, "2 d 5 h"},
        {188999s, "2 d 4 h"},
    };
    for (const auto& row : durations) EXPECT_EQ(format_duration(row.length), row.text) << row.length.count();
}

// What a settle wait under way says: whole seconds, rounded up, never 0 s.
TEST(ClockText, SettleWaits) {
    EXPECT_EQ(settle_text(1500ms), "Waiting 2 s for Meas.txt to settle");
    EXPECT_EQ(settle_text(1ms), "Waiting 1 s for Meas.txt to settle");
    EXPECT_EQ(settle_text(0ms), "Waiting 1 s for Meas.txt to settle");  // under way: never 0 s
    EXPECT_EQ(settle_text(600000ms), "Waiting 10 min for Meas.txt to settle");
}

// Unlike the durations above, spans are cut down, not rounded: 23 h 59 min 59 s stays "23 h".
// Hours appear beside days just below ten days, so 239 h 59 min is "9 d 23 h".
TEST(ClockText, SpanTexts) {
    const struct {
        std::chrono::seconds span;
        const char* text;
    } rows[] = {
        {0s, "0 s"},
        {59s, "59 s"},
        {60s, "1 min"},
        {61s, "1 min"},  // whole minutes from a minute on
        {3599s, "59 min"},
        {3600s, "1 h"},
        {3h + 58min + 59s, "3 h"},  // whole hours from an hour on
        {23h + 59min + 59s, "23 h"},
        {24h, "1 d"},
        {50h + 30min, "2 d 2 h"},
        {239h + 59min, "9 d 23 h"},
        {240h, "10 d"},  // whole days from ten days on
        {24h * 999 + 23h, "999 d"},
        {-5s, "0 s"},
    };
    for (const auto& row : rows) EXPECT_EQ(format_span(row.span), row.text) << row.span.count() << " s";
}

}  // namespace
}  // namespace tovu
