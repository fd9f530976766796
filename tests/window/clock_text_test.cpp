/*
 * Checks the clock and start-time texts in the system's zone, in a given zone and from hand-filled
 * fields. The first two turn one fixed moment into broken-down time with local_tm and then format
 * it; the last tests the formatting alone.
 */
#include "clock_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform.h"
#include "zone_rules.h"

namespace tovu {
namespace {

// 2026-03-15 14:39:07.5 UTC
const auto kMoment = std::chrono::system_clock::from_time_t(1'773'585'547) + std::chrono::milliseconds(500);

#ifdef _WIN32
TEST(ClockText, SystemClockInLocalTime) {
    // The zone Windows reports, given as rules: the clock must read the same.
    const auto zone = testing::system_zone();
    ASSERT_TRUE(zone.has_value());
    const std::tm tm = local_tm(kMoment);
    const std::tm expected = local_tm(kMoment, testing::local_time_in(*zone));
    EXPECT_EQ(format_clock(tm), format_clock(expected));
    EXPECT_EQ(format_start_time(tm, "Mar"), format_start_time(expected, "Mar"));
}
#else
TEST(ClockText, SystemClockInLocalTime) {
    const char* old = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    const std::tm tm = local_tm(kMoment);
    // The half second of kMoment is dropped, not rounded up. EXPECT lets the test go on after a
    // failure, so the old TZ is still restored.
    EXPECT_EQ(format_clock(tm), "14:39:07");
    EXPECT_EQ(format_start_time(tm, "Mar"), "14:39 Mar15");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

TEST(ClockText, InAGivenZone) {
    // Central European summer time is UTC+2 from the last Sunday of March.
    const platform::LocalTime central_european = testing::local_time_in(testing::kCentralEuropean);
    const std::tm winter = local_tm(kMoment, central_european);
    EXPECT_EQ(format_clock(winter), "15:39:07");
    // 14 April is past the switch of 29 March 2026, so 14:39 UTC reads 16:39.
    const std::tm summer = local_tm(kMoment + std::chrono::days{30}, central_european);
    EXPECT_EQ(format_start_time(summer, "Apr"), "16:39 Apr14");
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
    // The month's name is used as given, in any language.
    EXPECT_EQ(format_start_time(tm, "Dez"), "23:59 Dez31");
}

}  // namespace
}  // namespace tovu
