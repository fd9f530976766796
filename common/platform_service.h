// The system's service manager and event log, as tovu-headless adds a station as a service, removes
// it, and runs under the manager: on Windows the service control manager and the Event Log
// (platform_service_win32.cpp); elsewhere there is none of this kind (platform_service_posix.cpp:
// a systemd unit's files do it there). One interface, so that the logic above it (headless/) is
// standard C++ and its tests give their own fakes. Every text crossing it is UTF-8. Nothing here
// throws.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace tovu::platform {

// Whether this system's service manager is driven by tovu-headless itself (--add-service and the
// others): true on Windows.
extern const bool kServiceCommands;

// A service as it is added: what the service manager keeps of it.
struct ServiceConfig {
    std::string name;          // its key, "tovu-station1": sc query NAME
    std::string display_name;  // what the Services console shows
    std::string description;
    std::string command_line;  // the program and its arguments, each quoted as the system splits them
    std::string account;       // the account it runs as: a virtual account, "NT SERVICE\tovu-station1"
    // The failure actions: after a failure (a crash, or a stop that reports a failure) the manager
    // starts it again after the first delay, then the second, and so on, the last one repeating;
    // the count of failures starts again after `reset_after` without one.
    std::vector<std::chrono::seconds> restart_after;
    std::chrono::seconds reset_after{0};

    bool operator==(const ServiceConfig&) const = default;
};

enum class ServiceState { Missing, Stopped, StartPending, Running, StopPending, Other };

// The service manager, opened with the rights to add and remove services (an administrator's).
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Adds the service, started at boot, with its failure actions, its own service SID and no
    // privilege beyond what every process has. False with `error` when it cannot. A part of the
    // configuration the manager did not take (a manager that lacks it) is named in `not_taken`, one
    // line each, and the service is added without it.
    virtual bool create(const ServiceConfig& config, std::string& error, std::vector<std::string>& not_taken) = 0;
    // Removes the service (the manager takes it away once it has stopped). False with `error`.
    virtual bool remove(const std::string& name, std::string& error) = 0;
    // Asks the running service to stop. False with `error` when it cannot be asked.
    virtual bool stop(const std::string& name, std::string& error) = 0;
    virtual ServiceState state(const std::string& name) = 0;
    // The command line the manager starts the service with; nullopt when there is no such service.
    virtual std::optional<std::string> command_line(const std::string& name) = 0;
    // The names of every service there is.
    virtual std::vector<std::string> names() = 0;
    // The event source `source` of the Application log, its messages in `message_file` (a program
    // with a message table): added, or taken away. False with `error` when it cannot.
    virtual bool add_event_source(const std::string& source, const std::string& message_file, std::string& error) = 0;
    virtual bool remove_event_source(const std::string& source, std::string& error) = 0;
    virtual bool has_event_source(const std::string& source) = 0;
};

// The service manager of this system; nullptr with `error` when there is none or it cannot be
// opened so (not an administrator).
std::unique_ptr<ServiceManager> open_service_manager(std::string& error);

// The kinds of an event, as the Event Viewer shows them, and the message of each in the message
// table of tovu-headless (headless/messages.mc): their numbers are the events' ids.
enum class EventType { Information = 1, Warning = 2, Error = 3 };

class EventLog {
public:
    virtual ~EventLog() = default;
    // One event of `type` whose text is `text`, one printable line.
    virtual void write(EventType type, const std::string& text) = 0;
};

// The Application log under the source `source`; nullptr where the system has none.
std::unique_ptr<EventLog> open_event_log(const std::string& source);

// How a service's run ended, as the service manager is told: a stop, or a failure with its code,
// which the failure actions answer with a restart.
struct ServiceExit {
    bool failed = false;
    unsigned long code = 0;  // the service's own exit code, with `failed`

    bool operator==(const ServiceExit&) const = default;
};

// What a service tells the manager about itself while it runs.
class ServiceStatus {
public:
    virtual ~ServiceStatus() = default;
    // StartPending, Running, StopPending or Stopped (with `exit`). Running takes stop requests.
    virtual void report(ServiceState state, ServiceExit exit = {}) = 0;
};

// Hands this thread to the service manager, which runs `body` as the service `name` on a thread
// of its own, and returns when `body` has ended (it reports Stopped last). A stop from the manager
// is reported at once as StopPending and becomes request_stop(). False with `error` when this
// process was not started by the service manager (or there is none), and `body` never runs.
bool run_as_service(const std::string& name, const std::function<void(ServiceStatus& status)>& body, ErrorCode& error);

}  // namespace tovu::platform
