#include "session.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "clock_text.h"
#include "settings_command.h"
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

// A correction: the writer only added to what the reading was taken from, and the reading it now
// gives is the same count and stamp with other values.
bool finishes(const MeasRecord& taken, std::string_view taken_from, const MeasRecord& now, std::string_view source) {
    return source.size() > taken_from.size() && source.starts_with(taken_from) && now.Count == taken.Count &&
           now.Stamp == taken.Stamp && encode_meas(now) != encode_meas(taken);
}

// "value 2 was 002.000, is 002.250", for each value box whose text changed.
std::string replaced_values(const std::array<BoxView, kValueBoxes>& before,
                            const std::array<BoxView, kValueBoxes>& after) {
    std::string said;
    for (std::size_t box = 1; box < kValueBoxes; ++box) {
        if (before[box].text == after[box].text) continue;
        said += (said.empty() ? "" : ", ") + std::string("value ") + std::to_string(box) + " was " + before[box].text +
                ", is " + after[box].text;
    }
    return said;
}

}  // namespace

Schedule::Next::Next(Event e, SteadyTime when) : event(std::move(e)), at(when) {}

std::optional<Schedule::Next> Schedule::next() const {
    std::optional<Next> due;
    if (tick) due.emplace(SamplingTick{}, *tick);
    if (clock && (!due || *clock < due->at)) due.emplace(ClockTick{}, *clock);
    if (settle_over && (!due || *settle_over <= due->at)) due.emplace(SettleOver{}, *settle_over);
    return due;
}

// One event in one state: each pair answers in one place; a pair not named here changes nothing.
class Session::Step {
public:
    Step(Session& session, std::string_view dat_dir, Effects& effects)
        : s_(session), dat_dir_(dat_dir), effects_(effects) {}

    // Run/Stop: watching starts, or stops (a wait under way is dropped); then one pass at once.
    void on(const Stopped&, const RunStopPressed&) {
        s_.started_at_ = s_.world_.now();
        s_.alarm_.watch(s_.world_.steady());
        s_.state_ = Watching{s_.world_.steady() + kSamplingPeriod};
        button_pass();
    }
    void on(const Watching&, const RunStopPressed&) { stop(); }
    void on(const Settling&, const RunStopPressed&) { stop(); }

    void on(const Watching& watching, const SamplingTick&) { s_.tick(dat_dir_, watching, effects_); }
    // A tick never starts while a wait is under way; it looks only at the stale alarm.
    void on(const Settling& wait, const SamplingTick&) {
        const SteadyTime now = s_.world_.steady();
        Settling next = wait;
        next.next_tick = now + kSamplingPeriod;
        s_.state_ = next;
        s_.look_at_alarm(now, effects_);
    }

    void on(const Settling& wait, const SettleOver&) { s_.settle_over(dat_dir_, wait, effects_); }

    // The clock's step: a wait for a reading counts down in the status line.
    void on(const Settling& wait, const ClockTick&) {
        if (wait.purpose != WaitFor::Reading) return;
        Settling next = wait;
        const SteadyTime now = s_.world_.steady();
        next.next_clock += kClockPeriod;  // late: not made up for
        if (next.next_clock <= now) next.next_clock = now + kClockPeriod;
        s_.state_ = next;
        s_.show_countdown(next, effects_);
    }

    // Save PARM: LoadedParm stays as it is; what was saved takes effect at the next start.
    template <class State>
    void on(const State&, const SavePressed& save) {
        try {
            const SaveSummary saved = save_parm(save.texts, save.report, s_.options_.parm_file, *s_.world_.files);
            s_.show(saved.status, saved.write_failed || saved.accepted == 0 ? StatusKind::Failure : StatusKind::News,
                    effects_);
        } catch (const std::exception& error) {
            s_.fail("Save PARM failed: ", error, effects_);
        }
    }

    // A request to stop ends the run; a wait under way is dropped without its pass.
    void on(const Stopped&, const StopRequested&) { end("Stopped on request"); }
    void on(const Watching&, const StopRequested&) { end("Stopped on request"); }
    void on(const Settling&, const StopRequested&) { end("Stopped on request; the settle wait under way was dropped"); }

    // --once: one pass, then the run ends.
    void on(const Stopped&, const OnceAsked&) {
        button_pass();
        s_.state_ = Ended{};
    }

    template <class State, class Event>
    void on(const State&, const Event&) {}

private:
    void stop() {
        s_.alarm_.stop();
        s_.state_ = Stopped{};
        button_pass();
    }
    void end(const char* said) {
        s_.alarm_.stop();
        s_.state_ = Ended{};
        effects_.running_changed = true;
        s_.show(StatusText::of(said), StatusKind::News, effects_);
    }
    void button_pass() {
        effects_.running_changed = true;
        try {
            s_.pass(dat_dir_, std::nullopt, effects_);
        } catch (const std::exception& error) {
            s_.fail("The pass failed: ", error, effects_);
        }
    }

    Session& s_;
    std::string_view dat_dir_;
    Effects& effects_;
};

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
    idle_ = std::chrono::milliseconds(std::max<std::int32_t>(LoadedParm.Idle, 0));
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
    if (!watcher_->directory_set())
        started.outcome = !loaded.found            ? StartOutcome::NoSettings
                          : !loaded.reason.empty() ? StartOutcome::SettingsUnreadable
                                                   : StartOutcome::FolderNotSet;
    Effects& effects = started.effects;
    if (!history_error.empty()) show(history_error, StatusKind::Failure, effects);
    const bool headless = options_.front_end == FrontEnd::Headless;
    if (headless && started.outcome != StartOutcome::Ready) {
        show(headless_unset_text(loaded), StatusKind::Failure, effects);
    } else if (headless && !loaded.damage.empty()) {
        show(StatusText::of("Tovu.bin is damaged (" + loaded.damage +
                                "): check the settings, save them again with tovu-headless --settings and start "
                                "tovu-headless again; until then it is read as it stands: ",
                            loaded.error.path()),
             StatusKind::Failure, effects);
    } else if (!loaded.error.empty()) {
        show(loaded.error, StatusKind::Failure, effects);
    } else if (started.outcome != StartOutcome::Ready) {
        show(StatusText::of(loaded.found ? kDirectoryNotSet : kNoSettingsYet), StatusKind::Failure, effects);
    } else if (LoadedParm.Idle <= 0) {
        show(StatusText::of("Idle is " + std::to_string(LoadedParm.Idle) +
                            " ms in Tovu.bin, so the settle wait is off: Meas.txt is read as soon as its change is "
                            "seen; " +
                            (headless ? "save an Idle above 0 with tovu-headless --settings --idle MS"
                                      : "type an Idle above 0 in Idle and press Save PARM") +
                            ", then start again"),
             StatusKind::Failure, effects);
    }
    return started;
}

Effects Session::handle(const Event& event, std::string_view dat_dir) {
    Effects effects;
    const RunState current = state_;  // a step may replace state_
    Step step(*this, dat_dir, effects);
    std::visit([&step](const auto& state, const auto& e) { step.on(state, e); }, current, event);
    return effects;
}

// The watcher's tick: a change more than the threshold past LastFileTime starts the settle wait
// (or, without one, the pass); a change inside the minute may finish the reading just taken.
void Session::tick(std::string_view dat_dir, const Watching& watching, Effects& effects) {
    const SteadyTime now = world_.steady();
    // Ticks missed while a slow pass ran are not made up for: the next is a whole period on.
    SteadyTime next_tick = watching.next_tick + kSamplingPeriod;
    if (next_tick <= now) next_tick = now + kSamplingPeriod;
    state_ = Watching{next_tick};
    try {
        const TickCheck check = watcher_->check();
        if (check.outcome != TickOutcome::TimeUnreadable) counts_.meas_time = check.time;
        const FileLook look{check.time, check.size};
        const Settling wait{.next_tick = next_tick,
                            .began = look,
                            .seen = look,
                            .ends = now + idle_,
                            .bound = now + idle_ + kSettleExtension,
                            .next_clock = now + kClockPeriod};
        switch (check.outcome) {
        case TickOutcome::Changed:
            if (idle_.count() == 0)
                tick_pass(dat_dir, wait, false, effects);
            else
                start_wait(wait, effects);
            break;
        case TickOutcome::TimeUnreadable:
            ++counts_.unreadable_checks;
            show(check.status, StatusKind::Failure, effects);
            break;
        case TickOutcome::Unchanged:
            if (!check.status.empty()) {
                StatusText back = check.status;
                if (counts_.last_transfer) back.text += ", last reading " + clock_text(*counts_.last_transfer);
                show(back, StatusKind::News, effects);
            }
            if (taken_ && taken_->source_whole && look != taken_->seen) {
                Settling correction = wait;
                correction.purpose = WaitFor::Correction;
                if (idle_.count() == 0)
                    correct(dat_dir, look, effects);
                else
                    state_ = correction;
            }
            break;
        }
    } catch (const std::exception& error) {
        state_ = Watching{next_tick};
        fail("The watcher's tick failed: ", error, effects);
    }
    look_at_alarm(now, effects);
}

void Session::start_wait(const Settling& wait, Effects& effects) {
    state_ = wait;
    show_countdown(wait, effects);
}

// The settle timer ran out: Meas.txt is looked at again; still since the last look, or the waits'
// bound reached, the wait's work is done; otherwise the wait starts again.
void Session::settle_over(std::string_view dat_dir, const Settling& ended, Effects& effects) {
    Settling wait = ended;
    const SteadyTime now = world_.steady();
    if (now < wait.ends) return;  // a timer that came early: the wait is not over, and still due
    try {
        const FileTimeReading look = watcher_->look();
        const bool moved = look.time && FileLook{*look.time, look.size} != wait.seen;
        if (moved) {
            counts_.meas_time = *look.time;
            wait.seen = {*look.time, look.size};
            if (now < wait.bound) {
                wait.ends = std::min(now + idle_, wait.bound);
                start_wait(wait, effects);
                return;
            }
        }
        state_ = Watching{wait.next_tick};
        if (wait.purpose == WaitFor::Correction) {
            if (!moved) correct(dat_dir, wait.seen, effects);  // still changing at the bound: left to the minute
            return;
        }
        tick_pass(dat_dir, wait, moved, effects);
    } catch (const std::exception& error) {
        state_ = Watching{wait.next_tick};
        fail("The watcher's tick failed: ", error, effects);
    }
}

// The end of a tick that acted on a change: the pass, LastFileTime (the time the tick saw, so that
// a file that never goes still is still read once a minute), and what is worth saying of the
// file's time. `still_changing`: the waits' bound came before the file was still.
void Session::tick_pass(std::string_view dat_dir, const Settling& wait, bool still_changing, Effects& effects) {
    const TransferResult result = pass(dat_dir, wait.seen.time, effects);
    if (!result.ok()) return;
    watcher_->acted_on(wait.began.time);
    taken_ = Taken{result.record, result.source, result.source_whole, wait.seen};
    const StatusText said = result.status;
    if (still_changing) {
        show(StatusText::of("Meas.txt was still changing after waiting " +
                                format_duration(std::chrono::round<std::chrono::seconds>(idle_ + kSettleExtension)) +
                                "; its latest state was transferred to ",
                            said.path(), said.tail()),
             StatusKind::Failure, effects);
        return;
    }
    const auto ahead = wait.seen.time - std::chrono::time_point_cast<FileTime::duration>(world_.now());
    if (ahead <= kAheadReported) return;
    show(StatusText::of("Meas.txt's time is " + days_text(ahead) + " ahead of this PC's clock; reading transferred to ",
                        said.path(), said.tail()),
         StatusKind::Failure, effects);
}

void Session::correct(std::string_view dat_dir, const FileLook& seen, Effects& effects) {
    const Taken before = *taken_;
    taken_->seen = seen;  // this look is judged: the next change is looked at anew
    std::array<BoxView, kValueBoxes> texts = boxes_;
    BoxDisplay display(texts);
    const TransferResult result =
        transfer_meas(LoadedParm.PathMeas.text(), dat_dir, display, options_.decimal_separator, *world_.files,
                      [&before](const MeasRecord& record, std::string_view source) {
                          return finishes(before.record, before.source, record, source);
                      });
    if (result.error == TransferError::MeasDatNotWritten) {  // a correction it could not write
        ++counts_.failed_passes;
        effects.pass = PassOutcome::Failed;
        show(result.status, StatusKind::Failure, effects);
        return;
    }
    if (!result.ok()) return;  // no correction: any other change is the minute's
    const Moment now = world_.now();
    const std::string values = replaced_values(boxes_, texts);
    for (std::size_t box = 0; box < kValueBoxes; ++box) {
        if (display.set[box]) set_at_[box] = now;
        texts[box].older_from.reset();
    }
    boxes_ = texts;
    taken_ = Taken{result.record, result.source, result.source_whole, seen};
    effects.pass = PassOutcome::Transferred;
    counts_.last_transfer = now;
    counts_.latest = result.record;
    recorded_ = Recorded{encode_meas(result.record), seen.time};
    effects.readings_changed = true;
    const StatusText history_error = add_reading({now, result.record}, ReplacesNewest::Yes, effects);
    if (!history_error.empty()) {
        show(history_error, StatusKind::Failure, effects);
        return;
    }
    show(StatusText::of("Reading corrected, finished after it was taken (stamp " + std::to_string(result.record.Stamp) +
                            "): " + values + "; written to ",
                        result.status.path(), result.status.tail()),
         StatusKind::News, effects);
}

SessionView Session::view() const {
    SessionView view;
    view.phase = phase_of(state_);
    view.started_at = started_at_;
    view.boxes = boxes_;
    view.status = status_;
    if (const auto* watching = std::get_if<Watching>(&state_)) view.due.tick = watching->next_tick;
    if (const auto* wait = std::get_if<Settling>(&state_)) {
        view.due.tick = wait->next_tick;
        view.due.settle_over = wait->ends;
        if (wait->purpose == WaitFor::Reading) {
            view.due.clock = wait->next_clock;
            view.settle_left = left_until(wait->ends, world_.steady());
        }
    }
    if (watcher_) view.last_file_time = watcher_->last_file_time();
    view.stale = alarm_.on();
    view.stale_limit = alarm_.limit();
    view.trend_gap = alarm_.trend_gap();
    view.counts = counts_;
    return view;
}

std::string Session::watched_file() const {
    return watcher_ && watcher_->directory_set() ? shown_path(watcher_->meas_path()) : std::string();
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
        effects.pass = PassOutcome::Failed;
        show(advice(result.error, result.status), StatusKind::Failure, effects);
        return result;
    }
    ++counts_.transfers;
    effects.pass = PassOutcome::Transferred;
    counts_.last_transfer = now;
    counts_.latest = result.record;
    const StatusText history_error = record(result.record, meas_time, effects);
    if (history_error.empty())
        show(result.status, StatusKind::News, effects);
    else
        show(history_error, StatusKind::Failure, effects);
    return result;
}

StatusText Session::advice(TransferError error, const StatusText& said) const {
    if (options_.front_end == FrontEnd::Headless && error == TransferError::MeasDatNotSet)
        return StatusText::of(kHeadlessDatNotSet);
    return said;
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
    return add_reading({now, record}, ReplacesNewest::No, effects);
}

// Adds the reading to the ring and the history file; a line the file held without its end, kept
// and ended by this append, is said once in the log. Empty, or why the file was not written.
StatusText Session::add_reading(const Reading& reading, ReplacesNewest replaces, Effects& effects) {
    AddedReading added = readings_.add(reading, replaces);
    if (!added.ended_line.empty()) effects.log.push_back({StatusKind::News, world_.now(), added.ended_line});
    return added.failure;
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

// The countdown is shown, neither logged nor announced: the pass's outcome follows. A failure in
// view stays there until a pass succeeds.
void Session::show_countdown(const Settling& wait, Effects& effects) {
    if (wait.purpose != WaitFor::Reading || status_.kind == StatusKind::Failure) return;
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
    if (!is_running(phase_of(state_))) return;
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
