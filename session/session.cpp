#include "session.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "clock_text.h"
#include "transfer.h"

namespace tovu {

namespace {

// Where a pass puts its texts: the boxes, noting which it set.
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

std::chrono::milliseconds left_until(SteadyTime end, SteadyTime now) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - now), std::chrono::milliseconds{0});
}

}  // namespace

std::string settle_text(std::chrono::milliseconds left) {
    // Whole seconds, rounded up: a wait under way never says 0 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(std::max(left, std::chrono::milliseconds{1}));
    return "Waiting " + format_duration(seconds) + " for Meas.txt to settle";
}

Session::Session(SessionOptions options, SessionWorld world)
    : options_(std::move(options)),
      world_(std::move(world)),
      readings_(options_.history_path, world_.files ? *world_.files : disk_files()),
      alarm_(options_.stale_after) {
    if (world_.files == nullptr) world_.files = &disk_files();  // the history took the same
}

StartUp Session::start() {
    StartUp started;
    const LoadedParmResult loaded = load_parm(options_.parm_file);
    LoadedParm = loaded.parm;
    started.texts = loaded.texts;
    watcher_.emplace(LoadedParm, world_.file_time);
    const StatusText history_error = readings_.load();
    if (!readings().empty()) {
        const Reading& newest = readings()[readings().size() - 1];
        recorded_ = Recorded{encode_meas(newest.record), std::nullopt};
        started.effects.readings_changed = true;
        std::vector<Moment> times;
        for (std::size_t i = 0; i < readings().size(); ++i) times.push_back(readings()[i].time);
        alarm_.seed(times);
    }
    if (!history_error.empty()) show(history_error, StatusKind::Failure, started.effects);
    if (!loaded.error.empty())
        show(loaded.error, StatusKind::Failure, started.effects);
    else if (!meas_directory_set(LoadedParm.PathMeas.text()))
        show(StatusText::of(loaded.found ? kDirectoryNotSet : kNoSettingsYet), StatusKind::Failure, started.effects);
    return started;
}

Effects Session::run_stop(std::string_view dat_dir) {
    Effects effects;
    effects.running_changed = true;
    switch (phase()) {
    case Phase::Stopped:
        started_at_ = world_.now();
        alarm_.watch(world_.steady());
        state_ = Watching{world_.steady() + kSamplingPeriod};
        break;
    case Phase::Settling:
        effects.settle_timer = SettleTimer::Stop;  // Stop during the wait stops at once; its own pass reads the file
        [[fallthrough]];
    case Phase::Watching:
        alarm_.stop();
        state_ = Stopped{};
        break;
    }
    try {
        pass(dat_dir, std::nullopt, effects);
    } catch (const std::exception& error) {
        fail("The pass failed: ", error, effects);
    }
    return effects;
}

Effects Session::tick(std::string_view dat_dir) {
    Effects effects;
    switch (phase()) {
    case Phase::Stopped:  // a tick that was due when Stop came
        return effects;
    case Phase::Settling: {  // a tick never starts while another one's wait is under way
        const SteadyTime now = world_.steady();
        std::get<Settling>(state_).next_tick = now + kSamplingPeriod;
        look_at_alarm(now, effects);
        return effects;
    }
    case Phase::Watching:
        break;
    }
    const SteadyTime now = world_.steady();
    // Ticks missed while a slow pass ran are not made up for: the next is a whole period on.
    SteadyTime next_tick = std::get<Watching>(state_).next_tick + kSamplingPeriod;
    if (next_tick <= now) next_tick = now + kSamplingPeriod;
    state_ = Watching{next_tick};
    try {
        const TickCheck check = watcher_->check();
        if (check.outcome != TickOutcome::TimeUnreadable) counts_.meas_time = check.time;
        switch (check.outcome) {
        case TickOutcome::Changed:
            if (check.settle.count() <= 0) {
                tick_pass(dat_dir, {check.time, check.size}, false, effects);
                break;
            }
            start_wait({.next_tick = next_tick,
                        .seen = {check.time, check.size},
                        .ends = now + check.settle,
                        .bound = now + check.settle + kSettleExtension,
                        .next_clock = now + kClockPeriod},
                       check.settle, effects);
            break;
        case TickOutcome::TimeUnreadable:
            ++counts_.unreadable_checks;
            show(check.status, StatusKind::Failure, effects);
            break;
        case TickOutcome::Unchanged:
            if (!check.status.empty()) {
                StatusText back = check.status;
                if (last_reading_) back.text += ", last reading " + clock_text(*last_reading_);
                show(back, StatusKind::News, effects);
            }
            break;
        }
    } catch (const std::exception& error) {
        if (phase() == Phase::Settling) effects.settle_timer = SettleTimer::Stop;
        state_ = Watching{next_tick};
        fail("The watcher's tick failed: ", error, effects);
    }
    look_at_alarm(now, effects);
    return effects;
}

void Session::start_wait(Settling wait, std::chrono::milliseconds length, Effects& effects) {
    effects.settle_timer = SettleTimer::Start;
    effects.settle_for = length;
    state_ = wait;
    show_countdown(wait, effects);
}

Effects Session::settle_over(std::string_view dat_dir) {
    Effects effects;
    if (phase() != Phase::Settling) return effects;  // dropped meanwhile
    Settling wait = std::get<Settling>(state_);
    const SteadyTime now = world_.steady();
    try {
        // Settled means still: the file as it was at the last look, or the bound reached.
        const FileTimeReading look = watcher_->look();
        const bool moved = look.time && FileLook{*look.time, look.size} != wait.seen;
        if (moved) {
            counts_.meas_time = *look.time;
            wait.seen = {*look.time, look.size};
            if (now < wait.bound) {
                wait.kept_changing = true;
                const SteadyTime ends = std::min(now + watcher_->idle(), wait.bound);
                wait.ends = ends;
                start_wait(wait, left_until(ends, now), effects);
                return effects;
            }
        }
        state_ = Watching{wait.next_tick};
        tick_pass(dat_dir, wait.seen, moved, effects);
    } catch (const std::exception& error) {
        state_ = Watching{wait.next_tick};
        fail("The watcher's tick failed: ", error, effects);
    }
    return effects;
}

// The end of a tick that acted on a change: the pass, LastFileTime, and what is worth saying of
// the file's time. `still_changing`: the waits' bound came before the file was still.
void Session::tick_pass(std::string_view dat_dir, const FileLook& seen, bool still_changing, Effects& effects) {
    const TransferResult result = pass(dat_dir, seen.time, effects);
    if (!result.ok()) return;
    watcher_->acted_on(seen.time);
    const StatusText said = result.status;
    if (still_changing) {
        show(StatusText::of("Meas.txt was still changing after waiting " +
                                format_duration(std::chrono::round<std::chrono::seconds>(
                                    std::chrono::milliseconds(LoadedParm.Idle) + kSettleExtension)) +
                                "; its latest state was transferred to ",
                            said.path(), said.tail()),
             StatusKind::Failure, effects);
        return;
    }
    const auto ahead = seen.time - std::chrono::time_point_cast<FileTime::duration>(world_.now());
    if (ahead <= kAheadReported) return;
    const auto days = std::chrono::round<std::chrono::days>(ahead).count();
    show(StatusText::of("Meas.txt's time is " + std::to_string(days) + (days == 1 ? " day" : " days") +
                            " ahead of this PC's clock; reading transferred to ",
                        said.path(), said.tail()),
         StatusKind::Failure, effects);
}

Effects Session::clock_tick() {
    Effects effects;
    if (Settling* wait = std::get_if<Settling>(&state_)) {
        wait->next_clock += kClockPeriod;  // late: not made up for
        if (wait->next_clock <= world_.steady()) wait->next_clock = world_.steady() + kClockPeriod;
        show_countdown(*wait, effects);
    }
    return effects;
}

Effects Session::save(const ParmTexts& texts, const Reporter& report) {
    Effects effects;
    try {
        const SaveSummary saved = save_parm(texts, report, options_.parm_file, *world_.files);
        show(saved.status, saved.write_failed || saved.accepted == 0 ? StatusKind::Failure : StatusKind::News,
             effects);
    } catch (const std::exception& error) {
        fail("Save PARM failed: ", error, effects);
    }
    return effects;
}

Effects Session::handle(Event event, std::string_view dat_dir) {
    switch (event) {
    case Event::Tick:
        return tick(dat_dir);
    case Event::Clock:
        return clock_tick();
    case Event::SettleOver:
        return settle_over(dat_dir);
    }
    return {};
}

std::optional<Due> Session::due() const {
    switch (phase()) {
    case Phase::Stopped:
        return std::nullopt;
    case Phase::Watching:
        return Due{Event::Tick, std::get<Watching>(state_).next_tick};
    case Phase::Settling: {
        const Settling& wait = std::get<Settling>(state_);
        Due due{Event::Tick, wait.next_tick};
        if (wait.next_clock < due.at) due = {Event::Clock, wait.next_clock};
        if (wait.ends <= due.at) due = {Event::SettleOver, wait.ends};
        return due;
    }
    }
    return std::nullopt;
}

SessionView Session::view() const {
    SessionView view;
    view.phase = phase();
    view.running = phase() != Phase::Stopped;
    view.started_at = started_at_;
    view.boxes = boxes_;
    view.status = status_;
    if (const Settling* wait = std::get_if<Settling>(&state_)) view.settle_left = left_until(wait->ends, world_.steady());
    view.stale = alarm_.on();
    view.stale_limit = alarm_.limit();
    view.trend_gap = alarm_.trend_gap();
    view.transfers = counts_.transfers;
    view.failed_passes = counts_.failed_passes;
    view.unreadable_checks = counts_.unreadable_checks;
    view.last_transfer = counts_.last_transfer;
    view.meas_time = counts_.meas_time;
    view.latest = counts_.latest;
    return view;
}

std::string Session::watched_file() const {
    const std::string dir = LoadedParm.PathMeas.text();
    if (!meas_directory_set(dir)) return {};
    return shown_path(join_path(dir, kMeasTxtName));
}

TransferResult Session::pass(std::string_view dat_dir, const std::optional<FileTime>& meas_time, Effects& effects) {
    BoxDisplay display(boxes_);
    TransferResult result =
        transfer_meas(LoadedParm.PathMeas.text(), dat_dir, display, options_.decimal_separator, *world_.files);
    const Moment now = world_.now();
    for (std::size_t box = 0; box < kValueBoxes; ++box) {
        if (display.set[box]) set_at_[box] = now;
        const bool older = !result.ok() && !display.set[box] && set_at_[box].has_value();
        boxes_[box].older_from = older ? set_at_[box] : std::nullopt;
    }
    if (!result.ok()) {
        ++counts_.failed_passes;
        show(result.status, StatusKind::Failure, effects);
        return result;
    }
    ++counts_.transfers;
    counts_.last_transfer = now;
    counts_.latest = result.record;
    last_reading_ = now;
    const StatusText history_error = record(result.record, meas_time, effects);
    if (history_error.empty())
        show(result.status, StatusKind::News, effects);
    else
        show(history_error, StatusKind::Failure, effects);
    return result;
}

// A reading is recorded once: a pass that finds the one last recorded (the same 22 bytes, and no
// other modification time of Meas.txt known for it) adds nothing. The button's passes do not look
// at the file's time, so they take the time a tick saw, when one did.
StatusText Session::record(const MeasRecord& record, const std::optional<FileTime>& meas_time, Effects& effects) {
    const MeasBytes bytes = encode_meas(record);
    if (recorded_ && recorded_->bytes == bytes &&
        (!meas_time || !recorded_->meas_time || *meas_time == *recorded_->meas_time)) {
        if (meas_time) recorded_->meas_time = meas_time;
        return {};
    }
    recorded_ = Recorded{bytes, meas_time};
    effects.readings_changed = true;
    const Moment now = world_.now();
    if (const auto gap = alarm_.reading(world_.steady(), now)) {  // the alarm ends, saying how long the gap was
        status_log_.forget_repeats();
        effects.log.push_back(
            {StatusKind::News, now, StatusText::of("A new reading after a gap of " + format_duration(*gap))});
    }
    return readings_.add({now, record}).failure;
}

void Session::show(StatusText text, StatusKind kind, Effects& effects) {
    const Moment now = world_.now();
    effects.status_changed = true;
    // During the alarm a failure is its cause: logged when it is new, shown inside the alarm.
    if (alarm_.on() && kind == StatusKind::Failure) {
        if (alarm_.new_cause(text)) effects.log.push_back({kind, now, text});
        status_ = {stale_text(world_.steady()), kind, now};
        return;
    }
    StatusLog::Entry entry = status_log_.add(text, kind, now, world_.steady());
    effects.announce = effects.announce || entry.is_new;
    effects.log.insert(effects.log.end(), entry.log.begin(), entry.log.end());
    status_ = {std::move(text), kind, now};
}

void Session::show_countdown(const Settling& wait, Effects& effects) {
    // Shown, neither logged nor announced: the pass's outcome follows.
    status_ = {StatusText::of(settle_text(left_until(wait.ends, world_.steady()))), StatusKind::News, world_.now()};
    effects.status_changed = true;
}

StatusText Session::stale_text(SteadyTime now) const {
    const std::chrono::seconds gap = alarm_.silence(now);
    std::string lead =
        "No new reading for " +
        format_duration(gap < std::chrono::minutes{1} ? gap : std::chrono::round<std::chrono::minutes>(gap));
    if (const auto every = alarm_.every()) lead += " (they came every " + format_duration(*every) + ")";
    lead += ": ";
    if (!alarm_.cause().empty())
        return StatusText::of(lead + std::string(alarm_.cause().lead()), alarm_.cause().path(), alarm_.cause().tail());
    if (counts_.meas_time)
        lead += "Meas.txt last changed " +
                clock_text(std::chrono::time_point_cast<Moment::duration>(*counts_.meas_time)) + ", ";
    else
        lead += "Meas.txt has not been read, ";
    return StatusText::of(lead, watched_file());
}

// After a tick: starts the stale alarm when the silence passed its limit, or keeps its line up.
void Session::look_at_alarm(SteadyTime now, Effects& effects) {
    if (phase() == Phase::Stopped) return;
    if (alarm_.on()) {  // kept up: the line says for how long
        status_ = {stale_text(now), StatusKind::Failure, world_.now()};
        effects.status_changed = true;
        return;
    }
    if (!alarm_.check(now)) return;
    // The failure under way goes on inside the alarm, which ends with the next reading.
    if (status_log_.last_kind() == StatusKind::Failure) alarm_.new_cause(status_log_.last());
    status_log_.forget_repeats();
    const StatusText text = stale_text(now);
    const Moment wall = world_.now();
    StatusLog::Entry entry = status_log_.add(text, StatusKind::Failure, wall, now);
    effects.announce = effects.announce || entry.is_new;
    effects.log.insert(effects.log.end(), entry.log.begin(), entry.log.end());
    status_ = {text, StatusKind::Failure, wall};
    effects.status_changed = true;
    // The boxes hold an older reading.
    for (std::size_t box = 0; box < kValueBoxes; ++box)
        if (set_at_[box]) boxes_[box].older_from = set_at_[box];
}

void Session::fail(const char* what, const std::exception& error, Effects& effects) {
    show(StatusText::of(std::string(what) + error.what()), StatusKind::Failure, effects);
}

}  // namespace tovu
