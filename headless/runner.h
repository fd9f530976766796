// tovu-headless's run without its process: the session driven by its own schedule instead of a
// window's timers. Watching starts at once (as if Run were pressed); then the run sleeps until the
// event the session says is due (its tick every 2 s; during a settle wait, the countdown every
// 500 ms and the wait's end), so an idle run wakes once a tick. A request to stop ends the sleep
// and is the session's last event. The run only maps: each log line is one line "hh:mm:ss <text>",
// and the metrics file and the service manager follow each event's view. Standard C++ only; tests
// give their own clock and sleep.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "front_end.h"
#include "metrics.h"
#include "notify.h"
#include "session.h"

namespace tovu {

// The exit statuses.
inline constexpr int kExitStopped = 0;             // stopped on request; --once transferred
inline constexpr int kExitNothingTransferred = 1;  // --once without a transfer; another Tovu runs here
inline constexpr int kExitNotSet = 2;              // no Meas.txt directory to watch; a usage error

// What a line of the run reports, as a service manager's log sorts its lines: news (information),
// a failure the run goes on after or the stale alarm (a warning), or what it ends on (an error).
enum class LineKind { News, Failure, Ending };

// What the run takes from the world; tests give their own.
struct HeadlessWorld {
    // The run's steady clock, the session's too.
    std::function<SteadyTime()> steady_now = [] { return std::chrono::steady_clock::now(); };
    // Sleeps until `until`, or less when asked to stop: true when asked to stop.
    std::function<bool(SteadyTime until)> sleep_until;
    std::function<void(LineKind kind, const std::string& line)> log;  // one line, without its line end
    Notifier* notifier = nullptr;                                     // nullptr: none
};

class HeadlessRun {
public:
    HeadlessRun(RunOptions options, SessionWorld session_world, HeadlessWorld world);

    // Loads the settings; false, with what to do logged (LineKind::Ending), when there is no
    // Meas.txt directory to watch.
    bool start();
    // --once: one pass; kExitStopped when it transferred a reading, else kExitNothingTransferred.
    int once();
    // Watches until asked to stop; kExitStopped.
    int watch();

private:
    Effects handle(const Event& event);
    // The log, the service manager's status and the metrics file after an event.
    void follow(const Effects& effects);
    void log(const LogLine& line, bool ending = false);

    SessionWorld session_world_;
    HeadlessWorld world_;
    Session session_;
    std::optional<MetricsFile> metrics_;
    std::string dat_dir_;  // the Meas.dat directory, as the window's box would hold it
};

}  // namespace tovu
