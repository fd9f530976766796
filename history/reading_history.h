// The readings kept in memory for the trend strip: a bounded ring of the latest transferred
// readings, oldest first, each with the time of its transfer, and the texts the strip shows of
// them. Nothing here fails.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meas_record.h"
#include "platform.h"

namespace tovu {

using ReadingTime = std::chrono::system_clock::time_point;

// Four hours at one reading a minute.
inline constexpr std::size_t kTrendReadings = 240;

struct Reading {
    ReadingTime time;  // when it was transferred
    MeasRecord record;

    bool operator==(const Reading&) const = default;
};

struct ValuePoint {
    float value = 0;
    ReadingTime time;
};

struct ValueSummary {
    ValuePoint min, max, latest;  // of equal values, min and max name the latest
    std::size_t points = 0;       // readings that hold the value
};

class ReadingHistory {
public:
    explicit ReadingHistory(std::size_t capacity = kTrendReadings);

    // Adds the newest reading; when full, the oldest is dropped.
    void add(const Reading& reading);
    // Puts `reading` in the newest one's place (adds it when there is none).
    void replace_newest(const Reading& reading);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return ring_.size(); }
    bool empty() const { return size_ == 0; }
    // Reading i, 0 the oldest.
    const Reading& operator[](std::size_t i) const { return ring_[(first_ + i) % ring_.size()]; }

    // Value `index` (0..3) of reading i; nullopt when the reading's count left it out.
    std::optional<float> value(std::size_t i, std::size_t index) const;
    // Minimum, maximum and latest of value `index`, by a look at every reading kept; nullopt when
    // no reading holds it.
    std::optional<ValueSummary> summary(std::size_t index) const;
    // From the oldest reading to the newest; zero with fewer than two.
    std::chrono::seconds span() const;

private:
    std::vector<Reading> ring_;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

// The tool tip of value `index`: its name, then its minimum, maximum and latest in the value
// boxes' form (`decimal_separator` inside), each with its local time ("hh:mm:ss", the date in
// front when it is not the newest reading's date), on the clock `local_time` gives (the system's
// time zone unless a test gives another).
std::string describe_value(const ReadingHistory& history, std::size_t index, std::string_view decimal_separator,
                           const platform::LocalTime& local_time = platform::local_time);

}  // namespace tovu
