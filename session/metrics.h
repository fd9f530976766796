// The metrics file: what a run shows a monitor, kept in Prometheus's text exposition format for a
// node exporter's textfile collector (or windows_exporter's). The names and their meaning are
// fixed: a lab's alert rules (dist/prometheus/tovu-rules.yml) rely on them. The file is written
// whole under a temporary name in its folder and then renamed over the old one, so a reader never
// sees part of it. Standard C++ only; the window and tovu-headless both use it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meas_record.h"
#include "session.h"

namespace tovu {

// One look at a run, as the metrics file states it.
struct MetricsSample {
    std::string version;   // Tovu's version
    std::string meas_txt;  // Meas.txt as watched, as a message shows it; empty when not set
    std::string meas_dat;  // Meas.dat as written
    bool watching = false;
    Moment heartbeat{};  // the time of this write: an old heartbeat is a Tovu that stopped
    RunCounts counts;    // the transfers, failures, times and the record last written, as the session counts them
    bool stale = false;
    std::optional<std::chrono::seconds> stale_limit;  // empty: none in force

    bool operator==(const MetricsSample&) const = default;
};

// The run as `view` (the session's latest) shows it, Meas.dat written into `dat_dir`, at `now`.
MetricsSample metrics_sample(const Session& session, const SessionView& view, std::string_view dat_dir, Moment now);

// The file's text: each metric with # HELP and # TYPE, then its samples. A time never known is 0;
// the reading's count and values are left out until a reading has been transferred.
std::string metrics_text(const MetricsSample& sample);

// A label value as the format writes it between its quotes: \ " and a line end escaped.
std::string escape_label_value(std::string_view value);

class MetricsFile {
public:
    explicit MetricsFile(std::string path) : path_(std::move(path)) {}

    // Writes `sample` when it differs from the one last written in more than its heartbeat, or
    // when the last write is `kMetricsRefresh` old or more, or when the last try failed. Says what
    // to log: the first failure of a row of them ("The metrics file could not be written (...): FILE")
    // and the first success after one; nothing otherwise. Never throws.
    std::optional<LogLine> update(const MetricsSample& sample);
    const std::string& path() const { return path_; }

private:
    std::string write(const std::string& text);  // empty, or why the file was not written

    std::string path_;
    std::optional<MetricsSample> written_;  // the last sample written, its heartbeat included
    bool failing_ = false;
};

// How old the file may grow while nothing changes.
inline constexpr std::chrono::seconds kMetricsRefresh{60};

}  // namespace tovu
