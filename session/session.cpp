#include "session.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "clock_text.h"
#include "transfer.h"

namespace tovu {

namespace {

// Where a pass puts its texts: the view's boxes, noting which it set.
class BoxDisplay final : public TransferDisplay {
public:
    explicit BoxDisplay(std::array<BoxView, kValueBoxes>& boxes) : boxes_(boxes) {}
    void set_date_text(const std::string& text) override { set_box(0, text); }
    void set_value_text(std::size_t index, const std::string& text) override {
        if (index < kMaxValues) set_box(index + 1, text);
    }
    std::array<bool, kValueBoxes> set{};

private:
    void set_box(std::size_t box, const std::string& text) {
        boxes_[box].text = text;
        set[box] = true;
    }
    std::array<BoxView, kValueBoxes>& boxes_;
};

std::string clock_of(Moment moment) { return format_clock(local_tm(moment)); }

// How many of the latest readings' times the stale alarm's limit follows.
constexpr std::size_t kTimesKept = 16;

}  // namespace

std::string format_duration(std::chrono::seconds length) {
    using namespace std::chrono;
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

std::optional<std::chrono::seconds> median_interval(const std::vector<Moment>& times) {
    if (times.size() < 2) return std::nullopt;
    std::vector<Moment::duration> intervals;
    for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    const std::size_t n = intervals.size();
    const auto median = n % 2 ? intervals[n / 2] : (intervals[n / 2 - 1] + intervals[n / 2]) / 2;
    return std::chrono::round<std::chrono::seconds>(median);
}

std::chrono::seconds adaptive_stale_limit(const std::vector<Moment>& times) {
    using namespace std::chrono_literals;
    if (times.size() < 4) return 30min;
    return std::max<std::chrono::seconds>(5min, 3 * *median_interval(times));
}

std::string settle_text(std::chrono::milliseconds left) {
    // Whole seconds, rounded up: a wait under way never says 0 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(std::max(left, std::chrono::milliseconds{1}));
    return "Waiting " + format_duration(seconds) + " for Meas.txt to settle";
}

Session::Session(SessionOptions options, SessionWorld world)
    : options_(std::move(options)),
      world_(std::move(world)),
      readings_(options_.history_path, world_.files ? *world_.files : disk_files()) {
    if (world_.files == nullptr) world_.files = &disk_files();  // the history took the same
}

void Session::begin_event() {
    view_.status_changed = false;
    view_.announce = false;
    view_.log.clear();
    view_.settle_timer = SettleTimer::Leave;
    view_.settle_for = std::chrono::milliseconds{0};
    view_.readings_changed = false;
}

void Session::end_event() {
    view_.state = view_.settle_timer == SettleTimer::Start ||
                          (view_.state == RunState::Settling && view_.settle_timer != SettleTimer::Stop)
                      ? RunState::Settling
                  : view_.running ? RunState::Watching
                                  : RunState::Stopped;
}

StartUp Session::start() {
    begin_event();
    const LoadedParmResult loaded = load_parm(options_.parm_file);
    LoadedParm = loaded.parm;
    watcher_.emplace(LoadedParm, world_.file_time);
    for (BoxView& box : view_.boxes) box = {};
    const StatusText history_error = readings_.load();
    if (!readings().empty()) {
        const Reading& newest = readings()[readings().size() - 1];
        recorded_ = Recorded{encode_meas(newest.record), std::nullopt};
        view_.readings_changed = true;
        // The intervals the stale alarm's limit follows, from the history's last readings.
        for (std::size_t i = readings().size() > kTimesKept ? readings().size() - kTimesKept : 0; i < readings().size();
             ++i)
            new_readings_.push_back(readings()[i].time);
    }
    adaptive_limit_.reset();
    view_.stale_limit = stale_limit();
    if (!history_error.empty()) show(history_error, StatusKind::Failure);
    if (!loaded.error.empty())
        show(loaded.error, StatusKind::Failure);
    else if (!meas_directory_set(LoadedParm.PathMeas.text()))
        show(StatusText::of(loaded.found ? kDirectoryNotSet : kNoSettingsYet), StatusKind::Failure);
    end_event();
    return {loaded.texts, view_};
}

const SessionView& Session::run_stop(std::string_view dat_dir) {
    begin_event();
    if (view_.state == RunState::Settling) {
        // Stop pressed during the wait stops at once; its own pass reads the file.
        view_.settle_timer = SettleTimer::Stop;
        view_.state = RunState::Watching;
    }
    view_.running = !view_.running;
    if (view_.running) {
        view_.started_at = world_.now();
        watching_since_ = view_.started_at;
    } else {
        view_.stale = false;  // not watching: no alarm
        stale_cause_ = {};
    }
    end_event();
    try {
        pass(dat_dir, std::nullopt);
    } catch (const std::exception& error) {
        fail("The pass failed: ", error);
    }
    return view_;
}

const SessionView& Session::tick(std::string_view dat_dir) {
    begin_event();
    // A tick never starts while another one's wait is under way.
    if (view_.state == RunState::Settling || !watcher_) {
        check_stale();
        return view_;
    }
    try {
        settle_check_ = watcher_->check(LastFileTime);
        if (settle_check_.outcome != TickOutcome::TimeUnreadable) view_.meas_time = settle_check_.time;
        switch (settle_check_.outcome) {
        case TickOutcome::Changed:
            if (settle_check_.settle.count() <= 0) {
                tick_pass(dat_dir);
                break;
            }
            settle_ends_ = world_.now() + settle_check_.settle;
            view_.settle_timer = SettleTimer::Start;
            view_.settle_for = settle_check_.settle;
            end_event();
            show_countdown();
            break;
        case TickOutcome::TimeUnreadable:
            ++view_.unreadable_checks;
            show(settle_check_.status, StatusKind::Failure);
            break;
        default:
            if (!settle_check_.status.empty()) {
                StatusText back = settle_check_.status;
                if (last_reading_) back.text += ", last reading " + clock_of(*last_reading_);
                show(back, StatusKind::News);
            }
            break;
        }
    } catch (const std::exception& error) {
        view_.settle_timer = SettleTimer::Stop;
        end_event();
        fail("The watcher's tick failed: ", error);
    }
    check_stale();
    return view_;
}

void Session::tick_pass(std::string_view dat_dir) {
    const TransferResult result = pass(dat_dir, settle_check_.time);
    watcher_->finish(settle_check_, result, LastFileTime);
    const Moment now = world_.now();
    const auto ahead = settle_check_.time - std::chrono::time_point_cast<FileTime::duration>(now);
    if (!result.ok() || ahead <= kAheadReported) return;
    const auto days = std::chrono::duration_cast<std::chrono::hours>(ahead).count() / 24;
    const StatusText said = result.status;
    show(StatusText::of("Meas.txt's time is " + std::to_string(days) + (days == 1 ? " day" : " days") +
                            " ahead of this PC's clock; reading transferred to ",
                        said.path(), said.tail()),
         StatusKind::Failure);
}

const SessionView& Session::settle_over(std::string_view dat_dir) {
    begin_event();
    if (view_.state != RunState::Settling) return view_;  // dropped meanwhile
    view_.state = view_.running ? RunState::Watching : RunState::Stopped;
    try {
        tick_pass(dat_dir);
    } catch (const std::exception& error) {
        fail("The watcher's tick failed: ", error);
    }
    return view_;
}

const SessionView& Session::clock_tick() {
    begin_event();
    if (view_.state == RunState::Settling) show_countdown();
    return view_;
}

const SessionView& Session::save(const ParmTexts& texts, const Reporter& report) {
    begin_event();
    try {
        const SaveSummary saved = save_parm(texts, report, options_.parm_file, *world_.files);
        show(saved.status, saved.write_failed || saved.accepted == 0 ? StatusKind::Failure : StatusKind::News);
    } catch (const std::exception& error) {
        fail("Save PARM failed: ", error);
    }
    return view_;
}

std::string Session::watched_file() const {
    const std::string dir = LoadedParm.PathMeas.text();
    if (!meas_directory_set(dir)) return {};
    return shown_path(join_path(dir, kMeasTxtName));
}

TransferResult Session::pass(std::string_view dat_dir, const std::optional<FileTime>& meas_time) {
    BoxDisplay display(view_.boxes);
    TransferResult result =
        transfer_meas(LoadedParm.PathMeas.text(), dat_dir, display, options_.decimal_separator, *world_.files);
    const Moment now = world_.now();
    for (std::size_t box = 0; box < kValueBoxes; ++box) {
        if (display.set[box]) set_at_[box] = now;
        const bool older = !result.ok() && !display.set[box] && set_at_[box].has_value();
        view_.boxes[box].older_from = older ? set_at_[box] : std::nullopt;
    }
    if (!result.ok()) {
        ++view_.failed_passes;
        show(result.status, StatusKind::Failure);
        return result;
    }
    ++view_.transfers;
    view_.last_transfer = now;
    view_.latest = result.record;
    last_reading_ = now;
    const StatusText history_error = record(result.record, meas_time, now);
    if (history_error.empty())
        show(result.status, StatusKind::News);
    else
        show(history_error, StatusKind::Failure);
    return result;
}

// A reading is recorded once: a pass that finds the one last recorded (the same 22 bytes, and no
// other modification time of Meas.txt known for it) adds nothing. The button's passes do not look
// at the file's time, so they take the time a tick saw, when one did.
StatusText Session::record(const MeasRecord& record, const std::optional<FileTime>& meas_time, Moment now) {
    const MeasBytes bytes = encode_meas(record);
    if (recorded_ && recorded_->bytes == bytes &&
        (!meas_time || !recorded_->meas_time || *meas_time == *recorded_->meas_time)) {
        if (meas_time) recorded_->meas_time = meas_time;
        return {};
    }
    recorded_ = Recorded{bytes, meas_time};
    view_.readings_changed = true;
    new_readings_.push_back(now);
    if (new_readings_.size() > kTimesKept) new_readings_.erase(new_readings_.begin());
    adaptive_limit_.reset();
    view_.stale_limit = stale_limit();
    if (view_.stale) {  // the alarm ends with the next reading, saying how long the gap was
        const Moment from =
            watching_since_ && new_readings_.size() < 2 ? *watching_since_ : new_readings_[new_readings_.size() - 2];
        view_.stale = false;
        stale_cause_ = {};
        lasting_.repeats = 0;
        view_.log.push_back(
            {StatusKind::News, now,
             StatusText::of("A new reading after a gap of " +
                            format_duration(std::chrono::duration_cast<std::chrono::seconds>(now - from)))});
    }
    return readings_.add({now, record});
}

void Session::show(StatusText text, StatusKind kind) {
    const Moment now = world_.now();
    view_.status_changed = true;
    // During the alarm a failure is its cause: logged when it is new, shown inside the alarm.
    if (view_.stale && kind == StatusKind::Failure) {
        if (text != stale_cause_) view_.log.push_back({kind, now, text});
        stale_cause_ = std::move(text);
        view_.status = {stale_text(now), kind, now};
        return;
    }
    // The same failure again: the line shows the time of the latest check; nothing is logged.
    if (kind == StatusKind::Failure && lasting_.kind == StatusKind::Failure && lasting_.text == text && !text.empty()) {
        ++lasting_.repeats;
        view_.status = {std::move(text), kind, now};
        return;
    }
    // A failure that lasted ends: once, with how long.
    if (lasting_.kind == StatusKind::Failure && lasting_.repeats > 0)
        view_.log.push_back(
            {StatusKind::News, now,
             StatusText::of("Ended after " +
                            format_duration(std::chrono::duration_cast<std::chrono::seconds>(now - lasting_.since)) +
                            ": " + lasting_.text.text)});
    view_.announce = text.text != lasting_.text.text && !text.empty();
    lasting_ = {text, kind, now, 0};
    view_.log.push_back({kind, now, text});
    view_.status = {std::move(text), kind, now};
}

void Session::show_countdown() {
    // Shown, neither logged nor announced: the pass's outcome follows.
    view_.status = {
        StatusText::of(settle_text(std::chrono::duration_cast<std::chrono::milliseconds>(settle_ends_ - world_.now()))),
        StatusKind::News, world_.now()};
    view_.status_changed = true;
}

std::chrono::seconds Session::stale_limit() {
    // The adaptive limit follows the readings' times only: made again when they changed, not at
    // every tick.
    if (!options_.stale_after && !adaptive_limit_) adaptive_limit_ = adaptive_stale_limit(new_readings_);
    const std::chrono::seconds limit = options_.stale_after ? *options_.stale_after : *adaptive_limit_;
    view_.trend_gap = options_.stale_after || new_readings_.size() >= 4 ? limit : std::chrono::seconds{0};
    return limit;
}

StatusText Session::stale_text(Moment now) const {
    const Moment from = new_readings_.empty() || (watching_since_ && *watching_since_ > new_readings_.back())
                            ? watching_since_.value_or(now)
                            : new_readings_.back();
    const auto gap = std::chrono::duration_cast<std::chrono::seconds>(now - from);
    std::string lead =
        "No new reading for " +
        format_duration(gap < std::chrono::minutes{1} ? gap : std::chrono::floor<std::chrono::minutes>(gap));
    if (const auto every = median_interval(new_readings_)) lead += " (they came every " + format_duration(*every) + ")";
    lead += ": ";
    if (!stale_cause_.empty())
        return StatusText::of(lead + std::string(stale_cause_.lead()), stale_cause_.path(), stale_cause_.tail());
    const std::string file = watched_file();
    if (view_.meas_time)
        lead += "Meas.txt last changed " + clock_of(std::chrono::time_point_cast<Moment::duration>(*view_.meas_time)) +
                ", ";
    else
        lead += "Meas.txt has not been read, ";
    return StatusText::of(lead, file);
}

void Session::check_stale() {
    view_.stale_limit = stale_limit();
    if (!view_.running || view_.stale_limit.count() <= 0 || !watching_since_) return;
    const Moment now = world_.now();
    if (view_.stale) {  // kept up: the line says for how long
        view_.status = {stale_text(now), StatusKind::Failure, now};
        view_.status_changed = true;
        return;
    }
    const Moment from = new_readings_.empty() ? *watching_since_ : std::max(*watching_since_, new_readings_.back());
    if (now - from <= view_.stale_limit) return;
    if (lasting_.kind == StatusKind::Failure) {
        stale_cause_ = lasting_.text;  // it goes on inside the alarm, which ends with the next reading
        lasting_.repeats = 0;
    }
    show(stale_text(now), StatusKind::Failure);
    view_.stale = true;
    // The boxes hold an older reading.
    for (std::size_t box = 0; box < kValueBoxes; ++box)
        if (set_at_[box]) view_.boxes[box].older_from = set_at_[box];
}

void Session::fail(const char* what, const std::exception& error) {
    show(StatusText::of(std::string(what) + error.what()), StatusKind::Failure);
}

}  // namespace tovu
