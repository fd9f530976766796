/*
 * Turns dates and clock moments into day counts, whole days since 30 December 1899 plus the time
 * of day as a fraction, and formats local times as text. local_day_count splits a moment into
 * local calendar fields through local_tm and passes them to day_count; time_of_day takes the
 * fraction back out. The formatters work on a std::tm supplied by the caller.
 */
#include "day_time.h"

#include <cmath>
#include <cstdio>

namespace tovu {

double day_count(int year, int month, int day, int hour, int minute, double second) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    const sys_days epoch{std::chrono::year{1899} / December / 30};
    // 1 January 1900 at 12:00 gives 2.5.
    return static_cast<double>((date - epoch).count()) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::tm local_tm(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

double local_day_count(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const std::tm tm = local_tm(moment);
    // Whole seconds come from the local calendar; the fraction of the second is kept.
    const auto since = moment.time_since_epoch();
    // floor rounds down, so the fraction is not negative even before 1970.
    const double fraction = duration<double>(since - floor<seconds>(since)).count();
    return day_count(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec + fraction);
}

// Also from 0 up to 1 for negative counts: -1.25 gives 0.75.
double time_of_day(double days) { return days - std::floor(days); }

std::string format_clock(const std::tm& local) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string format_start_time(const std::tm& local, std::string_view month_abbreviation) {
    char time[8];
    char day[4];
    std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    return std::string(time) + " " + std::string(month_abbreviation) + day;
}

}  // namespace tovu
