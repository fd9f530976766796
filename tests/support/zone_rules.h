// Time zones given by the tests instead of taken from the system: offsets east of UTC and, when
// daylight-saving time is kept, its yearly start and end, turned into the local-time function
// the history and the clock texts take. One calculation in standard C++ for every platform.
#pragma once

#include <ctime>
#include <optional>

#include "platform.h"

namespace tovu::testing {

// A switch happens on weekday `weekday` (0 = Sunday) of week `week` (1 to 4; 5 = the last) of
// month `month` (1 to 12) at `hour` o'clock local time as the clock reads just before it: the
// form of both POSIX TZ rules and Windows' time-zone information.
struct ZoneRules {
    struct Switch {
        int month = 0;  // 0: no daylight-saving time
        int week = 0;
        int weekday = 0;
        int hour = 0;
    };
    int standard_minutes_east = 0;
    int daylight_minutes_east = 0;
    Switch daylight_starts;
    Switch daylight_ends;
};

inline constexpr ZoneRules kUtc{};
// From the last Sunday of March, 02:00, to the last Sunday of October, 03:00 (TZ
// "CET-1CEST,M3.5.0,M10.5.0/3").
inline constexpr ZoneRules kCentralEuropean{60, 120, {3, 5, 0, 2}, {10, 5, 0, 3}};

// `t` as broken-down time on the clock of `zone` (tm_year, tm_mon, tm_mday, tm_hour, tm_min,
// tm_sec, tm_wday, tm_yday and tm_isdst are set).
std::tm zone_local_time(std::time_t t, const ZoneRules& zone);

// The local-time function of `zone`.
platform::LocalTime local_time_in(const ZoneRules& zone);

#ifdef _WIN32
// The zone Windows reports, as rules (a zone without daylight-saving time has month 0); nullopt
// when Windows cannot tell it.
std::optional<ZoneRules> system_zone();
#endif

}  // namespace tovu::testing
