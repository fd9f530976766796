/*
 * Keeps the latest readings in a fixed ring and builds a value's tool tip from them. Reading i, 0
 * the oldest, sits in slot (first_ + i) modulo the ring's size, so adding one moves no other.
 * describe_value takes its figures from summary, which asks value about each kept reading, so
 * readings without a usable number are left out in one place.
 */
#include "reading_history.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "clock_text.h"
#include "number_text.h"
#include "platform.h"

namespace tovu {

namespace {

// The "000.000" form of the boxes, from the shortest text that reads back as `value`.
std::string value_text(float value, std::string_view separator) {
    // to_chars writes no terminating NUL, so the text ends at the returned pointer. Its '.' stays,
    // whatever `separator` is, when the fallback below returns this text.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view shortest(text, static_cast<std::size_t>(end - text));
    if (const auto number = parse_decimal(shortest))
        if (auto formatted = format_000_000(*number, separator)) return *formatted;
    return std::string(shortest);
}

// "hh:mm:ss", the date in front when it is not the day of `newest`.
std::string time_text(ReadingTime time, const std::tm& newest, const platform::LocalTime& local_time) {
    const std::tm tm = local_tm(time, local_time);
    if (tm.tm_year == newest.tm_year && tm.tm_yday == newest.tm_yday) return format_clock(tm);
    return format_date(tm) + ' ' + format_clock(tm);
}

}  // namespace

// At least one slot, because indexes are taken modulo the ring's size.
ReadingHistory::ReadingHistory(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

void ReadingHistory::add(const Reading& reading) {
    // In a full ring this is the oldest slot: with 3 slots, first_ 0 and size_ 3, slot 0 is
    // overwritten and first_ becomes 1.
    ring_[(first_ + size_) % ring_.size()] = reading;
    if (size_ == ring_.size())
        first_ = (first_ + 1) % ring_.size();  // the oldest made room
    else
        ++size_;
}

void ReadingHistory::replace_newest(const Reading& reading) {
    if (size_ == 0) return add(reading);
    ring_[(first_ + size_ - 1) % ring_.size()] = reading;
}

std::optional<float> ReadingHistory::value(std::size_t i, std::size_t index) const {
    const MeasRecord& record = (*this)[i].record;
    // A Count of 2 holds indexes 0 and 1 only.
    if (index >= kMaxValues || record.Count <= static_cast<int>(index)) return std::nullopt;
    const float v = record.M[index];
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<ValueSummary> ReadingHistory::summary(std::size_t index) const {
    std::optional<ValueSummary> out;
    for (std::size_t i = 0; i < size_; ++i) {
        const auto v = value(i, index);
        if (!v) continue;
        const ValuePoint point{*v, (*this)[i].time};
        if (!out) out = ValueSummary{point, point, point, 0};
        // Of equal values, the latest is named.
        if (*v <= out->min.value) out->min = point;
        if (*v >= out->max.value) out->max = point;
        out->latest = point;
        ++out->points;
    }
    return out;
}

std::chrono::seconds ReadingHistory::span() const {
    if (size_ < 2) return std::chrono::seconds(0);
    // Rounds down, so 59.9 s gives 59; negative when the newest time is earlier than the oldest.
    return std::chrono::floor<std::chrono::seconds>((*this)[size_ - 1].time - (*this)[0].time);
}

std::string describe_value(const ReadingHistory& history, std::size_t index, std::string_view decimal_separator,
                           const platform::LocalTime& local_time) {
    const std::string name = "Meas" + std::to_string(index + 1);
    const auto summary = history.summary(index);
    if (!summary) return name + ": no readings yet";
    // A summary means at least one reading is kept, so size() - 1 cannot wrap. The newest reading
    // sets the day even when it lacks this value.
    const std::tm newest = local_tm(history[history.size() - 1].time, local_time);
    const auto line = [&](const char* what, const ValuePoint& point) {
        return std::string("\n") + what + ' ' + value_text(point.value, decimal_separator) + " at " +
               time_text(point.time, newest, local_time);
    };
    return name + ": " + std::to_string(summary->points) + (summary->points == 1 ? " reading" : " readings") +
           line("min", summary->min) + line("max", summary->max) + line("latest", summary->latest);
}

}  // namespace tovu
