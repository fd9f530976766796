// A station as a service of the Windows service manager: the commands that add it (a service
// tovu-NAME that runs tovu-headless in the station's folder as its own virtual account, restarted
// after a failure) and remove it, and what its run tells the manager and the Event Log. Standard
// C++ only: the manager and the log come through the platform layer (platform_service.h), and the
// tests give their own.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "notify.h"
#include "platform_service.h"
#include "runner.h"
#include "settings_command.h"

namespace tovu {

// The Application log's source of every station's lines.
inline constexpr const char* kEventSource = "Tovu";
// The failure actions: a failed station is started again after this (the systemd unit's
// RestartSec=), every time; the count of failures starts again after a day without one.
inline constexpr std::chrono::seconds kRestartDelay{10};
inline constexpr std::chrono::seconds kFailureCountReset{86400};
// How long --remove-service waits for a running station to stop before it removes it all the same.
inline constexpr std::chrono::seconds kStopWait{10};

// The service of the station named `station_name`: "tovu-station1".
std::string service_name(std::string_view station_name);
// Its virtual account, "NT SERVICE\tovu-station1".
std::string service_account(std::string_view station_name);
// What is wrong with `name` as a station's name (1 to 32 letters, digits, '-', '_' and '.' of
// ASCII, not starting with '-' or '.'); empty when nothing is.
std::string station_name_mistake(std::string_view name);

// `argument` as one argument of a Windows command line, which the system splits again into the
// same text (CommandLineToArgvW, the C run-time): as it stands when it holds no space, tab or
// quote and is not empty; otherwise in quotes, each quote and the backslashes before a quote (or
// before the closing one) doubled.
std::string quoted_argument(std::string_view argument);

// A Windows command line split into its arguments as the C run-time splits it: white space apart
// outside quotes; 2n backslashes and a quote are n backslashes and a quote that opens or closes;
// 2n+1 backslashes and a quote are n backslashes and the quote itself; other backslashes stand.
std::vector<std::string> split_command_line(std::string_view command_line);

// Whether `command_line` is one a station's service runs: tovu-headless started with --service.
// With `program`, only tovu-headless at that path (the letters' case aside).
bool is_station_command_line(std::string_view command_line, std::string_view program = {});

// What the service manager is given for the station of --add-service in `command`, in the folder
// `folder` (absolute), run by `program`.
platform::ServiceConfig service_config(const CommandLine& command, const std::string& folder,
                                       const std::string& program);

// Waits while a stopping service is asked again; tests give their own.
using Pause = std::function<void(std::chrono::milliseconds)>;

// --add-service NAME --station DIR: the folder must hold Tovu.bin; the service must not be there
// yet. Adds it and the event source, and says what the account needs (icacls lines) and how to
// start it. 0 when it was added, 1 when refused or the manager would not, 2 for a name it cannot
// take.
CommandOutput add_service(platform::ServiceManager& manager, const CommandLine& command, const std::string& program);
// --remove-service NAME: stops the station's service, removes it, and removes the event source
// when no station is left. A service that is no station's is left alone.
CommandOutput remove_service(platform::ServiceManager& manager, const std::string& name, const Pause& pause);
// --remove-all-services: the same for every station `program` runs, then the event source when no
// station is left (what the uninstaller runs).
CommandOutput remove_all_services(platform::ServiceManager& manager, const std::string& program, const Pause& pause);

// What tovu-headless tells the service manager as it runs: running once its settings are loaded,
// stopping when asked to (the run's status lines go to the Event Log instead).
class ServiceManagerNotifier final : public Notifier {
public:
    explicit ServiceManagerNotifier(platform::ServiceStatus& status) : status_(status) {}
    void ready() override { status_.report(platform::ServiceState::Running); }
    void status(const std::string&) override {}
    void watchdog() override {}
    void stopping() override { status_.report(platform::ServiceState::StopPending); }

private:
    platform::ServiceStatus& status_;
};

// A line of a station's run as its event: "station1: <line>", written out by printable_text;
// news as information, a failure or the stale alarm as a warning, what the run ends on as an error.
platform::EventType event_type(LineKind kind);
std::string event_text(std::string_view station_name, std::string_view line);

// How the service manager is told that the run ended with `status`: a stop, or a failure that its
// failure actions answer with a restart. Refusals a restart cannot mend (no Meas.txt folder to
// watch, another Tovu in the folder) are stops, as the systemd unit's RestartPreventExitStatus=.
platform::ServiceExit service_exit(int status);
// The last event of a run that ended with `status` (not 0): whether it is started again.
std::string ending_text(std::string_view station_name, int status);

// The station's whole run as the service `command.service_name` under the manager: start pending,
// the run (run_station), its lines to `log` (nullptr: none), and stopped with its exit.
void serve_station(const CommandLine& command, platform::ServiceStatus& status, platform::EventLog* log,
                   const std::function<bool(SteadyTime until)>& sleep_until);

}  // namespace tovu
