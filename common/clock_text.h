// The window's two time texts, the clock and the start time, from local broken-down time.
// Standard C++ only, so they are tested without a window.
#pragma once

#include <chrono>
#include <ctime>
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

// A length of time as a message gives it, in two units at most, the smaller rounded to the
// nearest: "42 s", "10 min 2 s", "3 h 5 min", "2 d 4 h".
std::string format_duration(std::chrono::seconds length);

// "hh:mm mmmdd": 24-hour time, a space, the abbreviated month name and the two-digit day.
std::string format_start_time(const std::tm& local, std::string_view month_abbreviation);

}  // namespace tovu
