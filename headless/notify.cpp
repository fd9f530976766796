#include "notify.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tovu {

namespace {

class Silent final : public Notifier {
public:
    void ready() override {}
    void status(const std::string&) override {}
    void watchdog() override {}
    void stopping() override {}
};

#ifndef _WIN32
// The address $NOTIFY_SOCKET names: an absolute path, or '@' and an abstract name (the '@' stands
// for the leading NUL byte). False with `problem` set for anything else.
bool notify_address(const std::string& name, sockaddr_un& address, socklen_t& length, std::string& problem) {
    address = {};
    address.sun_family = AF_UNIX;
    if (name.size() < 2 || (name.front() != '/' && name.front() != '@')) {
        problem = "NOTIFY_SOCKET is neither an absolute path nor an abstract name starting with '@': " + name;
        return false;
    }
    if (name.size() >= sizeof address.sun_path) {
        problem = "NOTIFY_SOCKET is longer than a socket's name may be: " + name;
        return false;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name.front() == '@') address.sun_path[0] = '\0';
    // A path is given with its NUL; an abstract name is exactly its bytes.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name.front() == '/' ? 1 : 0));
    return true;
}

// Whether the service manager wants watchdog beats from this process: $WATCHDOG_USEC set to a
// positive number, and $WATCHDOG_PID, when set, this process's id (a child started by the service
// does not beat for it).
bool watchdog_wanted() {
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (usec == nullptr || std::strtoull(usec, nullptr, 10) == 0) return false;
    const char* pid = std::getenv("WATCHDOG_PID");
    return pid == nullptr || std::strtoul(pid, nullptr, 10) == static_cast<unsigned long>(::getpid());
}

// One datagram per message, to the address taken at start: the environment stays as it is, so a
// restarted program finds $NOTIFY_SOCKET again. A message that cannot be sent (the manager gone)
// is dropped: the station goes on.
class ServiceManager final : public Notifier {
public:
    ServiceManager(int socket, const sockaddr_un& address, socklen_t length)
        : socket_(socket), address_(address), length_(length), watchdog_(watchdog_wanted()) {}
    ~ServiceManager() override { ::close(socket_); }
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    void ready() override { send("READY=1"); }
    void status(const std::string& line) override {
        std::string message = "STATUS=";
        for (const char c : line) message += c == '\n' ? ' ' : c;  // one line: the protocol's lines are fields
        send(message);
    }
    void watchdog() override {
        if (watchdog_) send("WATCHDOG=1");
    }
    void stopping() override { send("STOPPING=1"); }

private:
    void send(const std::string& message) {
        while (::sendto(socket_, message.data(), message.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address_), length_) < 0 &&
               errno == EINTR) {
        }
    }

    int socket_;
    sockaddr_un address_;
    socklen_t length_;
    bool watchdog_;
};
#endif

}  // namespace

std::unique_ptr<Notifier> service_notifier(std::string& problem) {
    problem.clear();
#ifndef _WIN32
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr || *name == '\0') return std::make_unique<Silent>();
    sockaddr_un address;
    socklen_t length = 0;
    if (!notify_address(name, address, length, problem)) return std::make_unique<Silent>();
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        problem = std::string("no socket for NOTIFY_SOCKET: ") + std::strerror(errno);
        return std::make_unique<Silent>();
    }
    return std::make_unique<ServiceManager>(socket, address, length);
#else
    return std::make_unique<Silent>();
#endif
}

}  // namespace tovu
