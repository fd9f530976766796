#include "reading_history.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "number_text.h"
#include "platform.h"

namespace tovu {

namespace {

// The "000.000" form of the boxes, from the shortest text that reads back as `value`.
std::string value_text(float value, std::string_view separator) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view shortest(text, static_cast<std::size_t>(end - text));
    if (const auto number = parse_decimal(shortest))
        if (auto formatted = format_000_000(*number, separator)) return *formatted;
    return std::string(shortest);
}

std::tm broken_down(ReadingTime time, const platform::LocalTime& local_time) {
    return local_time(std::chrono::system_clock::to_time_t(time));
}

std::string time_text(ReadingTime time, const std::tm& newest, const platform::LocalTime& local_time) {
    const std::tm tm = broken_down(time, local_time);
    char text[80];
    if (tm.tm_year == newest.tm_year && tm.tm_yday == newest.tm_yday)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace

ReadingHistory::ReadingHistory(std::size_t capacity)
    : ring_(std::max<std::size_t>(capacity, 1)), extremes_(kMaxValues, Extremes(ring_.size())) {}

void ReadingHistory::add(const Reading& reading) {
    if (size_ == ring_.size()) {  // the oldest leaves: it is no longer a candidate for anything
        const std::uint64_t leaving = added_ - size_;
        for (std::size_t index = 0; index < kMaxValues; ++index) {
            if (!value(0, index)) continue;
            Extremes& e = extremes_[index];
            --e.points;
            if (e.lows.front().number == leaving) e.lows.pop_front();
            if (e.highs.front().number == leaving) e.highs.pop_front();
        }
        ring_[first_] = reading;
        first_ = (first_ + 1) % ring_.size();
    } else {
        ring_[(first_ + size_) % ring_.size()] = reading;
        ++size_;
    }
    const std::uint64_t number = added_++;
    for (std::size_t index = 0; index < kMaxValues; ++index) {
        const auto v = value(size_ - 1, index);
        if (!v) continue;
        Extremes& e = extremes_[index];
        ++e.points;
        // A later reading of a value as low (as high) or lower (higher) outdoes the earlier ones.
        while (!e.lows.empty() && e.lows.back().value >= *v) e.lows.pop_back();
        while (!e.highs.empty() && e.highs.back().value <= *v) e.highs.pop_back();
        e.lows.push_back({number, *v});
        e.highs.push_back({number, *v});
    }
}

std::optional<float> ReadingHistory::value(std::size_t i, std::size_t index) const {
    const MeasRecord& record = (*this)[i].record;
    if (index >= kMaxValues || record.Count <= static_cast<int>(index)) return std::nullopt;
    const float v = record.M[index];
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

ValuePoint ReadingHistory::point(const Held& held) const {
    return {held.value, (*this)[static_cast<std::size_t>(held.number - (added_ - size_))].time};
}

std::optional<ValueSummary> ReadingHistory::summary(std::size_t index) const {
    if (index >= kMaxValues || extremes_[index].points == 0) return std::nullopt;
    const Extremes& e = extremes_[index];
    return ValueSummary{point(e.lows.front()), point(e.highs.front()), point(e.lows.back()), e.points};
}

std::chrono::seconds ReadingHistory::span() const {
    if (size_ < 2) return std::chrono::seconds(0);
    return std::chrono::floor<std::chrono::seconds>((*this)[size_ - 1].time - (*this)[0].time);
}

std::string format_span(std::chrono::seconds span) {
    const long long minutes = std::max<long long>(span.count(), 0) / 60;
    char text[48];
    if (minutes < 60)
        std::snprintf(text, sizeof text, "%lld min", minutes);
    else if (minutes < 24 * 60)
        std::snprintf(text, sizeof text, "%lld h %02lld", minutes / 60, minutes % 60);
    else if (minutes < 10 * 24 * 60)
        std::snprintf(text, sizeof text, "%lld d %02lld h", minutes / (24 * 60), minutes / 60 % 24);
    else
        std::snprintf(text, sizeof text, "%lld d", minutes / (24 * 60));
    return text;
}

std::string describe_value(const ReadingHistory& history, std::size_t index, std::string_view decimal_separator,
                           const platform::LocalTime& local_time) {
    const std::string name = "Meas" + std::to_string(index + 1);
    const auto summary = history.summary(index);
    if (!summary) return name + ": no readings yet";
    const std::tm newest = broken_down(history[history.size() - 1].time, local_time);
    const auto line = [&](const char* what, const ValuePoint& point) {
        return std::string("\n") + what + ' ' + value_text(point.value, decimal_separator) + " at " +
               time_text(point.time, newest, local_time);
    };
    return name + ": " + std::to_string(summary->points) + (summary->points == 1 ? " reading" : " readings") +
           line("min", summary->min) + line("max", summary->max) + line("latest", summary->latest);
}

}  // namespace tovu
