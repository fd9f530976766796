#include "notify.h"

#include <cstdint>
#include <cstdlib>

#ifdef TOVU_HAVE_SYSTEMD
#include <dlfcn.h>
#include <systemd/sd-daemon.h>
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

#ifdef TOVU_HAVE_SYSTEMD
// libsystemd's two calls, found in the library loaded at run time. Loading it only under a service
// manager keeps it, and the libraries it needs in turn, out of every other start: a console run or a
// --once from a script pays nothing for them. Its header gives the calls' types, so a mismatch does
// not compile.
struct SystemdCalls {
    decltype(&::sd_notify) notify = nullptr;
    decltype(&::sd_watchdog_enabled) watchdog_enabled = nullptr;
};

// The library stays loaded until the program ends: the calls are used until then.
bool load_systemd(SystemdCalls& calls, std::string& problem) {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        problem = std::string("libsystemd.so.0 could not be loaded") + (why ? ": " + std::string(why) : "");
        return false;
    }
    calls.notify = reinterpret_cast<decltype(calls.notify)>(::dlsym(library, "sd_notify"));
    calls.watchdog_enabled =
        reinterpret_cast<decltype(calls.watchdog_enabled)>(::dlsym(library, "sd_watchdog_enabled"));
    if (calls.notify == nullptr || calls.watchdog_enabled == nullptr) {
        problem = "libsystemd.so.0 has no sd_notify or sd_watchdog_enabled";
        return false;
    }
    return true;
}

// sd_notify with the environment left as it is: a restarted program finds $NOTIFY_SOCKET again.
class Systemd final : public Notifier {
public:
    explicit Systemd(const SystemdCalls& calls) : calls_(calls) {
        std::uint64_t usec = 0;
        watchdog_ = calls_.watchdog_enabled(0, &usec) > 0;
    }
    void ready() override { calls_.notify(0, "READY=1"); }
    void status(const std::string& line) override {
        std::string message = "STATUS=";
        for (const char c : line) message += c == '\n' ? ' ' : c;  // one line: the protocol's lines are fields
        calls_.notify(0, message.c_str());
    }
    void watchdog() override {
        if (watchdog_) calls_.notify(0, "WATCHDOG=1");
    }
    void stopping() override { calls_.notify(0, "STOPPING=1"); }

private:
    SystemdCalls calls_;
    bool watchdog_ = false;
};
#endif

}  // namespace

std::unique_ptr<Notifier> service_notifier(std::string& problem) {
    problem.clear();
#ifdef TOVU_HAVE_SYSTEMD
    if (std::getenv("NOTIFY_SOCKET") != nullptr) {
        SystemdCalls calls;
        if (load_systemd(calls, problem)) return std::make_unique<Systemd>(calls);
    }
#endif
    return std::make_unique<Silent>();
}

}  // namespace tovu
