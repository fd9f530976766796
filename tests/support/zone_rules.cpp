/*
 * Computes a zone's clock time from plain offsets and yearly switch rules, with integer calendar
 * arithmetic that leaves the process's own time zone alone. zone_local_time finds the year in the
 * zone, turns both switches into UTC seconds, picks the offset and breaks the shifted time down.
 * local_time_in wraps this as a function, and on Windows system_zone fills the same rules from the
 * system's settings.
 */
#include "zone_rules.h"

#include <cstdint>

#include "windows_api.h"

namespace tovu::testing {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Years count from March, so the leap day comes last and one formula gives the month lengths.
    // 1970-01-01 is day 306 of year 1969 in era 4: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

// Rounds down, not toward zero: second -1 belongs to day -1, at 23:59:59.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Seconds since 1970 as broken-down time, as if they were UTC.
std::tm broken_down(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t of_day = seconds - days * kSecondsPerDay;
    // The civil date of `days` (the inverse of days_from_civil).
    const std::int64_t z = days + 719'468;
    const std::int64_t era = floor_div(z, 146'097);
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);

    std::tm out{};
    out.tm_year = static_cast<int>(y - 1900);
    out.tm_mon = m - 1;
    out.tm_mday = d;
    out.tm_hour = static_cast<int>(of_day / 3600);
    out.tm_min = static_cast<int>(of_day / 60 % 60);
    out.tm_sec = static_cast<int>(of_day % 60);
    out.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    out.tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
    return out;
}

// The moment of a switch in `year`, in seconds of local clock time since 1970 (as if the local
// clock were UTC).
std::int64_t switch_local_seconds(std::int64_t year, const ZoneRules::Switch& s) {
    const std::int64_t first = days_from_civil(year, s.month, 1);
    const std::int64_t next_month =
        s.month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, s.month + 1, 1);
    const int first_weekday = static_cast<int>(((first % 7) + 7 + 4) % 7);
    // Week 5 can overshoot the month, so the loop below steps back by weeks. October 2026 starts
    // on a Thursday: (0 - 4 + 7) % 7 + 28 = 31 is past its end, and 24 gives Sunday the 25th.
    std::int64_t day = (s.weekday - first_weekday + 7) % 7 + 7 * (s.week - 1);
    while (first + day >= next_month) day -= 7;
    return (first + day) * kSecondsPerDay + s.hour * 3600;
}

}  // namespace

std::tm zone_local_time(std::time_t t, const ZoneRules& zone) {
    const std::int64_t utc = static_cast<std::int64_t>(t);
    const std::int64_t standard = zone.standard_minutes_east * 60;
    const std::int64_t daylight = zone.daylight_minutes_east * 60;
    bool in_daylight = false;
    if (zone.daylight_starts.month != 0) {
        const std::int64_t year = broken_down(utc + standard).tm_year + 1900;
        // A switch is given in the time shown just before it, so the start loses the standard
        // offset and the end the daylight one. For kCentralEuropean both fall at 01:00 UTC.
        const std::int64_t starts = switch_local_seconds(year, zone.daylight_starts) - standard;
        const std::int64_t ends = switch_local_seconds(year, zone.daylight_ends) - daylight;
        // When the start comes later in the year than the end, as in the southern hemisphere,
        // daylight time is everything outside the span from end to start.
        in_daylight = starts < ends ? (utc >= starts && utc < ends) : !(utc >= ends && utc < starts);
    }
    std::tm out = broken_down(utc + (in_daylight ? daylight : standard));
    out.tm_isdst = in_daylight ? 1 : 0;
    return out;
}

platform::LocalTime local_time_in(const ZoneRules& zone) {
    return [zone](std::time_t t) { return zone_local_time(t, zone); };
}

#ifdef _WIN32
std::optional<ZoneRules> system_zone() {
    TIME_ZONE_INFORMATION info{};
    if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return std::nullopt;
    const auto at = [](const SYSTEMTIME& t) { return ZoneRules::Switch{t.wMonth, t.wDay, t.wDayOfWeek, t.wHour}; };
    ZoneRules zone;
    // Windows counts the minutes from local time to UTC, so the sign is turned: Bias -60 with
    // DaylightBias -60 gives 120.
    zone.standard_minutes_east = -static_cast<int>(info.Bias + info.StandardBias);
    zone.daylight_minutes_east = -static_cast<int>(info.Bias + info.DaylightBias);
    if (info.DaylightDate.wMonth != 0) {
        zone.daylight_starts = at(info.DaylightDate);
        zone.daylight_ends = at(info.StandardDate);
    }
    return zone;
}
#endif

}  // namespace tovu::testing
