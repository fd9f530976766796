// No service manager that tovu-headless drives itself on POSIX systems (platform_service.h): there a
// station is a systemd service whose unit file is installed with the program, and its lines go to
// the journal through standard error.
#include "platform_service.h"

#include <cerrno>

namespace tovu::platform {

const bool kServiceCommands = false;

std::unique_ptr<ServiceManager> open_service_manager(std::string& error) {
    error = "tovu-headless adds no service on this system: a station is the systemd service tovu-headless@.service";
    return nullptr;
}

std::unique_ptr<EventLog> open_event_log(const std::string&) { return nullptr; }

bool run_as_service(const std::string&, const std::function<void(ServiceStatus&)>&, ErrorCode& error) {
    error = ENOSYS;
    return false;
}

}  // namespace tovu::platform
