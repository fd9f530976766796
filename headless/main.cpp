// tovu-headless: Tovu without a window. Answers --help and --version, shows or saves the settings
// (--settings), or enters the station's folder, checks what it needs there (service_start.h),
// takes the folder's one-copy lock, loads Tovu.bin and watches (or, with --once, makes one pass)
// until SIGTERM, SIGINT (Ctrl+C) or, on Windows, Ctrl+Break. A start refused before it has settings
// to watch takes no lock, so it leaves no Tovu.lock behind.
#include <chrono>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "instance_lock.h"
#include "notify.h"
#include "platform.h"
#include "printable_text.h"
#include "runner.h"
#include "service_start.h"
#include "settings_command.h"
#include "transfer.h"

namespace {

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Takes the station's lock: 0, or the exit status of a refusal, said on standard error.
int take_lock(tovu::InstanceLock& lock, const tovu::ServiceContext& context) {
    const std::string dir = tovu::current_directory_text();
    std::string why;
    if (lock.acquire(dir, "tovu-headless", why)) return 0;
    if (lock.held_elsewhere() || lock.error() == tovu::platform::kRefusedLink) {
        print(stderr, "tovu-headless: " + why + "\n");
        return tovu::kExitNothingTransferred;
    }
    const tovu::Refusal refusal = tovu::lock_refusal(context, lock.error(), dir, why);
    print(stderr, "tovu-headless: " + refusal.message + "\n");
    return refusal.status;
}

}  // namespace

int main(int argc, char* argv[]) {
    using tovu::Program;
    const tovu::CommandLine command = tovu::parse_command_line(argc, argv, Program::Headless);
    switch (command.action) {
    case tovu::CommandAction::ShowHelp:
        print(stdout, tovu::help_text(Program::Headless));
        return 0;
    case tovu::CommandAction::ShowVersion:
        print(stdout, tovu::version_text(Program::Headless));
        return 0;
    case tovu::CommandAction::UsageError:
        print(stderr,
              "tovu-headless: " + tovu::printable_text(command.error) + "\n" + tovu::usage_text(Program::Headless));
        return tovu::kExitNotSet;
    case tovu::CommandAction::OpenWindow:
    case tovu::CommandAction::Watch:
        break;
    }
    // Save PARM's code path, without a window: Tovu.bin only, so no lock is taken.
    if (command.settings) {
        const tovu::CommandOutput said = tovu::settings_command(command.typed);
        print(stdout, said.out);
        print(stderr, said.err);
        return said.status;
    }

    // From here on a request to stop waits for the next check between two events.
    tovu::platform::install_stop_handler();
    const tovu::ServiceContext context = tovu::service_context();
    tovu::Refusal refusal = tovu::enter_station(context);
    if (refusal.status == 0) refusal = tovu::check_settings_file(context);
    const tovu::LoadedParmResult settings = tovu::load_parm();
    if (refusal.status == 0) refusal = tovu::check_folders(context, settings.parm);
    if (refusal.status != 0) {
        print(stderr, "tovu-headless: " + refusal.message + "\n");
        return refusal.status;
    }
    // Settings to watch: the lock first. Without them the start below says what to do and ends.
    tovu::InstanceLock lock;
    if (tovu::meas_directory_set(settings.parm.PathMeas.text())) {
        if (const int status = take_lock(lock, context)) return status;
    }

    std::string notify_problem;
    const std::unique_ptr<tovu::Notifier> notifier = tovu::service_notifier(notify_problem);
    if (!notify_problem.empty())
        print(stderr, "tovu-headless: " + tovu::printable_text(notify_problem) +
                          "; the service manager is not told its state\n");
    tovu::HeadlessWorld world;
    world.sleep_until = [](tovu::SteadyTime until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return tovu::platform::wait_for_stop(left);
    };
    world.log = [](const std::string& line) { print(stderr, line + "\n"); };
    world.notifier = notifier.get();

    tovu::HeadlessRun run(tovu::run_options(command), {}, world);
    if (!run.start()) return tovu::kExitNotSet;
    if (!lock.held()) {  // Tovu.bin was saved since it was read above
        if (const int status = take_lock(lock, context)) return status;
    }
    return command.once ? run.once() : run.watch();
}
