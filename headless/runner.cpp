#include "runner.h"

#include <utility>

#include "clock_text.h"
#include "settings_command.h"
#include "transfer.h"

namespace tovu {

namespace {

SessionWorld with_steady(SessionWorld world, const HeadlessWorld& run_world) {
    world.steady = run_world.steady_now;
    return world;
}

}  // namespace

HeadlessRun::HeadlessRun(HeadlessOptions options, SessionWorld session_world, HeadlessWorld world)
    : options_(std::move(options)),
      session_world_(with_steady(std::move(session_world), world)),
      world_(std::move(world)),
      session_(session_options(options_.run), session_world_) {
    if (!options_.run.metrics_path.empty()) metrics_.emplace(options_.run.metrics_path);
    if (!world_.log) world_.log = [](const std::string&) {};
}

bool HeadlessRun::start() {
    const StartUp started = session_.start();
    dat_dir_ = setting_box_text(started.texts[1]);
    if (!meas_directory_set(session_.loaded_parm().PathMeas.text())) {
        // What start-up found wrong besides (a damaged Tovu.bin, the history file), without the
        // window's advice; then what to do here.
        for (const LogLine& line : started.effects.log) {
            const std::string& text = line.text.text;
            if (text != kDirectoryNotSet && text != kNoSettingsYet && !text.starts_with("Cannot read Tovu.bin")) log(line);
        }
        log({StatusKind::Failure, session_world_.now(), headless_unset_text(kParmFileName)});
        return false;
    }
    show(started.effects);
    if (world_.notifier) world_.notifier->ready();
    return true;
}

int HeadlessRun::once() {
    stopping_ = true;  // one pass, then the program ends: it is not watching
    const std::uint64_t before = session_.view().transfers;
    show(session_.run_stop(dat_dir_));
    return session_.view().transfers > before ? kExitStopped : kExitNothingTransferred;
}

int HeadlessRun::watch() {
    show(session_.run_stop(dat_dir_));  // Run pressed
    while (const std::optional<Due> due = session_.due()) {
        if (world_.sleep_until(due->at)) break;
        show(session_.handle(due->event, dat_dir_));
        if (due->event == Event::Tick && world_.notifier) world_.notifier->watchdog();
    }
    stopping_ = true;
    if (world_.notifier) world_.notifier->stopping();
    log({StatusKind::News, session_world_.now(),
         StatusText::of(session_.phase() == Phase::Settling ? "Stopped on request; the settle wait under way was dropped"
                                                            : "Stopped on request")});
    write_metrics(session_.view());
    return kExitStopped;
}

void HeadlessRun::show(const Effects& effects) {
    for (const LogLine& line : effects.log) log(line);
    const SessionView view = session_.view();
    if (effects.status_changed && world_.notifier)
        world_.notifier->status(clock_text(view.status.at) + " " + view.status.text.text);
    write_metrics(view);
}

void HeadlessRun::write_metrics(const SessionView& view) {
    if (!metrics_) return;
    MetricsSample sample = metrics_sample(session_, view, dat_dir_, session_world_.now());
    if (stopping_) sample.watching = false;
    if (const std::optional<LogLine> line = metrics_->update(sample)) log(*line);
}

void HeadlessRun::log(const LogLine& line) { world_.log(clock_text(line.at) + " " + line.text.text); }

}  // namespace tovu
