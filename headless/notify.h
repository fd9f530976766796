// What tovu-headless tells the service manager that started it: ready once the settings are
// loaded, the latest status line, a watchdog beat at every tick, and that it is stopping. Under
// systemd (Type=notify) these are datagrams to the socket named by $NOTIFY_SOCKET (a path, or an
// abstract name written with a leading '@'), one message a datagram ("READY=1", "STATUS=...",
// "WATCHDOG=1", "STOPPING=1"), sent by this program itself: no library is needed. Outside such a
// service, and on Windows, they go nowhere.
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
// nothing. `problem` says why there is none although $NOTIFY_SOCKET is set (a name that is no
// socket's, a socket that cannot be made); otherwise it is left empty.
std::unique_ptr<Notifier> service_notifier(std::string& problem);

}  // namespace tovu
