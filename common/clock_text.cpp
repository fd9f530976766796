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
    const auto s = std::max<long long>(length.count(), 0);
    const auto part = [](long long big, const char* big_unit, long long small, const char* small_unit) {
        std::string text = std::to_string(big) + big_unit;
        if (small > 0) text += " " + std::to_string(small) + small_unit;
        return text;
    };
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return part(s / 60, " min", s % 60, " s");
    if (s < 86400) return part(s / 3600, " h", s % 3600 / 60, " min");
    return part(s / 86400, " d", s % 86400 / 3600, " h");
}

}  // namespace tovu
