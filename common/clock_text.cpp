#include "clock_text.h"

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

}  // namespace tovu
