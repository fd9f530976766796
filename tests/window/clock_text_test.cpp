#include "clock_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovu {
namespace {

TEST(ClockText, SystemClockInLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    // 2026-03-15 14:39:07.5 UTC
    const auto moment = std::chrono::system_clock::from_time_t(1'773'585'547) + std::chrono::milliseconds(500);
    const std::tm tm = local_tm(moment);
    EXPECT_EQ(format_clock(tm), "14:39:07");
    EXPECT_EQ(format_start_time(tm, "Mar"), "14:39 Mar15");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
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
    EXPECT_EQ(format_start_time(tm, "Dez"), "23:59 Dez31");
}

}  // namespace
}  // namespace tovu
