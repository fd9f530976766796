#include "runner.h"

#include <algorithm>
#include <utility>

#include "clock_text.h"
#include "settings_command.h"
#include "transfer.h"
#include "utf8_text.h"

namespace tovu {

namespace {

// A setting's text as the window's box shows it: cut at the first NUL (a never-set directory
// field is all NULs), without spaces at either end.
std::string box_text(const std::string& text) {
    const std::string_view shown(text.data(), std::min(text.find('\0'), text.size()));
    return std::string(trim_spaces(shown));
}

std::string clock_of(Moment moment) { return format_clock(local_tm(moment)); }

enum class Due { Tick, Clock, SettleOver };

}  // namespace

HeadlessRun::HeadlessRun(HeadlessOptions options, SessionWorld session_world, HeadlessWorld world)
    : options_(std::move(options)),
      session_world_(std::move(session_world)),
      world_(std::move(world)),
      session_(options_.session, session_world_) {
    if (!options_.metrics_path.empty()) metrics_.emplace(options_.metrics_path);
    if (!world_.log) world_.log = [](const std::string&) {};
}

bool HeadlessRun::start() {
    const StartUp started = session_.start();
    dat_dir_ = box_text(started.texts[1]);
    if (!meas_directory_set(session_.loaded_parm().PathMeas.text())) {
        log({StatusKind::Failure, session_world_.now(), headless_unset_text(options_.session.parm_file)});
        return false;
    }
    show(started.view);
    if (world_.notifier) world_.notifier->ready();
    return true;
}

int HeadlessRun::once() {
    stopping_ = true;  // one pass, then the program ends: it is not watching
    const SessionView& view = session_.run_stop(dat_dir_);
    show(view);
    return view.transfers > 0 ? kExitStopped : kExitNothingTransferred;
}

int HeadlessRun::watch() {
    show(session_.run_stop(dat_dir_));  // Run pressed
    SteadyTime next_tick = world_.steady_now() + kTickEvery;
    for (;;) {
        Due due = Due::Tick;
        SteadyTime when = next_tick;
        if (clock_due_ && *clock_due_ < when) {
            due = Due::Clock;
            when = *clock_due_;
        }
        if (settle_due_ && *settle_due_ <= when) {
            due = Due::SettleOver;
            when = *settle_due_;
        }
        if (world_.sleep_until(when)) break;
        switch (due) {
        case Due::SettleOver:
            settle_due_.reset();
            clock_due_.reset();
            show(session_.settle_over(dat_dir_));
            break;
        case Due::Clock:
            *clock_due_ += kClockEvery;
            show(session_.clock_tick());
            break;
        case Due::Tick: {
            // Ticks missed while a slow pass ran are not made up for: the next is a whole period on.
            const SteadyTime now = world_.steady_now();
            next_tick += kTickEvery;
            if (next_tick <= now) next_tick = now + kTickEvery;
            show(session_.tick(dat_dir_));
            if (world_.notifier) world_.notifier->watchdog();
            break;
        }
        }
    }
    stopping_ = true;
    if (world_.notifier) world_.notifier->stopping();
    const bool settling = session_.state() == RunState::Settling;
    log({StatusKind::News, session_world_.now(),
         StatusText::of(settling ? "Stopped on request; the settle wait under way was dropped"
                                 : "Stopped on request")});
    write_metrics(session_.view());
    return kExitStopped;
}

void HeadlessRun::show(const SessionView& view) {
    for (const LogLine& line : view.log) log(line);
    switch (view.settle_timer) {
    case SettleTimer::Start: {
        const SteadyTime now = world_.steady_now();
        settle_due_ = now + view.settle_for;
        clock_due_ = now + kClockEvery;
        break;
    }
    case SettleTimer::Stop:
        settle_due_.reset();
        clock_due_.reset();
        break;
    case SettleTimer::Leave:
        break;
    }
    if (view.status_changed && world_.notifier)
        world_.notifier->status(clock_of(view.status.at) + " " + view.status.text.text);
    write_metrics(view);
}

void HeadlessRun::write_metrics(const SessionView& view) {
    if (!metrics_) return;
    MetricsSample sample = metrics_sample(session_, view, dat_dir_, session_world_.now());
    if (stopping_) sample.watching = false;
    if (const std::optional<LogLine> line = metrics_->update(sample)) log(*line);
}

void HeadlessRun::log(const LogLine& line) { world_.log(clock_of(line.at) + " " + line.text.text); }

}  // namespace tovu
