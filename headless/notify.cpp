#include "notify.h"

#include <cstdint>
#include <cstdlib>

#ifdef TOVU_HAVE_SYSTEMD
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
// sd_notify with the environment left as it is: a restarted program finds $NOTIFY_SOCKET again.
class Systemd final : public Notifier {
public:
    Systemd() {
        std::uint64_t usec = 0;
        watchdog_ = sd_watchdog_enabled(0, &usec) > 0;
    }
    void ready() override { sd_notify(0, "READY=1"); }
    void status(const std::string& line) override {
        std::string message = "STATUS=";
        for (const char c : line) message += c == '\n' ? ' ' : c;  // one line: the protocol's lines are fields
        sd_notify(0, message.c_str());
    }
    void watchdog() override {
        if (watchdog_) sd_notify(0, "WATCHDOG=1");
    }
    void stopping() override { sd_notify(0, "STOPPING=1"); }

private:
    bool watchdog_ = false;
};
#endif

}  // namespace

std::unique_ptr<Notifier> service_notifier() {
#ifdef TOVU_HAVE_SYSTEMD
    if (std::getenv("NOTIFY_SOCKET") != nullptr) return std::make_unique<Systemd>();
#endif
    return std::make_unique<Silent>();
}

}  // namespace tovu
