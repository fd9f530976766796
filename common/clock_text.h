// The program's time texts, in one place: the clock, the start time, the date, ISO 8601 date-times
// and lengths of time, from local broken-down time or a moment. Standard C++ only, so they are
// tested without a window. Nothing here fails; a text that is no date-time parses as nullopt.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace tovu {

// A moment as local broken-down time, on the clock `local_time` gives (the system's time zone
// unless a test gives another).
std::tm local_tm(std::chrono::system_clock::time_point moment,
                 const platform::LocalTime& local_time = platform::local_time);

// "hh:mm:ss", 24-hour.
std::string format_clock(const std::tm& local);
// A moment's clock text in this PC's time zone: the clock label's, the status line's, the log's.
std::string clock_text(std::chrono::system_clock::time_point moment);

// "YYYY-MM-DD".
std::string format_date(const std::tm& local);

// "hh:mm mmmdd": 24-hour time, a space, the abbreviated month name and the two-digit day.
std::string format_start_time(const std::tm& local, std::string_view month_abbreviation);

// "2024-12-05T09:07:03+01:00": the local date-time, whole seconds, and its offset from UTC, on the
// clock `local_time` gives.
std::string format_iso8601(std::chrono::system_clock::time_point moment,
                           const platform::LocalTime& local_time = platform::local_time);
// The moment of "YYYY-MM-DDThh:mm:ss" (or a space for the "T") with an optional fraction and "Z"
// or an offset ("+01:00", "+0100"); nullopt when the text is not such a date-time.
std::optional<std::chrono::system_clock::time_point> parse_iso8601(std::string_view text);

// A length of time as a message gives it: "42 s", "10 min 2 s", "3 h 5 min", "2 d 4 h"; the
// larger unit and the next, the smaller rounded to the nearest (3 h 5 min 40 s is "3 h 6 min")
// and left out when zero. Negative lengths are "0 s".
std::string format_duration(std::chrono::seconds length);

// A span as the trend strip shows it, as format_duration gives it, to the precision its narrow
// label holds: "42 s", "42 min", "3 h", "2 d 7 h", from ten days on "12 d".
std::string format_span(std::chrono::seconds span);

// A moment as seconds since 1970 with its milliseconds, in plain digits ("1780000060.5"), as the
// metrics file states times.
std::string epoch_seconds_text(std::chrono::milliseconds since_epoch);

// What a settle wait under way says: "Waiting 5 s for Meas.txt to settle"; whole seconds, rounded
// up, so a wait under way never says 0 s.
std::string settle_text(std::chrono::milliseconds left);

// A length of time in whole days, rounded to the nearest: "1 day", "3 days".
std::string days_text(std::chrono::nanoseconds length);

}  // namespace tovu
