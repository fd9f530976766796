// tovu-headless: Tovu without a window. Answers --help and --version, shows or saves the settings
// (--settings), adds or removes a station as a Windows service (station_service.h), runs as one
// when the service manager starts it (--service), or runs the station in the current folder
// (station.h) until SIGTERM, SIGINT (Ctrl+C) or, on Windows, Ctrl+Break.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "notify.h"
#include "platform.h"
#include "platform_service.h"
#include "printable_text.h"
#include "runner.h"
#include "service_start.h"
#include "settings_command.h"
#include "station.h"
#include "station_service.h"

namespace {

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void print_output(const tovu::CommandOutput& said) {
    print(stdout, said.out);
    print(stderr, said.err);
}

bool sleep_until(tovu::SteadyTime until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return tovu::platform::wait_for_stop(left);
}

// --add-service, --remove-service and --remove-all-services, with the system's service manager.
int service_command(const tovu::CommandLine& command) {
    using tovu::ServiceCommand;
    std::string error;
    const std::unique_ptr<tovu::platform::ServiceManager> manager = tovu::platform::open_service_manager(error);
    if (!manager) {
        print(stderr, "tovu-headless: the service manager cannot be opened (" + tovu::printable_text(error) +
                          "); run it as an administrator\n");
        return 1;
    }
    const tovu::Pause pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    tovu::CommandOutput said;
    if (command.service == ServiceCommand::Add)
        said = tovu::add_service(*manager, command, tovu::platform::program_path());
    else if (command.service == ServiceCommand::Remove)
        said = tovu::remove_service(*manager, command.service_name, pause);
    else
        said = tovu::remove_all_services(*manager, tovu::platform::program_path(), pause);
    print_output(said);
    return said.status;
}

// --service NAME: the station's run, handed to the service manager that started this process.
int run_service(const tovu::CommandLine& command) {
    const std::unique_ptr<tovu::platform::EventLog> log = tovu::platform::open_event_log(tovu::kEventSource);
    tovu::platform::ErrorCode error = 0;
    const bool served = tovu::platform::run_as_service(
        tovu::service_name(command.service_name),
        [&](tovu::platform::ServiceStatus& status) { tovu::serve_station(command, status, log.get(), sleep_until); },
        error);
    if (served) return 0;
    print(stderr, "tovu-headless: --service is how the service manager starts a station's service (" +
                      tovu::printable_text(tovu::platform::error_text(error)) +
                      "); at a terminal, run tovu-headless in the station's folder\n");
    return tovu::kExitNotSet;
}

}  // namespace

int main(int argc, char* argv[]) {
    using tovu::Program;
    const std::vector<std::string> given = tovu::platform::program_arguments(argc, argv);
    const std::vector<std::string_view> args(given.begin(), given.end());
    const tovu::CommandLine command = tovu::parse_command_line(args, "tovu-headless", Program::Headless);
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
        print_output(said);
        return said.status;
    }
    if (command.service != tovu::ServiceCommand::None && !tovu::platform::kServiceCommands) {
        print(stderr,
              "tovu-headless: the service commands are Windows's; on this system a station is the systemd "
              "service tovu-headless@.service (man tovu-headless)\n");
        return tovu::kExitNotSet;
    }
    if (command.service == tovu::ServiceCommand::Run) return run_service(command);
    if (command.service != tovu::ServiceCommand::None) return service_command(command);

    // From here on a request to stop waits for the next check between two events.
    tovu::platform::install_stop_handler();
    std::string notify_problem;
    const std::unique_ptr<tovu::Notifier> notifier = tovu::service_notifier(notify_problem);
    if (!notify_problem.empty())
        print(stderr, "tovu-headless: " + tovu::printable_text(notify_problem) +
                          "; the service manager is not told its state\n");
    tovu::StationWorld world;
    world.context = tovu::service_context();
    if (const char* station = std::getenv("TOVU_STATION")) world.station = station;
    world.notifier = notifier.get();
    world.sleep_until = sleep_until;
    world.log = [](tovu::LineKind, const std::string& line) { print(stderr, line + "\n"); };
    world.refuse = [](const std::string& message) { print(stderr, "tovu-headless: " + message + "\n"); };
    return tovu::run_station(command, world);
}
