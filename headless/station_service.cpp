/*
 * Adds, removes and runs stations as services of the Windows service manager. The command line
 * that service_config stores ties these together: it carries the station's options to the service,
 * and is_station_command_line later reads it back to tell station services from others, so
 * quoted_argument and split_command_line must stay each other's inverse. add_service makes its
 * checks before it creates anything, and what fails after that becomes a note, not an error.
 * serve_station wraps run_station between the reports StartPending and Stopped, and service_exit
 * decides which endings the manager answers with a restart.
 */
#include "station_service.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "parm_record.h"
#include "path_text.h"
#include "platform.h"
#include "printable_text.h"
#include "station.h"
#include "transfer.h"

namespace tovu {

namespace {

// Part of the service's name and so of its account: changing it would leave services already added
// beyond the reach of --remove-service.
constexpr std::string_view kServicePrefix = "tovu-";
constexpr std::size_t kNameLimit = 32;

// Changes ASCII letters only and does not depend on the locale; other bytes, such as those of
// UTF-8 letters, stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// For program names, whose case Windows ignores. The size test comes first, because std::equal
// reads as many characters of `b` as `a` has.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The folder `dir` as an absolute path without a separator at its end (a drive's or the file
// system's root keeps its own).
std::string absolute_folder(const std::string& dir) {
    std::error_code error;
    // Through u8string the bytes are read as UTF-8; a plain string would be read in the code page
    // on Windows.
    const std::u8string text(dir.begin(), dir.end());
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text), error);
    // When the absolute path cannot be found, the folder is used as it was given, and the caller's
    // check of the folder decides.
    if (error) path = std::filesystem::path(text);
    path = path.lexically_normal();
    // A separator at the end leaves an empty file name, and parent_path drops it: "C:\lab\"
    // becomes "C:\lab". "C:\" has no relative part and is left alone.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return platform::path_text(path);
}

std::string tovu_bin_of(const std::string& folder) { return join_path(folder, kParmFileName); }

// A line of the error stream: what went wrong, written out by printable_text.
std::string error_line(const std::string& text) { return "tovu-headless: " + printable_text(text) + "\n"; }

// Every service that runs a station.
std::vector<std::string> station_services(platform::ServiceManager& manager, std::string_view program = {}) {
    std::vector<std::string> found;
    for (const std::string& name : manager.names()) {
        const std::optional<std::string> command_line = manager.command_line(name);
        // A service whose command line the manager does not give is passed over. An empty
        // `program` accepts any copy of tovu-headless, a given one only that copy.
        if (command_line && is_station_command_line(*command_line, program)) found.push_back(name);
    }
    return found;
}

// Stops the service `name` when it runs, waiting up to kStopWait, and removes it. What was done
// goes to `said`; false when it could not be removed.
bool stop_and_remove(platform::ServiceManager& manager, const std::string& name, const Pause& pause,
                     CommandOutput& said) {
    using platform::ServiceState;
    // Stays true for a service that was not running, so the message below mentions no wait.
    bool stopped = true;
    const ServiceState state = manager.state(name);
    if (state != ServiceState::Stopped && state != ServiceState::Missing) {
        std::string error;
        // A service in StopPending has been asked already. A failed request is only noted: the
        // wait and the removal still follow.
        if (state != ServiceState::StopPending && !manager.stop(name, error))
            said.err += error_line("The service " + name + " was not stopped (" + error + ")");
        constexpr std::chrono::milliseconds kStep{100};
        stopped = false;
        // Time is counted in pauses, not read from a clock: a wait of 10 s would be 100 looks at
        // 100 ms each, and the time the looks themselves take is not counted.
        for (auto waited = std::chrono::milliseconds{0}; waited < kStopWait; waited += kStep) {
            const ServiceState now = manager.state(name);
            if (now == ServiceState::Stopped || now == ServiceState::Missing) {
                stopped = true;
                break;
            }
            pause(kStep);
        }
    }
    std::string error;
    // Asked for even when the wait ran out: Windows marks a running service for deletion and takes
    // it away once it has stopped. So `stopped` changes the message, not the result.
    if (!manager.remove(name, error)) {
        said.err += error_line("The service " + name + " could not be removed (" + error + ")");
        return false;
    }
    said.out += "Removed the service " + name +
                (stopped ? std::string()
                         : " (it had not stopped after " + std::to_string(kStopWait.count()) +
                               " s; the service manager takes it away once it has)") +
                "; the station's folder stays as it is, with Tovu.bin, Meas.dat and the history file.\n";
    return true;
}

// Removes the event source once no station is left to write to it.
void remove_unused_source(platform::ServiceManager& manager, CommandOutput& said) {
    // The search names no program, because stations of every copy share the one source: a station
    // run by another copy keeps it in place.
    if (!station_services(manager).empty() || !manager.has_event_source(kEventSource)) return;
    std::string error;
    if (manager.remove_event_source(kEventSource, error))
        said.out += std::string("Removed the event source ") + kEventSource + ", which no station uses any more.\n";
    else
        said.err +=
            error_line(std::string("The event source ") + kEventSource + " could not be removed (" + error + ")");
}

}  // namespace

// The station "lab1" becomes the service "tovu-lab1". The name is not checked here; the add and
// remove commands call station_name_mistake first.
std::string service_name(std::string_view station_name) {
    return std::string(kServicePrefix) + std::string(station_name);
}

// The virtual account that Windows keeps for a service of this name, without a password to manage:
// "lab1" gives "NT SERVICE\tovu-lab1". It must follow service_name exactly.
std::string service_account(std::string_view station_name) { return "NT SERVICE\\" + service_name(station_name); }

// Empty means the name is good. The rule is strict because the name goes unquoted into the
// service's command line and into the commands shown to the user; a leading '-' would look like an
// option there.
std::string station_name_mistake(std::string_view name) {
    // Ranges are spelled out because isalnum depends on the locale and is undefined for negative
    // char values.
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    };
    // The test for an empty name stands first, so front() is not reached without a character.
    if (name.empty() || name.size() > kNameLimit || !std::all_of(name.begin(), name.end(), allowed) ||
        name.front() == '-' || name.front() == '.')
        return "a station's name is 1 to " + std::to_string(kNameLimit) +
               " letters, digits, '-', '_' and '.', not starting with '-' or '.', not \"" + printable_text(name) + "\"";
    return {};
}

std::string quoted_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) return std::string(argument);
    std::string out = "\"";
    // Backslashes are held back until the next character shows what they mean: one before a quote
    // comes out as three and the quote, one before a letter as one.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote is escaped; others stand as they are.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');  // before the closing quote
    return out + "\"";
}

// Undoes quoted_argument. Spaces and tabs split only outside quotes, and a quote left open runs to
// the end of the text.
std::vector<std::string> split_command_line(std::string_view command_line) {
    std::vector<std::string> args;
    std::string arg;
    // Kept apart from `arg` being empty, so that a pair of quotes yields an empty argument while a
    // run of spaces yields none.
    bool in_arg = false;
    bool quoted = false;
    std::size_t backslashes = 0;
    for (const char c : command_line) {
        if (c == '\\') {
            ++backslashes;
            in_arg = true;
            continue;
        }
        if (c == '"') {
            // Each pair before a quote is one backslash, and an odd one left over makes the quote
            // a plain character: three give a backslash and a quote, two give a backslash and open
            // or close the quoting.
            arg.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1)
                arg += '"';
            else
                quoted = !quoted;
            backslashes = 0;
            in_arg = true;
            continue;
        }
        // No quote followed, so the held backslashes are ordinary ones, as in C:\lab.
        arg.append(backslashes, '\\');
        backslashes = 0;
        if ((c == ' ' || c == '\t') && !quoted) {
            if (in_arg) args.push_back(std::move(arg));
            // push_back moved from `arg`, and clear() brings it back to a known, empty state.
            arg.clear();
            in_arg = false;
            continue;
        }
        arg += c;
        in_arg = true;
    }
    // Backslashes at the very end have no character after them to write them out in the loop.
    arg.append(backslashes, '\\');
    if (in_arg) args.push_back(std::move(arg));
    return args;
}

bool is_station_command_line(std::string_view command_line, std::string_view program) {
    const std::vector<std::string> args = split_command_line(command_line);
    if (args.empty() || (!program.empty() && !same_letters(args.front(), program))) return false;
    const std::size_t slash = args.front().find_last_of("\\/");
    // Without a separator the whole argument is the file name.
    const std::string_view file = std::string_view(args.front()).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!same_letters(file, "tovu-headless.exe") && !same_letters(file, "tovu-headless")) return false;
    // The search starts after the program's own path and wants --service as an argument by itself,
    // the way service_config writes it; the form --service=NAME would not be found.
    return std::find(args.begin() + 1, args.end(), "--service") != args.end();
}

// Expects a checked name and an absolute folder: a Windows service does not start in the directory
// where it was added, so a relative folder would lead elsewhere.
platform::ServiceConfig service_config(const CommandLine& command, const std::string& folder,
                                       const std::string& program) {
    platform::ServiceConfig config;
    config.name = service_name(command.service_name);
    config.display_name = "Tovu station " + command.service_name;
    config.description = "Passes each new reading of the station in " + folder +
                         " from Meas.txt on to Meas.dat (tovu-headless; its lines are in the Application log, "
                         "source Tovu)";
    // A program in a folder with spaces is quoted, giving for instance "C:\My
    // Tools\tovu-headless.exe" --service lab1 --station C:\lab. The name needs no quotes, since
    // station_name_mistake allows neither spaces nor quotes in it.
    config.command_line =
        quoted_argument(program) + " --service " + command.service_name + " --station " + quoted_argument(folder);
    // Option and value are quoted as one argument, so a value with spaces stays attached to its
    // option.
    if (!command.history.empty()) config.command_line += " " + quoted_argument("--history=" + command.history);
    // Unset and 0 differ: unset adds nothing and leaves the program's default, 0 writes "off", and
    // 90 writes "90s".
    if (command.stale_after) {
        const auto seconds = command.stale_after->count();
        config.command_line += " --stale-after " + (seconds == 0 ? std::string("off") : std::to_string(seconds) + "s");
    }
    if (!command.metrics.empty()) config.command_line += " " + quoted_argument("--metrics=" + command.metrics);
    config.account = service_account(command.service_name);
    config.restart_after = {kRestartDelay};
    config.reset_after = kFailureCountReset;
    return config;
}

// The refusals up to create() leave the system as it was. From there on the service exists, so
// later troubles go to `said.err` without changing the status.
CommandOutput add_service(platform::ServiceManager& manager, const CommandLine& command, const std::string& program) {
    CommandOutput said;
    if (const std::string mistake = station_name_mistake(command.service_name); !mistake.empty())
        return {kExitNotSet, "", error_line(mistake)};
    const std::string name = service_name(command.service_name);
    const std::string folder = absolute_folder(command.station);
    if (platform::path_kind(folder) != platform::PathKind::Directory)
        return {1, "", error_line("The station's folder is not there: " + folder)};
    // Without settings the service would end with kExitNotSet at once, and service_exit does not
    // have that restarted.
    if (platform::path_kind(tovu_bin_of(folder)) != platform::PathKind::RegularFile)
        return {1, "",
                error_line("The station's folder has no Tovu.bin; save its settings there first (in that folder: "
                           "tovu-headless --settings --meas-txt DIR --meas-dat DIR), then add the service: " +
                           folder)};
    // Any state but Missing means the name is taken, be it by a station or by another program.
    if (manager.state(name) != platform::ServiceState::Missing)
        return {1, "",
                error_line("There is a service " + name + " already (sc qc " + name +
                           " shows it); remove it first with tovu-headless --remove-service " + command.service_name)};

    const platform::ServiceConfig config = service_config(command, folder, program);
    std::string error;
    std::vector<std::string> not_taken;
    if (!manager.create(config, error, not_taken))
        return {1, "", error_line("The service " + name + " could not be added (" + error + ")")};
    for (const std::string& part : not_taken)
        said.err +=
            error_line("The service manager did not take " + part + "; the service " + name + " was added without it");
    if (!manager.add_event_source(kEventSource, program, error))
        said.err += error_line(std::string("The event source ") + kEventSource + " could not be added (" + error +
                               "): the Event Viewer shows the station's lines without their text");

    const std::string tovu_bin = tovu_bin_of(folder);
    // Loaded by its full path, because this command has not entered the station's folder as the
    // service will.
    const LoadedParmResult settings = load_parm(std::filesystem::path(std::u8string(tovu_bin.begin(), tovu_bin.end())));
    const std::string& account = config.account;
    said.out += "Added the service " + name + " (\"" + config.display_name + "\"): it watches in " +
                printable_text(folder) + " as " + account + ", starts at boot and again " +
                std::to_string(kRestartDelay.count()) +
                " s after a failure; its lines go to the Event Log "
                "(Application, source " +
                kEventSource + ").\n";
    // The grants its account needs, as an administrator types them.
    said.out +=
        "Its account needs to write the station's folder, the Meas.dat folder and the metrics file's, and to read "
        "the Meas.txt folder:\n";
    // Only prints the command; no rights are changed here. (OI)(CI) lets files and subfolders
    // inherit the grant, M is modify, and RX is read and execute.
    const auto grant = [&](const std::string& dir, const char* rights) {
        // Another PC's share knows no account of this one but the PC's own (DOMAIN\PC$).
        if (dir.starts_with("\\\\"))
            said.out += "  " + printable_text(dir) +
                        " is another PC's share, which sees the service as this PC's own account: give that "
                        "account the access there\n";
        else
            said.out += "  icacls " + printable_text(quoted_argument(dir)) + " /grant \"" + account + ":(OI)(CI)" +
                        rights + "\"\n";
    };
    // Modify, because the service makes its lock file in this folder.
    grant(folder, "M");
    const std::string dat = setting_box_text(settings.texts[1]);
    const std::string meas = setting_box_text(settings.texts[0]);
    // Skipped when Meas.dat goes to the station's folder itself, which the line above has granted.
    if (!dat.empty() && dat != folder) grant(dat, "M");
    if (!meas.empty()) grant(meas, "RX");
    if (!command.metrics.empty()) {  // written beside itself and renamed over itself: its folder
        const std::filesystem::path metrics(std::u8string(command.metrics.begin(), command.metrics.end()));
        // A relative metrics path counts from the station's folder, which the service enters
        // before its run: out\m.prom for the station C:\lab asks for a grant on C:\lab\out.
        const std::filesystem::path in_station =
            std::filesystem::path(std::u8string(folder.begin(), folder.end())) / metrics;
        grant(platform::path_text((metrics.is_absolute() ? metrics : in_station).parent_path()), "M");
    }
    said.out += "Then start it: sc start " + name + "\n";
    return said;
}

// Takes the station's name without the prefix, as it was given to --service when the service was
// added.
CommandOutput remove_service(platform::ServiceManager& manager, const std::string& name, const Pause& pause) {
    if (const std::string mistake = station_name_mistake(name); !mistake.empty())
        return {kExitNotSet, "", error_line(mistake)};
    const std::string service = service_name(name);
    const std::optional<std::string> command_line = manager.command_line(service);
    if (!command_line) return {1, "", error_line("There is no service " + service)};
    // The prefix alone proves nothing: another program's service may be called tovu-something too,
    // and it must not be removed. Any copy of tovu-headless is accepted here.
    if (!is_station_command_line(*command_line))
        return {1, "",
                error_line("The service " + service + " runs no station of tovu-headless (its command line: " +
                           *command_line + "); it is left as it is")};
    CommandOutput said;
    // Status 1 means that the removal failed; a service that is merely slow to stop still counts
    // as removed.
    said.status = stop_and_remove(manager, service, pause, said) ? 0 : 1;
    // Comes after the removal, because a station that is still listed keeps the event source.
    remove_unused_source(manager, said);
    return said;
}

// Touches only the stations that run this very `program`; those of a copy elsewhere stay. Finding
// none is said, but is not a failure.
CommandOutput remove_all_services(platform::ServiceManager& manager, const std::string& program, const Pause& pause) {
    CommandOutput said;
    const std::vector<std::string> services = station_services(manager, program);
    // The names were gathered before the first removal, so the manager's list does not change
    // under the loop. One failure sets the status and the others are still tried.
    for (const std::string& service : services)
        if (!stop_and_remove(manager, service, pause, said)) said.status = 1;
    if (services.empty()) said.out += "No station's service runs " + printable_text(program) + ".\n";
    remove_unused_source(manager, said);
    return said;
}

// Without a default case, a compiler can warn when a LineKind is added; a value outside the list
// is logged as an error, like an ending.
platform::EventType event_type(LineKind kind) {
    switch (kind) {
    case LineKind::News:
        return platform::EventType::Information;
    case LineKind::Failure:
        return platform::EventType::Warning;
    case LineKind::Ending:
        break;
    }
    return platform::EventType::Error;
}

// The station's name leads, because all stations write to one source and the reader has to tell
// them apart.
std::string event_text(std::string_view station_name, std::string_view line) {
    return printable_text(std::string(station_name) + ": " + std::string(line));
}

// Decides about the restart. Stopping on request is no failure, and the three statuses on the
// second line need someone to act first, so a restart would only repeat them. Others are reported
// as failed: kExitNoAccess gives {true, 3}, so the station comes up once the access is granted.
platform::ServiceExit service_exit(int status) {
    if (status == kExitStopped) return {};
    if (status == kExitNothingTransferred || status == kExitNotSet || status == kExitFenced) return {};
    return {true, static_cast<unsigned long>(status)};
}

std::string ending_text(std::string_view station_name, int status) {
    const std::string lead = "The service stopped on a failure (exit status " + std::to_string(status) + "); ";
    // Asks service_exit rather than the status itself, so the text cannot promise a restart that
    // the manager is not told to make.
    if (service_exit(status).failed)
        return lead + "the service manager starts it again in " + std::to_string(kRestartDelay.count()) + " s";
    return lead + "it is not started again by itself: once the line before is seen to, start it with sc start " +
           service_name(station_name);
}

// Returns only when the station's run is over. `log` may be null, and the lines are then dropped
// while the service runs all the same.
void serve_station(const CommandLine& command, platform::ServiceStatus& status, platform::EventLog* log,
                   const std::function<bool(SteadyTime until)>& sleep_until) {
    // Reported before any other work, because the service manager waits only a limited time for a
    // starting service to show progress.
    status.report(platform::ServiceState::StartPending);
    const std::string station_name = command.service_name;
    const auto say = [&](LineKind kind, const std::string& line) {
        if (log) log->write(event_type(kind), event_text(station_name, line));
    };
    // Declared before `world`, which keeps a pointer to it, and lives until run_station has
    // returned.
    ServiceManagerNotifier notifier(status);
    StationWorld world;
    // Set by hand, since the variables that service_context looks for come from systemd. The user
    // is the account that add_service granted rights to, so a refusal names the same one.
    world.context.under_service = true;
    world.context.user = service_account(station_name);
    world.station = command.station;
    world.notifier = &notifier;
    world.sleep_until = sleep_until;
    world.log = say;
    world.refuse = [&](const std::string& message) { say(LineKind::Ending, message); };
    // Names the user the process really runs as, which shows when the service was given another
    // account than its own.
    say(LineKind::News, "Started as the service " + service_name(station_name) + " in " + command.station +
                            ", running as the user " + platform::user_name());
    const int exit_status = run_station(command, world);
    // Follows the refusal or failure already logged, which is "the line before" that the text
    // speaks of.
    if (exit_status != kExitStopped) say(LineKind::Ending, ending_text(station_name, exit_status));
    // Has to come last: once Stopped is reported, the process may be ended at any moment, and a
    // line written after it could be lost.
    status.report(platform::ServiceState::Stopped, service_exit(exit_status));
}

}  // namespace tovu
