// What tovu-headless tells the service manager that started it: ready once the settings are
// loaded, the latest status line, a watchdog beat at every tick, and that it is stopping. Under
// systemd (Type=notify) these go to $NOTIFY_SOCKET through libsystemd's sd_notify, the library
// loaded only then; without libsystemd (Windows, a build without libsystemd-dev, a system without
// libsystemd.so.0) and outside such a service they go nowhere.
#pragma once

#include <memory>
#include <string>

namespace tovu {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void ready() = 0;
    virtual void status(const std::string& line) = 0;
    virtual void watchdog() = 0;
    virtual void stopping() = 0;
};

// The service manager's, when the program was started by one that listens; else one that does
// nothing. `problem` says why there is none although $NOTIFY_SOCKET is set (libsystemd could not be
// loaded); otherwise it is left empty.
std::unique_ptr<Notifier> service_notifier(std::string& problem);

}  // namespace tovu
