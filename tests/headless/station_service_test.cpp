// A station as a Windows service, through the platform layer's interfaces with fakes of the service
// manager, the service's status and the Event Log: the service's command line as the system splits
// it, the names, what --add-service gives the manager and what it refuses, what --remove-service
// and --remove-all-services take away and leave, the states a run reports with its exit, a stop
// request from another thread (the service manager's control handler) ending a run within a
// second, and the events its lines become. Real files in a scratch station folder; runs on Linux
// and, under Wine, on Windows.
#include "station_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "instance_lock.h"
#include "parm_record.h"
#include "platform.h"
#include "service_start.h"
#include "temp_dir_test.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using platform::EventType;
using platform::ServiceExit;
using platform::ServiceState;
using testing::path_text;

// The service manager: services by name with their command lines and states, the event sources,
// and what was asked of it.
class FakeManager final : public platform::ServiceManager {
public:
    // A service that came through create() keeps the default state Stopped and has its whole
    // config; one that came through add_other has only its command line and state set, so its
    // config.name is empty and the map's key is the name to go by.
    struct Service {
        platform::ServiceConfig config;
        ServiceState state = ServiceState::Stopped;
        int stops_after = 0;  // queries of its state, once asked to stop, before it is stopped; -1: never
    };
    std::map<std::string, Service> services;
    std::map<std::string, std::string> sources;  // source -> message file
    // Copied into create()'s parts while create() still returns true: this plays a service that
    // was added with some of its settings missing, which is a different case from refuse_create.
    std::vector<std::string> not_taken;          // what create() says it did not take
    bool refuse_create = false;
    // In the order of the calls: create, stop, remove and the removal of an event source. The
    // queries and add_event_source leave no entry, so a test can compare the whole list without
    // caring how often a state was asked for.
    std::vector<std::string> asked;

    // Plants a service as if it had been there before the test: create() is not called, so nothing
    // is added to asked, and services[name] makes the entry if there is none yet.
    void add_other(const std::string& name, const std::string& command_line, ServiceState state) {
        services[name].config.command_line = command_line;
        services[name].state = state;
    }

    // The attempt is noted before the refusal, and a refusal leaves the services as they were. A
    // name already taken is not turned down here, its config would just be overwritten, so the
    // refusal of an existing service has to come from add_service itself.
    bool create(const platform::ServiceConfig& config, std::string& error, std::vector<std::string>& parts) override {
        asked.push_back("create " + config.name);
        if (refuse_create) {
            error = "Access is denied.";
            return false;
        }
        services[config.name].config = config;
        parts = not_taken;
        return true;
    }
    // Takes the service away whatever its state, also while it is StopPending; the removal of a
    // station that never stops depends on that. A name erased once fails the second time with the
    // error text.
    bool remove(const std::string& name, std::string& error) override {
        asked.push_back("remove " + name);
        if (services.erase(name) == 1) return true;
        error = "The specified service does not exist as an installed service.";
        return false;
    }
    // Only asks: the service becomes StopPending, and the later calls of state() bring it to
    // Stopped. The name must exist, since at() throws for an unknown one.
    bool stop(const std::string& name, std::string&) override {
        asked.push_back("stop " + name);
        services.at(name).state = ServiceState::StopPending;
        return true;
    }
    // Not a plain read: each query of a service that is stopping moves it one step nearer to
    // Stopped, so the fake needs no clock and a caller that waits must keep asking.
    ServiceState state(const std::string& name) override {
        const auto found = services.find(name);
        if (found == services.end()) return ServiceState::Missing;
        Service& service = found->second;
        // The order of the conditions matters: the count goes down only while a stop is pending
        // and it is not negative. With stops_after 3, three queries answer StopPending (3, 2, 1
        // going down to 0) and the fourth finds 0 and answers Stopped; with 0 the first query
        // does. With -1 the second condition fails each time, so it stays StopPending for good.
        if (service.state == ServiceState::StopPending && service.stops_after >= 0 && service.stops_after-- == 0)
            service.state = ServiceState::Stopped;
        return service.state;
    }
    std::optional<std::string> command_line(const std::string& name) override {
        const auto found = services.find(name);
        if (found == services.end()) return std::nullopt;
        return found->second.config.command_line;
    }
    // A copy of the names in the map's order, so a caller can remove services while it walks
    // through the list.
    std::vector<std::string> names() override {
        std::vector<std::string> all;
        for (const auto& [name, service] : services) all.push_back(name);
        return all;
    }
    bool add_event_source(const std::string& source, const std::string& file, std::string&) override {
        sources[source] = file;
        return true;
    }
    // Succeeds also for a source that is not registered. Because the call is noted in asked, a
    // removal that should not have been tried shows up in a test even if it changed nothing.
    bool remove_event_source(const std::string& source, std::string&) override {
        asked.push_back("remove source " + source);
        sources.erase(source);
        return true;
    }
    bool has_event_source(const std::string& source) override { return sources.count(source) == 1; }
};

class RecordingStatus final : public platform::ServiceStatus {
public:
    // Each report replaces last_exit, so after a run it holds what came with the final state. The
    // time is taken inside the call that reports Stopped, which leaves out whatever the run does
    // afterwards.
    void report(ServiceState state, ServiceExit exit) override {
        states.push_back(state);
        last_exit = exit;
        if (state == ServiceState::Stopped) stopped_at = std::chrono::steady_clock::now();
    }
    std::vector<ServiceState> states;
    ServiceExit last_exit;
    // Stays at the clock's epoch if Stopped is never reported, and then fails the check that the
    // stop came after the request.
    std::chrono::steady_clock::time_point stopped_at{};
};

class RecordingLog final : public platform::EventLog {
public:
    void write(EventType type, const std::string& text) override { events.push_back({type, text}); }
    std::vector<std::pair<EventType, std::string>> events;
};

// Parses as the headless program does, from views: the strings behind args must live at least
// until the call returns.
CommandLine parsed(std::vector<std::string_view> args) {
    return parse_command_line(args, "tovu-headless", Program::Headless);
}

// For removals whose waiting is of no interest: the fake moves on by queries and not by time, so
// returning at once changes nothing but how long the test takes.
const Pause kNoPause = [](std::chrono::milliseconds) {};

TEST(StationService, ArgumentsAsTheSystemSplitsThem) {
    const struct {
        const char* argument;
        const char* quoted;
    } rows[] = {
        {"station1", "station1"},
        {"D:\\Lab\\Station1", "D:\\Lab\\Station1"},
        {"D:\\", "D:\\"},  // no space: the backslash stands
        {"C:\\Program Files\\Tovu\\bin\\tovu-headless.exe", "\"C:\\Program Files\\Tovu\\bin\\tovu-headless.exe\""},
        {"D:\\Lab Station\\", "\"D:\\Lab Station\\\\\""},  // a backslash before the closing quote doubled
        {"", "\"\""},
        {"a\tb", "\"a\tb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},  // a backslash before a quote doubled, the quote escaped
        {"a\\\\b c", "\"a\\\\b c\""},  // backslashes before no quote stand as they are
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(quoted_argument(row.argument), row.quoted);
        // Split again, among others, it is the same text.
        EXPECT_EQ(split_command_line("x.exe " + quoted_argument(row.argument) + " --once"),
                  (std::vector<std::string>{"x.exe", row.argument, "--once"}));
    }
    // How the system splits what it did not quote itself.
    EXPECT_EQ(split_command_line("  a  \\\\server\\share\\x.exe\t\"b c\"d \\\\\\\"e "),
              (std::vector<std::string>{"a", "\\\\server\\share\\x.exe", "b cd", "\\\"e"}));
}

TEST(StationService, NamesOfStations) {
    EXPECT_EQ(service_name("station1"), "tovu-station1");
    EXPECT_EQ(service_account("station1"), "NT SERVICE\\tovu-station1");
    // The last name is at the upper limit: 26 letters and 6 digits make 32 characters. The list of
    // bad names has the same one with a seventh digit, 33.
    for (const char* good : {"station1", "Lab_2.north", "a", "x-1", "abcdefghijklmnopqrstuvwxyz012345"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(station_name_mistake(good), "");
    }
    // Besides the empty and the overlong name these hold what would upset a path or a command line
    // (space, slash, backslash, newline), a leading '-' or '.', and a letter outside ASCII, given
    // as its two UTF-8 bytes.
    for (const char* bad :
         {"", "-x", ".x", "a b", "a\\b", "a/b", "st\xc3\xa4tion", "abcdefghijklmnopqrstuvwxyz0123456", "a\nb"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(station_name_mistake(bad), "");
    }
    // The rejected name is repeated in the message with its newline written as a backslash and an
    // n, so the message stays one line.
    EXPECT_EQ(station_name_mistake("a\nb"),
              "a station's name is 1 to 32 letters, digits, '-', '_' and '.', not starting with '-' or '.', not "
              "\"a\\nb\"");
}

TEST(StationService, StationCommandLines) {
    const std::string program = "C:\\Program Files\\Tovu\\bin\\tovu-headless.exe";
    // An empty program accepts a station of whatever copy of tovu-headless; a path accepts only
    // stations run by that very program.
    const struct {
        const char* name;
        std::string command_line;
        std::string program;
        bool station;
    } rows[] = {
        {"a station", "\"" + program + "\" --service s1 --station D:\\Lab\\S1", "", true},
        {"of this program, the case aside", "\"C:\\PROGRAM FILES\\Tovu\\bin\\TOVU-HEADLESS.EXE\" --service s1", program,
         true},
        {"of another copy", "D:\\tools\\tovu-headless.exe --service s1 --station D:\\S1", program, false},
        {"of another copy, any program", "D:\\tools\\tovu-headless.exe --service s1 --station D:\\S1", "", true},
        {"tovu-headless without --service", "\"" + program + "\" --once", "", false},
        {"--service only in a path", "\"" + program + "\" --station \"D:\\a --service b\"", "", false},
        {"another program", "C:\\Windows\\System32\\svchost.exe -k netsvcs --service x", "", false},
        {"a program whose name ends alike", "C:\\x\\my-tovu-headless.exe --service s1", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The decision is made on the split arguments and not on the raw text. In the row with
        // --service inside a path, splitting leaves D:\a --service b as one argument, so it does
        // not count. The program's file name must match as a whole too: my-tovu-headless.exe ends
        // alike and is turned down.
        EXPECT_EQ(is_station_command_line(row.command_line, row.program), row.station);
    }
}

// What the manager is given: the program and the folder quoted, the options as given, the virtual
// account, a restart 10 s after each failure.
TEST(StationService, ConfigurationOfAnAddedStation) {
    const std::string program = "C:\\Program Files\\Tovu\\bin\\tovu-headless.exe";
    // Expected lines show how options are written back. An option's value is joined to it with '='
    // for the paths, so that quoting takes in the whole argument: --metrics with a space in its
    // path gets its opening quote before the dashes. A duration comes back in seconds: 15m is 15 *
    // 60 = 900s.
    const struct {
        const char* name;
        std::vector<std::string_view> args;
        std::string command_line;
    } rows[] = {
        {"the station alone",
         {"--add-service", "s1", "--station", "D:\\Lab\\S1"},
         "\"" + program + "\" --service s1 --station D:\\Lab\\S1"},
        {"with the options it runs with",
         {"--add-service", "s1", "--station", "D:\\Lab\\S1", "--history", "D:\\Lab\\S1\\h.csv", "--stale-after", "15m",
          "--metrics", "C:\\Program Files\\windows_exporter\\textfile_inputs\\tovu-s1.prom"},
         "\"" + program +
             "\" --service s1 --station D:\\Lab\\S1 --history=D:\\Lab\\S1\\h.csv --stale-after 900s "
             "\"--metrics=C:\\Program Files\\windows_exporter\\textfile_inputs\\tovu-s1.prom\""},
        {"the stale alarm off",
         {"--add-service", "s1", "--station", "D:\\S1", "--stale-after", "off"},
         "\"" + program + "\" --service s1 --station D:\\S1 --stale-after off"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine command = parsed(row.args);
        // Adding a service parses as the Watch action, since the command carries the options the
        // station will run with. A parse that failed stops the row here with its error text,
        // before the configuration is compared.
        ASSERT_EQ(command.action, CommandAction::Watch) << command.error;
        const platform::ServiceConfig config = service_config(command, command.station, program);
        EXPECT_EQ(config.command_line, row.command_line);
        EXPECT_EQ(config.name, "tovu-s1");
        EXPECT_EQ(config.account, "NT SERVICE\\tovu-s1");
        EXPECT_EQ(config.restart_after, std::vector<std::chrono::seconds>{10s});
        // 86400 s is 24 hours.
        EXPECT_EQ(config.reset_after, std::chrono::seconds{86400});
        // What the service is started with reads back as the station's run.
        const CommandLine run = parsed({"--service", "s1", "--station", command.station});
        EXPECT_EQ(run.service, ServiceCommand::Run);
    }
}

class StationServiceOnDisk : public testing::TempDirTest {
protected:
    // The base class goes first because it makes the folder that dir() names. Tovu.bin is left out
    // on purpose: a test that needs it calls settings(), and the tests of a missing one do not.
    void SetUp() override {
        TempDirTest::SetUp();
        station = path_text(dir() / "station");
        std::filesystem::create_directories(dir() / "station" / "meas");
        std::filesystem::create_directories(dir() / "dat");
    }
    // Tovu.bin in the station's folder; its Meas.txt folder `meas`, or the one beside it.
    void settings(const std::string& meas = {}) {
        ParmRecord parm;
        parm.PathMeas.assign(meas.empty() ? path_text(dir() / "station" / "meas") : meas);
        parm.PathDat.assign(path_text(dir() / "dat"));
        // Above 0, so the settle wait is on and the run does not log the advice about an Idle of
        // 0, which would put one more Warning among the events the tests compare.
        parm.Idle = 100;
        parm.Sampling = 120;
        const auto bytes = encode_parm(parm);
        write_file(dir() / "station" / "Tovu.bin", std::string(bytes.begin(), bytes.end()));
    }
    CommandLine add_command() { return parsed({"--add-service", "s1", "--station", station}); }

    std::string station;
    FakeManager manager;
    const std::string program = "C:\\Tovu\\bin\\tovu-headless.exe";
};

TEST_F(StationServiceOnDisk, AddRefusesWhatWouldNotRun) {
    // The flags set the stage for one refusal per row: tovu_bin writes the settings, folder
    // replaces the station's path if it is not empty, exists plants tovu-s1 beforehand, and
    // refuse_create lets the manager itself say no. A mistake in the name ends with status 2, the
    // other refusals with 1.
    const struct {
        const char* name;
        bool tovu_bin;
        std::string folder;
        std::string station_name;
        bool exists;
        bool refuse_create;
        int status;
        std::string err;
    } rows[] = {
        {"a name the manager cannot take", true, "", "a b", false, false, 2,
         "tovu-headless: a station's name is 1 to 32 letters, digits, '-', '_' and '.', not starting with '-' or "
         "'.', not \"a b\"\n"},
        {"no such folder", true, "gone", "s1", false, false, 1,
         "tovu-headless: The station's folder is not there: " + path_text(dir() / "gone") + "\n"},
        {"no Tovu.bin", false, "", "s1", false, false, 1,
         "tovu-headless: The station's folder has no Tovu.bin; save its settings there first (in that folder: "
         "tovu-headless --settings --meas-txt DIR --meas-dat DIR), then add the service: " +
             path_text(dir() / "station") + "\n"},
        {"the service is there", true, "", "s1", true, false, 1,
         "tovu-headless: There is a service tovu-s1 already (sc qc tovu-s1 shows it); remove it first with "
         "tovu-headless --remove-service s1\n"},
        {"the manager refuses", true, "", "s1", false, true, 1,
         "tovu-headless: The service tovu-s1 could not be added (Access is denied.)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one scratch folder, so the Tovu.bin of the row before has to go, or the
        // row without settings would find it.
        std::filesystem::remove(dir() / "station" / "Tovu.bin");
        if (row.tovu_bin) settings();
        manager = FakeManager();
        if (row.exists) manager.add_other("tovu-s1", "x.exe", ServiceState::Running);
        manager.refuse_create = row.refuse_create;
        CommandLine command = parsed({"--add-service", row.station_name, "--station", station});
        if (!row.folder.empty()) command.station = row.folder;  // relative: made absolute in the current folder
        const CommandOutput said = add_service(manager, command, program);
        EXPECT_EQ(said.status, row.status);
        EXPECT_EQ(said.err, row.err);
        EXPECT_EQ(said.out, "");
        // A refused add must leave no trace, also when it got as far as create(): no event source
        // registered, and the count of services shows that an existing one was neither removed nor
        // joined by another.
        EXPECT_TRUE(manager.sources.empty());
        EXPECT_EQ(manager.services.size(), row.exists ? 1U : 0U);
    }
}

TEST_F(StationServiceOnDisk, AddGivesTheManagerTheStationAndSaysWhatItsAccountNeeds) {
    settings();
    // The add still succeeds with status 0; what the manager did not take is only reported on the
    // error output.
    manager.not_taken = {"its own service SID (Invalid level.)"};
    // Given relative, from inside the station's folder: it is made absolute.
    std::filesystem::current_path(dir() / "station");
    CommandLine command = add_command();
    command.station = ".";
    command.metrics = path_text(dir() / "textfile_inputs" / "tovu-s1.prom");
    const CommandOutput said = add_service(manager, command, program);
    EXPECT_EQ(said.status, 0);
    // Has to come before the look at the config: services["tovu-s1"] would insert an empty service
    // if there were none.
    ASSERT_EQ(manager.services.count("tovu-s1"), 1U);
    // The expected configuration is built from the absolute path in station, while command.station
    // is still ".": they are equal only if add_service resolved the folder before it built the
    // command line.
    EXPECT_EQ(manager.services["tovu-s1"].config, service_config(command, station, program));
    EXPECT_EQ(manager.sources, (std::map<std::string, std::string>{{"Tovu", program}}));
    EXPECT_EQ(said.err,
              "tovu-headless: The service manager did not take its own service SID (Invalid level.); the service "
              "tovu-s1 was added without it\n");
    // The quote opened here is closed after the rights in the lines below, because the account's
    // name has a space. (OI)(CI) passes the grant on to files and subfolders. The account needs M,
    // modify, where the run writes (the station's folder, the one for Meas.dat, the one of the
    // metrics file) and only RX, read and execute, where Meas.txt comes from.
    const std::string account = "\"NT SERVICE\\tovu-s1:(OI)(CI)";
    for (const std::string& line :
         {"  icacls " + quoted_argument(station) + " /grant " + account + "M\"\n",
          "  icacls " + quoted_argument(path_text(dir() / "dat")) + " /grant " + account + "M\"\n",
          "  icacls " + quoted_argument(path_text(dir() / "station" / "meas")) + " /grant " + account + "RX\"\n",
          "  icacls " + quoted_argument(path_text(dir() / "textfile_inputs")) + " /grant " + account + "M\"\n",
          std::string("Then start it: sc start tovu-s1\n")})
        EXPECT_NE(said.out.find(line), std::string::npos) << line << said.out;

    // A share of another PC: no icacls line, which could not name this PC's account there.
    std::filesystem::remove(dir() / "station" / "Tovu.bin");
    settings("\\\\measpc\\export\\s1");
    // A new manager, because the first one has tovu-s1 by now and the second add would be refused
    // as a duplicate. It also clears not_taken.
    manager = FakeManager();
    const CommandOutput shared = add_service(manager, command, program);
    EXPECT_EQ(shared.status, 0);
    EXPECT_NE(shared.out.find("  \\\\measpc\\export\\s1 is another PC's share, which sees the service as this PC's "
                              "own account: give that account the access there\n"),
              std::string::npos)
        << shared.out;
    EXPECT_EQ(shared.out.find("icacls \\\\measpc"), std::string::npos) << shared.out;
}

TEST_F(StationServiceOnDisk, RemoveTakesAwayTheStationAndTheSourceWithTheLastOne) {
    const std::string station_line = "\"C:\\Tovu\\bin\\tovu-headless.exe\" --service ";
    // In every row the manager holds tovu-s1, in the row's state, and tovu-other; remove is the
    // station's name without the prefix. The list in asked must match exactly, so it proves both
    // the order, stop before remove, and that a refused removal asked for no change at all.
    const struct {
        const char* name;
        std::string remove;
        ServiceState state;
        int stops_after;
        bool other_station;  // another station's service stays
        int status;
        std::vector<std::string> asked;
        std::string out;
        std::string err;
    } rows[] = {
        {"a stopped station, the last one",
         "s1",
         ServiceState::Stopped,
         0,
         false,
         0,
         {"remove tovu-s1", "remove source Tovu"},
         "Removed the service tovu-s1; the station's folder stays as it is, with Tovu.bin, Meas.dat and the history "
         "file.\nRemoved the event source Tovu, which no station uses any more.\n",
         ""},
        {"a running station is stopped first; another stays, and so does the source",
         "s1",
         ServiceState::Running,
         3,
         true,
         0,
         {"stop tovu-s1", "remove tovu-s1"},
         "Removed the service tovu-s1; the station's folder stays as it is, with Tovu.bin, Meas.dat and the history "
         "file.\n",
         ""},
        {"one that does not stop is removed all the same",
         "s1",
         ServiceState::Running,
         -1,
         true,
         0,
         {"stop tovu-s1", "remove tovu-s1"},
         "Removed the service tovu-s1 (it had not stopped after 10 s; the service manager takes it away once it "
         "has); the station's folder stays as it is, with Tovu.bin, Meas.dat and the history file.\n",
         ""},
        {"no such service",
         "s9",
         ServiceState::Stopped,
         0,
         true,
         1,
         {},
         "",
         "tovu-headless: There is no service tovu-s9\n"},
        {"a service of another program",
         "other",
         ServiceState::Running,
         0,
         true,
         1,
         {},
         "",
         "tovu-headless: The service tovu-other runs no station of tovu-headless (its command line: "
         "C:\\other\\other.exe --service x); it is left as it is\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        manager = FakeManager();
        manager.sources["Tovu"] = program;
        manager.add_other("tovu-s1", station_line + "s1 --station D:\\S1", row.state);
        manager.services["tovu-s1"].stops_after = row.stops_after;
        manager.add_other("tovu-other", "C:\\other\\other.exe --service x", ServiceState::Running);
        // This decides whether the source may go. tovu-other stays in every row and has --service
        // in its command line, but it is no station of tovu-headless and does not keep the source:
        // in the first row the source is removed although tovu-other remains.
        if (row.other_station)
            manager.add_other("tovu-s2", station_line + "s2 --station D:\\S2", ServiceState::Running);
        int pauses = 0;
        // The pause only counts and returns at once. The wait therefore has to be limited by the
        // number of its steps: for the service that never stops, a limit read from the clock would
        // call this far more than 100 times within 10 s.
        const CommandOutput said = remove_service(manager, row.remove, [&](std::chrono::milliseconds) { ++pauses; });
        EXPECT_EQ(said.status, row.status);
        EXPECT_EQ(manager.asked, row.asked);
        EXPECT_EQ(said.out, row.out);
        EXPECT_EQ(said.err, row.err);
        EXPECT_EQ(manager.has_event_source("Tovu"), row.other_station);
        EXPECT_EQ(manager.services.count("tovu-other"), 1U);  // never touched
        EXPECT_LE(pauses, 100);                               // 10 s in steps of 100 ms at most
    }
}

// What the uninstaller runs: every station of this program, not another copy's, and the source only
// when no station is left.
TEST_F(StationServiceOnDisk, RemoveAllTakesThisProgramsStations) {
    const std::string mine = "\"" + program + "\" --service ";
    for (const bool other_copy : {false, true}) {
        SCOPED_TRACE(other_copy ? "another copy's station stays" : "only this program's stations");
        manager = FakeManager();
        manager.sources["Tovu"] = program;
        manager.add_other("tovu-s1", mine + "s1 --station D:\\S1", ServiceState::Running);
        manager.add_other("tovu-s2", mine + "s2 --station D:\\S2", ServiceState::Stopped);
        manager.add_other("spooler", "C:\\Windows\\System32\\spoolsv.exe", ServiceState::Running);
        // The same program name in another folder: comparing only the file name would take this
        // station away as well.
        if (other_copy) manager.add_other("tovu-s3", "D:\\x\\tovu-headless.exe --service s3", ServiceState::Running);
        const CommandOutput said = remove_all_services(manager, program, kNoPause);
        EXPECT_EQ(said.status, 0);
        EXPECT_EQ(manager.services.count("tovu-s1") + manager.services.count("tovu-s2"), 0U);
        EXPECT_EQ(manager.services.count("spooler"), 1U);
        EXPECT_EQ(manager.services.count("tovu-s3"), other_copy ? 1U : 0U);
        // The other copy's station writes under the same source, so the source outlives the
        // removal of this program's stations as long as tovu-s3 is there.
        EXPECT_EQ(manager.has_event_source("Tovu"), other_copy);
    }
    // With no services at all the removal just says that there was nothing to remove.
    manager = FakeManager();
    EXPECT_EQ(remove_all_services(manager, program, kNoPause).out, "No station's service runs " + program + ".\n");
}

TEST(StationService, EventsOfTheLines) {
    const struct {
        LineKind kind;
        EventType type;
    } kinds[] = {{LineKind::News, EventType::Information},
                 {LineKind::Failure, EventType::Warning},
                 {LineKind::Ending, EventType::Error}};
    for (const auto& row : kinds) EXPECT_EQ(event_type(row.kind), row.type);
    // The whole text through printable_text: a station's line is one line whatever it held.
    EXPECT_EQ(event_text("s1", "13:05:10 Reading transferred to D:\\Out\\Meas.dat"),
              "s1: 13:05:10 Reading transferred to D:\\Out\\Meas.dat");
    // Each byte that cannot be printed becomes visible text: the escape character turns into the
    // four characters \x1b, the newline into \n, and the byte 0xff, which is not valid UTF-8, into
    // \xff. The printable [2J behind the escape stays as it is.
    EXPECT_EQ(event_text("s1", "a\x1b[2Jb\nc\xff"), "s1: a\\x1b[2Jb\\nc\\xff");
}

TEST(StationService, ExitsAndWhetherTheManagerRestarts) {
    // Only kExitNoAccess gives the manager a failure, with the status 3 as its code, because a
    // missing folder or a denied access may mend itself and another try makes sense. The other
    // statuses give an empty ServiceExit, the same as a requested stop, so that the manager's
    // restart does not set in; the ending text then tells the user to start the service by hand.
    const struct {
        int status;
        ServiceExit exit;
        std::string ending;
    } rows[] = {
        {kExitStopped, {}, ""},
        {kExitNothingTransferred,
         {},
         "The service stopped on a failure (exit status 1); it is not started again by itself: once the line before "
         "is seen to, start it with sc start tovu-s1"},
        {kExitNotSet,
         {},
         "The service stopped on a failure (exit status 2); it is not started again by itself: once the line before "
         "is seen to, start it with sc start tovu-s1"},
        {kExitNoAccess,
         {true, 3},
         "The service stopped on a failure (exit status 3); the service manager starts it again in 10 s"},
        {kExitFenced,
         {},
         "The service stopped on a failure (exit status 4); it is not started again by itself: once the line before "
         "is seen to, start it with sc start tovu-s1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(service_exit(row.status), row.exit);
        if (row.status != kExitStopped) {
            EXPECT_EQ(ending_text("s1", row.status), row.ending);
        }
    }
}

// The states a run reports and the events it writes, from the start to its exit: watching until
// the stop request; refused without Tovu.bin, with another Tovu in the folder, without its folder.
TEST_F(StationServiceOnDisk, StatesAndEventsOfARun) {
    const struct {
        const char* name;
        bool tovu_bin;
        bool other_tovu;
        std::string folder;
        std::vector<ServiceState> states;
        ServiceExit exit;
        // A refused start writes three events: the start, the reason as an Error, and a second
        // Error with the exit status and whether the service comes back by itself. In the row that
        // watches, the stop request is Information, since it is no failure.
        std::vector<EventType> types;
        std::string last_event;
    } rows[] = {
        {"watches until asked to stop",
         true,
         false,
         "station",
         {ServiceState::StartPending, ServiceState::Running, ServiceState::StopPending, ServiceState::Stopped},
         {},
         {EventType::Information, EventType::Warning, EventType::Information},
         "Stopped on request"},
        {"no Tovu.bin",
         false,
         false,
         "station",
         {ServiceState::StartPending, ServiceState::Stopped},
         {},
         {EventType::Information, EventType::Error, EventType::Error},
         "exit status 2); it is not started again by itself: once the line before is seen to, start it with sc start "
         "tovu-s1"},
        {"another Tovu holds the folder",
         true,
         true,
         "station",
         {ServiceState::StartPending, ServiceState::Stopped},
         {},
         {EventType::Information, EventType::Error, EventType::Error},
         "exit status 1); it is not started again by itself: once the line before is seen to, start it with sc start "
         "tovu-s1"},
        {"its folder is gone",
         true,
         false,
         "gone",
         {ServiceState::StartPending, ServiceState::Stopped},
         {true, 3},
         {EventType::Information, EventType::Error, EventType::Error},
         "exit status 3); the service manager starts it again in 10 s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The current directory belongs to the whole process, so each row begins in the scratch
        // folder again, whatever folder the run before it entered.
        std::filesystem::current_path(dir());
        std::filesystem::remove(dir() / "station" / "Tovu.bin");
        std::filesystem::remove(dir() / "station" / "Tovu.lock");
        if (row.tovu_bin) settings();
        // Declared outside the if so that the lock is held until the end of the row, through the
        // whole of serve_station, and the object is gone before the next row begins.
        InstanceLock other;
        std::string why;
        if (row.other_tovu) {
            ASSERT_TRUE(other.acquire(station, "tovu", why)) << why;
        }
        RecordingStatus status;
        RecordingLog log;
        const CommandLine command = parsed({"--service", "s1", "--station", path_text(dir() / row.folder)});
        serve_station(command, status, &log, [](SteadyTime) { return true; });  // asked to stop at once
        EXPECT_EQ(status.states, row.states);
        EXPECT_EQ(status.last_exit, row.exit);
        std::vector<EventType> types;
        for (const auto& [type, text] : log.events) {
            types.push_back(type);
            EXPECT_TRUE(text.starts_with("s1: ")) << text;
        }
        EXPECT_EQ(types, row.types);
        // Stops the test here if nothing was logged, because back() and front() of an empty vector
        // are undefined.
        ASSERT_FALSE(log.events.empty());
        EXPECT_TRUE(log.events.back().second.ends_with(row.last_event)) << log.events.back().second;
        // The start is the first event even of a run whose folder does not exist, so the log names
        // the folder and the user before the reason for the refusal.
        EXPECT_TRUE(log.events.front().second.starts_with("s1: Started as the service tovu-s1 in " +
                                                          path_text(dir() / row.folder) + ", running as the user "))
            << log.events.front().second;
    }
}

// The service manager's stop comes on a thread of its own, as request_stop(): the run, asleep
// between two ticks on the platform's own wait, stops within a second.
TEST_F(StationServiceOnDisk, AStopRequestEndsTheRunWithinASecond) {
    settings();
    platform::install_stop_handler();  // before the other thread, which then keeps the stop signal out too
    RecordingStatus status;
    RecordingLog log;
    const CommandLine command = parsed({"--service", "s1", "--station", station});
    // Written by the other thread and read here without a lock: that is sound because the reads
    // come after join(), which orders them behind the write.
    std::chrono::steady_clock::time_point asked{};
    std::thread manager_thread([&] {
        std::this_thread::sleep_for(700ms);  // the run is asleep by then: its first pass is long done
        asked = std::chrono::steady_clock::now();
        platform::request_stop();
    });
    serve_station(command, status, &log, [](SteadyTime until) {
        // Rounded up so that the wait does not end before the time asked for: with 0.4 ms left it
        // waits 1 ms, while cutting off the fraction would give 0 and wake the run too early.
        return platform::wait_for_stop(
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    });
    // Before the checks, so that an ASSERT that leaves the test cannot destroy a thread still
    // joinable, which would end the whole program.
    manager_thread.join();
    EXPECT_EQ(status.states, (std::vector<ServiceState>{ServiceState::StartPending, ServiceState::Running,
                                                        ServiceState::StopPending, ServiceState::Stopped}));
    EXPECT_EQ(status.last_exit, ServiceExit{});
    // Shows that the request ended the run and that it had not stopped by itself before.
    EXPECT_GT(status.stopped_at, asked);
    // The limit tells a wait that is cut short from one that runs out. The run ticks every 2 s and
    // the request comes at about 0.7 s, so a stop noticed only at the next tick would come some
    // 1.3 s after it and fail here.
    EXPECT_LT(status.stopped_at - asked, 1s);
    ASSERT_FALSE(log.events.empty());
    EXPECT_TRUE(log.events.back().second.ends_with("Stopped on request")) << log.events.back().second;
}

}  // namespace
}  // namespace tovu
