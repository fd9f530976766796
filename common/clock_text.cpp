#include "clock_text.h"

#include <algorithm>
#include <cstdio>

namespace tovu {

std::tm local_tm(std::chrono::system_clock::time_point moment, const platform::LocalTime& local_time) {
    return local_time(std::chrono::system_clock::to_time_t(moment));
}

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

std::string clock_text(std::chrono::system_clock::time_point moment) { return format_clock(local_tm(moment)); }

std::string format_duration(std::chrono::seconds length) {
    // Two units at most, the smaller rounded to the nearest: 3 h 5 min 40 s is "3 h 6 min".
    const auto s = std::max<long long>(length.count(), 0);
    const auto part = [](long long big, const char* big_unit, long long small, const char* small_unit) {
        std::string text = std::to_string(big) + big_unit;
        if (small > 0) text += " " + std::to_string(small) + small_unit;
        return text;
    };
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return part(s / 60, " min", s % 60, " s");
    if (const long long minutes = (s + 30) / 60; minutes < 24 * 60) return part(minutes / 60, " h", minutes % 60, " min");
    const long long hours = (s + 1800) / 3600;
    return part(hours / 24, " d", hours % 24, " h");
}

}  // namespace tovu
