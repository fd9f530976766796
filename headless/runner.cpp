/*
 * Drives a Session without a window and passes what comes of each event to the log, the notifier
 * and the metrics file. start() must come first and succeed, since it fills dat_dir_, which goes
 * to the session with every later event. Then once() or watch() sends events through handle(),
 * which ends in follow().
 */
#include "runner.h"

#include <utility>

#include "clock_text.h"
#include "settings_command.h"

namespace tovu {

namespace {

SessionWorld with_steady(SessionWorld world, const HeadlessWorld& run_world) {
    world.steady = run_world.steady_now;
    return world;
}

SessionOptions headless_session_options(const RunOptions& options) {
    SessionOptions session = session_options(options);
    session.front_end = FrontEnd::Headless;
    return session;
}

}  // namespace

// The initializers run in the order the members are declared: the clock is copied out of `world`
// before `world` is moved from.
HeadlessRun::HeadlessRun(RunOptions options, SessionWorld session_world, HeadlessWorld world)
    : session_world_(with_steady(std::move(session_world), world)),
      world_(std::move(world)),
      session_(headless_session_options(options), session_world_) {
    if (!options.metrics_path.empty()) metrics_.emplace(options.metrics_path);
    if (!world_.log) world_.log = [](LineKind, const std::string&) {};
}

bool HeadlessRun::start() {
    const StartUp started = session_.start();
    dat_dir_ = setting_box_text(started.texts[1]);
    if (started.outcome != StartOutcome::Ready) {
        // A failed start skips follow(), so no status, ready notice or metrics go out, only these
        // lines.
        for (const LogLine& line : started.effects.log) log(line, true);
        return false;
    }
    follow(started.effects);
    if (world_.notifier) world_.notifier->ready();
    return true;
}

int HeadlessRun::once() {
    return handle(OnceAsked{}).pass == PassOutcome::Transferred ? kExitStopped : kExitNothingTransferred;
}

int HeadlessRun::watch() {
    handle(RunStopPressed{});
    // Read anew each turn, as the event just handled can change what is due; with nothing due, the
    // loop ends.
    while (const std::optional<Schedule::Next> due = session_.view().due.next()) {
        if (world_.sleep_until(due->at)) {
            if (world_.notifier) world_.notifier->stopping();
            handle(StopRequested{});
            break;
        }
        handle(due->event);
        if (std::holds_alternative<SamplingTick>(due->event) && world_.notifier) world_.notifier->watchdog();
    }
    return kExitStopped;
}

Effects HeadlessRun::handle(const Event& event) {
    Effects effects = session_.handle(event, dat_dir_);
    follow(effects);
    return effects;
}

void HeadlessRun::follow(const Effects& effects) {
    for (const LogLine& line : effects.log) log(line);
    const SessionView view = session_.view();
    if (effects.status_changed && world_.notifier)
        world_.notifier->status(clock_text(view.status.at) + " " + view.status.text.text);
    // Runs after every event, even one that logs nothing; a line it returns goes straight to
    // log(), so it cannot set off another update.
    if (metrics_)
        if (const std::optional<LogLine> line =
                metrics_->update(metrics_sample(session_, view, dat_dir_, session_world_.now())))
            log(*line);
}

void HeadlessRun::log(const LogLine& line, bool ending) {
    // `ending` outranks the line's own kind: a Failure line from a failed start is logged as
    // Ending.
    const LineKind kind = ending                             ? LineKind::Ending
                          : line.kind == StatusKind::Failure ? LineKind::Failure
                                                             : LineKind::News;
    world_.log(kind, clock_text(line.at) + " " + line.text.text);
}

}  // namespace tovu
