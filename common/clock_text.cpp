/*
 * Converts between points or lengths of time and the texts people and files see, without keeping
 * any state. Local time comes from a function the caller can pass in, so the formatting does not
 * depend on the machine's own zone. format_duration is the base that settle_text and format_span
 * build on: they round first, each in its own direction, and leave the choice of units to it.
 * parse_iso8601 reads back what format_iso8601 writes and accepts a few more forms.
 */
#include "clock_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tovu {

std::tm local_tm(std::chrono::system_clock::time_point moment, const platform::LocalTime& local_time) {
    return local_time(std::chrono::system_clock::to_time_t(moment));
}

std::string format_clock(const std::tm& local) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string format_date(const std::tm& local) {
    char text[48];
    // tm counts years from 1900 and months from 0, so 126, 0 and 5 become 2026-01-05.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string format_start_time(const std::tm& local, std::string_view month_abbreviation) {
    char time[8];
    char day[4];
    std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    // No space is put between month and day: 14:05 on the 7th with "Jan" gives "14:05 Jan07".
    return std::string(time) + " " + std::string(month_abbreviation) + day;
}

std::string clock_text(std::chrono::system_clock::time_point moment) { return format_clock(local_tm(moment)); }

std::string format_iso8601(std::chrono::system_clock::time_point moment, const platform::LocalTime& local_time) {
    using namespace std::chrono;
    // floor goes down before 1970 as well: half a second before the epoch is second -1, not 0.
    const std::time_t t = system_clock::to_time_t(floor<seconds>(moment));
    const std::tm tm = local_time(t);
    // The offset is the local clock's reading less the moment's, both as seconds since 1970.
    const year_month_day date{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                              day{static_cast<unsigned>(tm.tm_mday)}};
    const auto local_clock = sys_days(date) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
    // With t = 0 and a local clock at 01:00 on 1970-01-01 this is 3600, written +01:00. Taking it
    // from the two clocks includes summer time without asking for it.
    const long long offset = (local_clock.time_since_epoch() - seconds(t)).count();
    // The sign is written on its own, so the division works on the absolute value: -12600 s gives
    // 210 minutes and "-03:30". UTC comes out as +00:00, not as Z.
    const long long offset_minutes = std::llabs(offset) / 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', offset_minutes / 60,
                  offset_minutes % 60);
    return format_date(tm) + 'T' + format_clock(tm) + zone;
}

std::optional<std::chrono::system_clock::time_point> parse_iso8601(std::string_view text) {
    using namespace std::chrono;
    // Reads exactly `length` digits at a fixed place. The bounds are tested first, so a text that
    // is too short gives nothing instead of being read past its end.
    const auto number = [&](std::size_t pos, std::size_t length) -> std::optional<int> {
        if (pos + length > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = pos; i < pos + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto is = [&](std::size_t pos, char c) { return pos < text.size() && text[pos] == c; };
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
               s = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !is(4, '-') || !is(7, '-') || !(is(10, 'T') || is(10, ' ')) ||
        !is(13, ':') || !is(16, ':'))
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() refuses dates such as 30 February. Second 60 is let through for leap seconds and comes
    // out as second 0 of the next minute.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;

    std::size_t pos = 19;
    nanoseconds fraction{0};
    if (is(pos, '.') || is(pos, ',')) {
        const std::size_t first = ++pos;
        // The first digit counts 100 ms in nanoseconds and each further one a tenth of that: ".25"
        // is 200000000 + 50000000. After nine digits the scale is 0, so more digits are read but
        // add nothing.
        long long scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += nanoseconds((text[pos] - '0') * scale);
            scale /= 10;
            ++pos;
        }
        if (pos == first) return std::nullopt;
    }
    minutes offset{0};
    if (is(pos, 'Z')) {
        ++pos;
    } else if (is(pos, '+') || is(pos, '-')) {
        const bool negative = text[pos] == '-';
        // Both +05:30 and +0530 are read. `pos` may run past the end on a short text, which is
        // harmless because `number` and `is` test the bounds themselves.
        const auto oh = number(pos + 1, 2);
        pos += 3;
        if (is(pos, ':')) ++pos;
        const auto om = number(pos, 2);
        pos += 2;
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = minutes((*oh) * 60 + *om);
        if (negative) offset = -offset;
    } else {
        // A time without a zone is refused, since it would not name one moment.
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00Z.
    const auto moment = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) + fraction - offset;
    return time_point_cast<system_clock::duration>(moment);
}

std::string format_duration(std::chrono::seconds length) {
    // Two units at most, the smaller rounded to the nearest: 3 h 5 min 40 s is "3 h 6 min".
    const auto s = std::max<long long>(length.count(), 0);
    const auto part = [](long long big, const char* big_unit, long long small, const char* small_unit) {
        char text[64];
        if (small > 0)
            std::snprintf(text, sizeof text, "%lld %s %lld %s", big, big_unit, small, small_unit);
        else
            std::snprintf(text, sizeof text, "%lld %s", big, big_unit);
        return std::string(text);
    };
    if (s < 60) return part(s, "s", 0, "");
    if (s < 3600) return part(s / 60, "min", s % 60, "s");
    // Tested after rounding, so 23 h 59 min 30 s, which rounds to 1440 minutes, falls through to
    // "1 d" and never shows as "24 h".
    if (const long long minutes = (s + 30) / 60; minutes < 24 * 60) return part(minutes / 60, "h", minutes % 60, "min");
    const long long hours = (s + 1800) / 3600;
    return part(hours / 24, "d", hours % 24, "h");
}

std::string settle_text(std::chrono::milliseconds left) {
    // Rounded up and at least 1 s, so the text never says "0 s" while still waiting: 1200 ms shows
    // as 2 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(std::max(left, std::chrono::milliseconds{1}));
    return "Waiting " + format_duration(seconds) + " for Meas.txt to settle";
}

std::string days_text(std::chrono::nanoseconds length) {
    // To the nearest day, a tie going to the even number: 12 h is "0 days" and 36 h is "2 days".
    const auto days = std::chrono::round<std::chrono::days>(length).count();
    return std::to_string(days) + (days == 1 ? " day" : " days");
}

std::string format_span(std::chrono::seconds span) {
    using namespace std::chrono;
    // Each step cuts down to a whole unit before format_duration sees it, so its rounding cannot
    // raise the value: 5 h 59 min is "5 h", 25 h is "1 d 1 h", and 10 d 23 h is "10 d".
    if (span < 1min) return format_duration(span);
    if (span < 1h) return format_duration(floor<minutes>(span));
    if (span < days{10}) return format_duration(floor<hours>(span));
    return format_duration(floor<days>(span));
}

std::string epoch_seconds_text(std::chrono::milliseconds since_epoch) {
    char buffer[64];  // fixed, never 1.78e+09: the shortest that reads back, in plain digits
    const auto [end, error] = std::to_chars(
        buffer, buffer + sizeof buffer, static_cast<double>(since_epoch.count()) / 1000.0, std::chars_format::fixed);
    // to_chars writes no closing null, so the string is built from the two ends. 1500 ms gives
    // "1.5", and 2000 ms gives "2".
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace tovu
