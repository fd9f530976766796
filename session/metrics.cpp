/*
 * Turns the state of a session into metrics text and keeps that text on disk. metrics_sample
 * gathers the values, metrics_text lays them out through Writer, and MetricsFile::update decides
 * whether a write is due before write puts the text in place. update keeps a sample only after it
 * was written, and remembers a failure so that the next call tries again.
 */
#include "metrics.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>
#include <type_traits>

#include "clock_text.h"
#include "platform.h"
#include "transfer.h"
#include "utf8_text.h"

namespace tovu {

namespace {

// A number as the format writes it: the shortest text that reads back as the same value.
template <typename Number>
std::string number_text(Number value) {
    // to_chars would spell these "nan" and "inf"; the format's own spellings are returned before
    // it is reached.
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(value)) return "NaN";
        if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// Seconds since 1970 with the milliseconds; 0 for a time never known.
template <typename TimePoint>
std::string seconds_text(const std::optional<TimePoint>& moment) {
    if (!moment) return "0";
    return epoch_seconds_text(std::chrono::duration_cast<std::chrono::milliseconds>(moment->time_since_epoch()));
}

class Writer {
public:
    void metric(std::string_view name, std::string_view type, std::string_view help) {
        text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
        text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }
    void sample(std::string_view name, std::string_view value, std::string_view labels = {}) {
        text_.append(name);
        if (!labels.empty()) text_.append("{").append(labels).append("}");
        text_.append(" ").append(value).append("\n");
    }
    std::string text_;
};

// Gives one pair such as index="2"; the caller joins several with commas, and Writer::sample adds
// the braces.
std::string label(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + escape_label_value(value) + "\"";
}

// Where the file is first written: in the same folder, a hidden name the exporter does not read.
std::string temporary_path(const std::string& path) {
    // On Windows either slash may end the folder part. "/srv/m/tovu.prom" gives
    // "/srv/m/.tovu.prom.tmp", and a bare "tovu.prom" gives ".tovu.prom.tmp". Staying in the same
    // folder lets the final step be a rename.
    const std::size_t slash = path.find_last_of(platform::kSeparator == '\\' ? "\\/" : "/");
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_at) + "." + path.substr(name_at) + ".tmp";
}

}  // namespace

// Goes byte by byte, so UTF-8 passes through unchanged: the three escaped characters are ASCII and
// never occur inside a multibyte sequence.
std::string escape_label_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

MetricsSample metrics_sample(const Session& session, const SessionView& view, std::string_view dat_dir, Moment now) {
    MetricsSample sample;
    sample.version = TOVU_VERSION;
    sample.meas_txt = session.watched_file();
    sample.meas_dat = shown_path(meas_dat_path(dat_dir));
    sample.watching = is_running(view.phase);
    sample.heartbeat = now;
    sample.counts = view.counts;
    sample.stale = view.stale;
    // A limit of zero leaves the field empty, which metrics_text writes as 0.
    if (view.stale_limit.count() > 0) sample.stale_limit = view.stale_limit;
    return sample;
}

std::string metrics_text(const MetricsSample& s) {
    Writer w;
    w.metric("tovu_info", "gauge", "Tovu's version and the files it bridges; always 1.");
    w.sample("tovu_info", "1",
             label("version", s.version) + "," + label("meas_txt", s.meas_txt) + "," + label("meas_dat", s.meas_dat));
    w.metric("tovu_watching", "gauge", "1 while Tovu watches Meas.txt (Run pressed), else 0.");
    w.sample("tovu_watching", s.watching ? "1" : "0");
    w.metric("tovu_heartbeat_timestamp_seconds", "gauge",
             "When Tovu last wrote this file (at least once a minute while it runs).");
    w.sample("tovu_heartbeat_timestamp_seconds", seconds_text(std::optional<Moment>(s.heartbeat)));
    w.metric("tovu_last_transfer_timestamp_seconds", "gauge", "When a reading was last written to Meas.dat; 0: never.");
    w.sample("tovu_last_transfer_timestamp_seconds", seconds_text(s.counts.last_transfer));
    w.metric("tovu_meas_txt_modified_timestamp_seconds", "gauge",
             "Meas.txt's modification time as the watcher last read it; 0: not read yet.");
    w.sample("tovu_meas_txt_modified_timestamp_seconds", seconds_text(s.counts.meas_time));
    w.metric("tovu_transfers_total", "counter", "Passes that wrote a reading to Meas.dat.");
    w.sample("tovu_transfers_total", number_text(s.counts.transfers));
    w.metric("tovu_failed_passes_total", "counter", "Passes that did not write Meas.dat.");
    w.sample("tovu_failed_passes_total", number_text(s.counts.failed_passes));
    w.metric("tovu_unreadable_checks_total", "counter",
             "Checks of Meas.txt whose modification time could not be read.");
    w.sample("tovu_unreadable_checks_total", number_text(s.counts.unreadable_checks));
    w.metric("tovu_stale", "gauge", "1 while no new reading has come for longer than the stale limit, else 0.");
    w.sample("tovu_stale", s.stale ? "1" : "0");
    w.metric("tovu_stale_limit_seconds", "gauge", "The stale limit in force; 0: none.");
    w.sample("tovu_stale_limit_seconds", number_text(s.stale_limit ? s.stale_limit->count() : 0));
    w.metric("tovu_reading_values", "gauge",
             "The number of values in the reading last written to Meas.dat (its count).");
    // Before the first transfer only the HELP and TYPE lines appear, so a missing reading is not
    // mistaken for one of zeros.
    if (s.counts.latest) w.sample("tovu_reading_values", number_text(s.counts.latest->Count));
    w.metric("tovu_value", "gauge", "The values of the reading last written to Meas.dat, by index 1 to 4.");
    if (s.counts.latest)
        for (std::size_t i = 0; i < s.counts.latest->M.size(); ++i)
            w.sample("tovu_value", number_text(s.counts.latest->M[i]), label("index", std::to_string(i + 1)));
    // text_ is a member, not a local variable, so without the move the return would copy the whole
    // text.
    return std::move(w.text_);
}

std::optional<LogLine> MetricsFile::update(const MetricsSample& sample) {
    // A heartbeat earlier than the last one means the clock was set back; without that test the
    // age would stay negative and an unchanged file would not be refreshed until the clock caught
    // up. With the last write at 12:00:00, an unchanged sample waits at 12:00:59 and is written at
    // 12:01:00, or at once at 11:59:00.
    bool due = !written_ || failing_ || sample.heartbeat - written_->heartbeat >= kMetricsRefresh ||
               sample.heartbeat < written_->heartbeat;
    if (!due) {
        MetricsSample same = sample;
        // The heartbeat differs at nearly every call, so it is evened out first; otherwise the
        // comparison would find a change each time.
        same.heartbeat = written_->heartbeat;
        due = !(same == *written_);
    }
    if (!due) return std::nullopt;
    std::string error;
    try {
        error = write(metrics_text(sample));
    } catch (const std::exception& e) {
        // An exception while the text is built or written counts as a failed write, with its
        // message as the reason.
        error = e.what();
    }
    if (!error.empty()) {
        // Later failures in the same row stay silent, even when their reason differs from the
        // first.
        if (failing_) return std::nullopt;
        failing_ = true;
        return LogLine{StatusKind::Failure, sample.heartbeat,
                       StatusText::of("The metrics file could not be written (" + error + "): ", path_)};
    }
    // Set only after a success, so it describes what the file holds; after a failure failing_
    // alone makes the next call due.
    written_ = sample;
    if (!failing_) return std::nullopt;
    failing_ = false;
    return LogLine{StatusKind::News, sample.heartbeat, StatusText::of("The metrics file is written again: ", path_)};
}

std::string MetricsFile::write(const std::string& text) {
    const std::string temporary = temporary_path(path_);
    platform::ErrorCode error = 0;
    platform::remove_file(temporary, error);  // a leftover of a run that was killed while writing
    platform::File file;
    if (!file.open_write(temporary)) return platform::error_text(file.error());
    const auto written = file.write_at_start(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // A short write counts as a failure, so a cut text never replaces the old file.
    bool ok = written == static_cast<std::ptrdiff_t>(text.size());
    std::string why = ok ? std::string() : written < 0 ? platform::error_text(file.error()) : "written in part";
    // close stands first in the condition so that it runs after a failed write too, and the file
    // is no longer open when it is renamed or removed. Its error is reported only if the write
    // itself went well, which keeps the first reason.
    if (!file.close() && ok) {
        ok = false;
        why = platform::error_text(file.error());
    }
    // The old file is touched only here, once the new text is complete and closed; on any earlier
    // failure it stays as it was.
    if (ok && platform::replace_file(temporary, path_, error)) return {};
    if (ok) why = platform::error_text(error);
    // why already holds its text, so the removal may overwrite error without losing the reason.
    platform::remove_file(temporary, error);
    return why;
}

}  // namespace tovu
