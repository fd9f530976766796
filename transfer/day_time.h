// Date-times as day counts: days since 30 December 1899 with the time of day as the fraction
// (0.5 is noon), in local time; and the clock's and start time's text forms.
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace tovu {

// The day count of a local calendar date and time of day.
double day_count(int year, int month, int day, int hour, int minute, double second);

// A moment as local broken-down time (localtime_r).
std::tm local_tm(std::chrono::system_clock::time_point moment);

// A moment (the system clock, or a file's modification time) as a local day count.
double local_day_count(std::chrono::system_clock::time_point moment);

// The time of day of a day count as a fraction of a day.
double time_of_day(double day_count);

// "hh:mm:ss", 24-hour.
std::string format_clock(const std::tm& local);

// "hh:mm mmmdd": 24-hour time, a space, the abbreviated month name and the two-digit day.
std::string format_start_time(const std::tm& local, std::string_view month_abbreviation);

}  // namespace tovu
