// One station's run, whoever started it: a terminal, systemd or the Windows service manager. It
// enters the station's folder, checks what it needs there (service_start.h), takes the folder's
// one-copy lock, loads Tovu.bin and watches (or, with --once, makes one pass) until asked to stop.
// A start refused before it has settings to watch takes no lock, so it leaves no Tovu.lock
// behind. What it says goes to `log` and `refuse`: standard error at a terminal and under systemd, the Event
// Log under the Windows service manager.
#pragma once

#include <functional>
#include <string>

#include "command_line.h"
#include "notify.h"
#include "runner.h"
#include "service_start.h"

namespace tovu {

struct StationWorld {
    ServiceContext context;
    std::string station;  // the folder to enter first; empty: the current one
    Notifier* notifier = nullptr;
    // Sleeps until `until` or a request to stop: true when asked to stop.
    std::function<bool(SteadyTime until)> sleep_until;
    // A line of the run, with its clock.
    std::function<void(LineKind kind, const std::string& line)> log;
    // A start refused before the run: what and why, one printable line (an ending).
    std::function<void(const std::string& message)> refuse;
};

// The run of the station: its exit status (runner.h, service_start.h).
int run_station(const CommandLine& command, const StationWorld& world);

}  // namespace tovu
