// tovu-headless: Tovu without a window. Answers --help and --version, shows or saves the settings
// (--settings), or takes the working directory's one-copy lock, loads Tovu.bin and watches (or,
// with --once, makes one pass) until SIGTERM, SIGINT (Ctrl+C) or, on Windows, Ctrl+Break.
#include <chrono>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "instance_lock.h"
#include "notify.h"
#include "platform.h"
#include "printable_text.h"
#include "runner.h"
#include "settings_command.h"

namespace {

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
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
    tovu::InstanceLock lock;
    std::string why;
    if (!lock.acquire(tovu::current_directory_text(), "tovu-headless", why)) {
        print(stderr, "tovu-headless: " + why + "\n");
        return tovu::kExitNothingTransferred;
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
    return command.once ? run.once() : run.watch();
}
