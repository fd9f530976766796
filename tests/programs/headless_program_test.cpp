// The built tovu-headless: its command line, --once's bytes and exit status, the exit status and
// advice without a Meas.txt directory, SIGTERM and SIGINT during a settle wait, SIGTERM in the
// middle of a pass (sent by a shim loaded with LD_PRELOAD), and what it tells a service manager
// through a real datagram socket as $NOTIFY_SOCKET.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "fifo_writer.h"
#include "meas_record.h"
#include "parm_record.h"
#include "run_program.h"
#include "temp_dir_test.h"
#include "transfer.h"

namespace {

using namespace std::chrono_literals;
using tovu::testing::ProgramRun;
using tovu::testing::run_program;
using tovu::testing::RunningProgram;

#ifdef TOVU_HEADLESS_PATH
const std::string kHeadless = TOVU_HEADLESS_PATH;
#else
const std::string kHeadless;
#endif
#ifdef SIGTERM_ON_WRITE_PATH
const std::string kSigtermShim = SIGTERM_ON_WRITE_PATH;
#else
const std::string kSigtermShim;
#endif

class HeadlessProgram : public tovu::testing::TempDirTest {
protected:
    void SetUp() override {
        if (kHeadless.empty()) GTEST_SKIP() << "tovu-headless is not built";
        TempDirTest::SetUp();
    }
    // Tovu.bin watching meas/ and writing Meas.dat into `dat_dir` (here when nullopt), with `idle`
    // ms of settle wait.
    void write_settings(std::int32_t idle, std::optional<std::string> dat_dir = std::nullopt) {
        std::filesystem::create_directories(dir() / "meas");
        tovu::ParmRecord parm;
        parm.PathMeas.assign((dir() / "meas").string());
        if (dat_dir)
            std::copy(dat_dir->begin(), dat_dir->end(), parm.PathDat.bytes.begin());
        else
            parm.PathDat.assign(dir().string());
        parm.Idle = idle;
        parm.Sampling = 120;
        const auto bytes = tovu::encode_parm(parm);
        write_file(tovu::kParmFileName, std::string(bytes.begin(), bytes.end()));
    }
    std::string reading(const std::string& line, const tovu::MeasRecord& record) {
        write_file(dir() / "meas" / "Meas.txt", line);
        const auto bytes = tovu::encode_meas(record);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(HeadlessProgram, AnswersOnTheTerminal) {
    using tovu::Program;
    const std::string usage = tovu::usage_text(Program::Headless);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string out;
        std::string err;
    } rows[] = {
        {"help", {"--help"}, 0, tovu::help_text(Program::Headless), ""},
        {"version", {"--version"}, 0, tovu::version_text(Program::Headless), ""},
        {"Qt's option",
         {"-platform", "offscreen"},
         2,
         "",
         "tovu-headless: -platform is one of Qt's options for the window: tovu-headless has no window\n" + usage},
        {"the window's --run", {"--run"}, 2, "", "tovu-headless: --run is not an option of tovu-headless\n" + usage},
        {"a duration that is none",
         {"--stale-after", "5"},
         2,
         "",
         "tovu-headless: --stale-after takes a DURATION such as 90s, 15m, 2h or off, not \"5\"\n" + usage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = run_program(kHeadless, row.args);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_TRUE(std::filesystem::is_empty(dir())) << "files were left in the current directory";
    }
}

// --once: the same 22 bytes as the window writes, a history line, one log line; exit 0, or 1 when
// nothing could be transferred.
TEST_F(HeadlessProgram, OnceTransfersOneReadingAndSaysSoInItsStatus) {
    write_settings(1500);
    const std::string expected = reading("2,1234567890,1.5,2.25\r\n", {2, 1234567890, {1.5F, 2.25F, 0, 0}});
    const ProgramRun run = run_program(kHeadless, {"--once", "--history", "h.csv"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir() / "Meas.dat"), expected);
    EXPECT_NE(read_file(dir() / "h.csv").find("1234567890"), std::string::npos);
    EXPECT_TRUE(run.err.ends_with(" Reading transferred to " + (dir() / "Meas.dat").string() + "\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    std::filesystem::remove(dir() / "meas" / "Meas.txt");
    std::filesystem::remove(dir() / "Meas.dat");
    const ProgramRun missing = run_program(kHeadless, {"--once"});
    EXPECT_EQ(missing.exit_code, 1) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat"));
    EXPECT_NE(missing.err.find("Meas.txt"), std::string::npos) << missing.err;
}

// A producer writing Meas.txt through a FIFO waits at it for a reader: a pass says that Meas.txt is
// no regular file and leaves the writer waiting, its data kept for the reader it waits for.
TEST_F(HeadlessProgram, AWriterWaitingAtAFifoAtMeasTxtStaysWaiting) {
    write_settings(0);
    const std::string line = "2,1234567890,1.5,2.25\r\n";
    tovu::testing::FifoWriter writer(dir() / "meas" / "Meas.txt", line);
    ASSERT_TRUE(writer.ok()) << writer.why_not();
    const ProgramRun run = run_program(kHeadless, {"--once"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(run.err.ends_with(
        " Cannot read Meas.txt (not a regular file): " + (dir() / "meas" / "Meas.txt").string() + "\n"))
        << run.err;
    EXPECT_FALSE(writer.released()) << "tovu-headless opened the FIFO";
    EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat"));
    EXPECT_EQ(writer.release_and_read(), line);
}

TEST_F(HeadlessProgram, WithoutTheMeasTxtDirectoryItSaysWhatToDo) {
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--once"}}) {
        SCOPED_TRACE(args.empty() ? "watching" : "--once");
        const ProgramRun run = run_program(kHeadless, args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(
            run.err.find(" No settings are saved in this folder yet (no Tovu.bin); save the settings with "
                         "tovu-headless --settings --meas-txt DIR --meas-dat DIR, then start tovu-headless again: " +
                         dir().string() + "\n"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Save PARM"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat"));
    }
}

// SIGTERM and SIGINT during a settle wait (Idle 60 s): the wait is dropped without its pass, the
// program says so and exits 0. Meas.dat keeps Run's reading.
TEST_F(HeadlessProgram, StopsCleanlyOnSigtermAndSigintDuringASettleWait) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        write_settings(60000);
        std::filesystem::remove(dir() / "Meas.dat");
        const std::string first = reading("1,100,1\r\n", {1, 100, {1, 0, 0, 0}});
        RunningProgram running(kHeadless, {});
        ASSERT_TRUE(
            running.wait_until([&] { return running.err().find("Reading transferred") != std::string::npos; }, 10s))
            << running.err();
        reading("1,200,2\r\n", {1, 200, {2, 0, 0, 0}});
        running.wait_until([] { return false; }, 2500ms);  // the first tick starts the wait
        const ProgramRun run = running.signal_and_finish(signal, 10s);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.err.ends_with(" Stopped on request; the settle wait under way was dropped\n")) << run.err;
        EXPECT_EQ(read_file(dir() / "Meas.dat"), first);
    }
}

// A writer slower than Idle (1 s): the reading arrives in pieces 150 ms apart, most of them a
// reading that parses. The program takes it once it has been still for Idle: Meas.dat holds the
// finished reading, the history one line of it, and the log one transfer.
TEST_F(HeadlessProgram, AReadingWrittenInPiecesIsTakenOnceWhenFinished) {
    write_settings(1000);
    const std::string final_text = "4,1234567890,1.5,2.25,3.125,4.0625\n";
    RunningProgram running(kHeadless, {"--history", "history.csv"});
    ASSERT_TRUE(running.wait_until([&] { return running.err().find("Meas.txt") != std::string::npos; }, 10s))
        << running.err();  // Run's pass: no Meas.txt yet
    // 2.7 s of pieces: the first tick, 2 s after Run, comes while they are written.
    for (std::size_t size = 8; size <= final_text.size(); size += 2) {
        write_file(dir() / "meas" / "Meas.txt", final_text.substr(0, size));
        std::this_thread::sleep_for(150ms);
    }
    write_file(dir() / "meas" / "Meas.txt", final_text);
    running.wait_until([] { return false; }, 4s);  // still for Idle, read; then ticks on a still file
    const ProgramRun run = running.signal_and_finish(SIGTERM, 10s);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto bytes = tovu::encode_meas({4, 1234567890, {1.5f, 2.25f, 3.125f, 4.0625f}});
    EXPECT_EQ(read_file(dir() / "Meas.dat"), std::string(bytes.begin(), bytes.end())) << run.err;
    std::size_t transfers = 0;
    for (std::size_t at = run.err.find("Reading transferred"); at != std::string::npos;
         at = run.err.find("Reading transferred", at + 1))
        ++transfers;
    EXPECT_EQ(transfers, 1U) << run.err;
    const std::string history = read_file("history.csv");
    const auto lines = std::count(history.begin(), history.end(), '\n');
    EXPECT_EQ(lines, 2) << history;  // the header and the reading
    EXPECT_NE(history.find(",4.0625"), std::string::npos) << history;
}

// SIGTERM arriving while a pass writes Meas.dat (the shim sends it just before the write): the pass
// is finished first, the record and the history line whole, then the program stops with exit 0 -
// in Run's pass and in a tick's pass after a change while watching, and in --once's pass.
TEST_F(HeadlessProgram, SigtermInThePassLetsItFinish) {
    if (kSigtermShim.empty()) GTEST_SKIP() << "the shim is not built";
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* at;  // the shim's Meas.dat write that gets the signal
        bool changed;    // a new reading after Run's pass
    } rows[] = {
        {"watching, in Run's pass", {"--history", "h.csv"}, "1", false},
        {"watching, in a tick's pass", {"--history", "h.csv"}, "2", true},
        {"--once", {"--once", "--history", "h.csv"}, "1", false},
    };
    const std::string mark = (dir() / "signal-sent").string();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_settings(0);
        for (const char* file : {"Meas.dat", "h.csv", "signal-sent"}) std::filesystem::remove(dir() / file);
        std::string expected = reading("2,1234567890,1.5,2.25\r\n", {2, 1234567890, {1.5F, 2.25F, 0, 0}});
        std::string stamp = "1234567890";
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("LD_PRELOAD", kSigtermShim.c_str(), 1);
        ::setenv("TOVU_SHIM_AT", row.at, 1);
        ::setenv("TOVU_SHIM_MARK", mark.c_str(), 1);
        // A sanitizer's run-time wants to be loaded first; here the shim is.
        ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        RunningProgram running(kHeadless, row.args);
        for (const char* name : {"LD_PRELOAD", "TOVU_SHIM_AT", "TOVU_SHIM_MARK"}) ::unsetenv(name);
        asan.empty() ? ::unsetenv("ASAN_OPTIONS") : ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        if (row.changed) {
            ASSERT_TRUE(running.wait_until([&] { return std::filesystem::exists(dir() / "Meas.dat"); }, 10s))
                << running.err();
            expected = reading("3,1234567891,-4,8.5,16\r\n", {3, 1234567891, {-4, 8.5F, 16, 0}});
            stamp = "1234567891";
            std::filesystem::last_write_time(dir() / "meas" / "Meas.txt",
                                             std::filesystem::last_write_time(dir() / "meas" / "Meas.txt") + 2min);
        }
        const ProgramRun run = running.finish(15s);
        EXPECT_TRUE(std::filesystem::exists(mark)) << "the shim sent no SIGTERM: " << run.err;
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(read_file(dir() / "Meas.dat"), expected);
        const std::string history = read_file(dir() / "h.csv");
        EXPECT_TRUE(history.ends_with("\r\n")) << history;
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), row.changed ? 3 : 2) << history;  // header too
        EXPECT_NE(history.substr(history.rfind('\n', history.size() - 3)).find("," + stamp + ","), std::string::npos)
            << history;
        if (row.args.front() != "--once") {
            EXPECT_TRUE(run.err.ends_with(" Stopped on request\n")) << run.err;
        }
    }
}

// $NOTIFY_SOCKET as systemd gives it to a Type=notify service, a path or an abstract name ('@'
// for its leading NUL): READY=1 once the settings are loaded, STATUS= with the status line,
// WATCHDOG=1 at the ticks when $WATCHDOG_USEC is set, STOPPING=1 on SIGTERM.
TEST_F(HeadlessProgram, TellsTheServiceManagerThroughNotifySocket) {
    write_settings(0);
    const struct {
        const char* name;
        std::string socket;  // as $NOTIFY_SOCKET names it
    } rows[] = {
        {"a path", (dir() / "notify").string()},
        {"an abstract name", "@tovu-notify-test-" + std::to_string(::getpid())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir() / "Meas.dat");
        reading("2,1234567890,1.5,2.25\r\n", {2, 1234567890, {1.5F, 2.25F, 0, 0}});
        const int socket_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(row.socket.size(), sizeof address.sun_path) << row.socket;
        row.socket.copy(address.sun_path, row.socket.size());
        socklen_t length = sizeof address;
        if (row.socket.front() == '@') {
            address.sun_path[0] = '\0';
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + row.socket.size());
        }
        ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
        timeval wait{0, 200000};
        ::setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

        ::setenv("NOTIFY_SOCKET", row.socket.c_str(), 1);
        ::setenv("WATCHDOG_USEC", "10000000", 1);
        RunningProgram running(kHeadless, {});
        ::unsetenv("NOTIFY_SOCKET");
        ::unsetenv("WATCHDOG_USEC");

        std::vector<std::string> messages;
        const auto receive = [&](const auto& enough) {
            const auto end = std::chrono::steady_clock::now() + 15s;
            while (!enough() && std::chrono::steady_clock::now() < end) {
                char buffer[4096];
                const ssize_t n = ::recv(socket_fd, buffer, sizeof buffer, 0);
                if (n > 0) messages.emplace_back(buffer, static_cast<std::size_t>(n));
            }
        };
        const auto has = [&](const char* kind) {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const std::string& m) { return m.starts_with(kind); });
        };
        receive([&] { return (has("READY=1") && has("STATUS=") && has("WATCHDOG=1")) || !running.running(); });
        const ProgramRun run = running.signal_and_finish(SIGTERM, 10s);
        receive([&] { return has("STOPPING=1"); });
        ::close(socket_fd);
        std::string all;
        for (const std::string& message : messages) all += message + "|";
        for (const char* kind : {"READY=1", "STATUS=", "WATCHDOG=1", "STOPPING=1"})
            EXPECT_TRUE(has(kind)) << kind << " missing; messages: " << all << " stderr: " << run.err;
        ASSERT_FALSE(messages.empty());
        // Ready once the settings are loaded (what start-up said comes before it), then the pass's status.
        const auto ready = std::find(messages.begin(), messages.end(), "READY=1");
        ASSERT_NE(ready, messages.end());
        const auto status =
            std::find_if(ready, messages.end(), [](const std::string& m) { return m.starts_with("STATUS="); });
        ASSERT_NE(status, messages.end());
        EXPECT_TRUE(status->ends_with(" Reading transferred to " + (dir() / "Meas.dat").string())) << *status;
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
}

// A start refused for want of settings takes no lock: the folder keeps no Tovu.lock. One refused
// for want of rights (the folder not writable for the user) exits 3, not 1 (another Tovu), and
// names the user and the access it needs; root writes every folder, so that row needs another user.
TEST_F(HeadlessProgram, ARefusedStartLeavesNoLockAndSaysWhy) {
    const struct {
        const char* name;
        bool settings;  // a Tovu.bin with the Meas.txt folder
        bool writable;  // the folder writable
        int exit_code;
        std::string said;
    } rows[] = {
        {"no Tovu.bin", false, true, 2, "No settings are saved in this folder yet (no Tovu.bin)"},
        {"the folder not writable", true, false, 3,
         " cannot be made (Permission denied): the user " + std::string(::getpwuid(::geteuid())->pw_name) +
             " needs write access to " + dir().string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.writable && ::geteuid() == 0) {
            std::cout << "[   NOTE   ] skipped row \"" << row.name << "\": root writes every folder\n";
            continue;
        }
        std::filesystem::remove(dir() / tovu::kParmFileName);
        if (row.settings) write_settings(0);
        if (!row.writable) ::chmod(dir().c_str(), 0555);
        const ProgramRun run = run_program(kHeadless, {});
        ::chmod(dir().c_str(), 0755);
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir() / "Tovu.lock"));
    }
}

// One Tovu per working directory: a second tovu-headless (here --once) where one watches says
// who holds the directory, exits 1 and writes nothing.
TEST_F(HeadlessProgram, ASecondCopyInTheSameDirectoryIsRefused) {
    write_settings(0);
    const std::string first = reading("1,100,1\r\n", {1, 100, {1, 0, 0, 0}});
    RunningProgram running(kHeadless, {});
    ASSERT_TRUE(running.wait_until([&] { return running.err().find("Reading transferred") != std::string::npos; }, 10s))
        << running.err();
    reading("1,200,2\r\n", {1, 200, {2, 0, 0, 0}});
    std::filesystem::remove(dir() / "Meas.dat");
    const ProgramRun second = run_program(kHeadless, {"--once"});
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_TRUE(second.err.starts_with("tovu-headless: ")) << second.err;
    EXPECT_NE(second.err.find("tovu-headless"), second.err.rfind("tovu-headless"))
        << "the holder is not named: " << second.err;
    EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat")) << "the refused copy wrote Meas.dat";
    EXPECT_EQ(running.signal_and_finish(SIGTERM, 10s).exit_code, 0);
}

// A symbolic link planted in place of a file Tovu writes is refused, whatever it points at: its
// target keeps its bytes, nothing is created, and the reason comes first.
TEST_F(HeadlessProgram, OnceWritesNoFileThroughALink) {
    write_settings(0);
    const std::string expected = reading("2,1234567890,1.5,2.25\r\n", {2, 1234567890, {1.5F, 2.25F, 0, 0}});
    const std::string victim_bytes = "root's file\n";
    const std::string here = dir().string();
    const struct {
        const char* name;
        const char* link;
        std::vector<std::string> args;
        int exit_code;
        std::string said;
        bool meas_dat;  // Meas.dat is written all the same
    } rows[] = {
        {"Meas.dat",
         "Meas.dat",
         {"--once"},
         1,
         "Meas.dat is a symbolic link; Tovu writes no file through a link: " + here + "/Meas.dat",
         false},
        {"the history file",
         "h.csv",
         {"--once", "--history", "h.csv"},
         0,
         "Reading transferred, but the history file could not be written (it is a symbolic link; Tovu writes no "
         "file through a link): h.csv",
         true},
        {"the lock file",
         "Tovu.lock",
         {"--once"},
         1,
         "tovu-headless: Tovu.lock is a symbolic link; Tovu writes no file through a link: " + here + "/Tovu.lock",
         false},
    };
    for (const auto& row : rows) {
        for (const bool target_exists : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (target_exists ? ", a link to a file" : ", a link to nothing"));
            for (const char* name : {"Meas.dat", "h.csv", "Tovu.lock", "victim"}) std::filesystem::remove(dir() / name);
            if (target_exists) write_file(dir() / "victim", victim_bytes);
            std::filesystem::create_symlink(dir() / "victim", dir() / row.link);
            const ProgramRun run = run_program(kHeadless, row.args);
            EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
            EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
            if (target_exists)
                EXPECT_EQ(read_file(dir() / "victim"), victim_bytes);
            else
                EXPECT_FALSE(std::filesystem::exists(dir() / "victim"));
            EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir() / "Meas.dat")),
                      row.meas_dat);
            if (row.meas_dat) {
                EXPECT_EQ(read_file(dir() / "Meas.dat"), expected);
            }
        }
    }
    // Once the link is gone, the next run writes.
    for (const char* name : {"Meas.dat", "h.csv", "Tovu.lock"}) std::filesystem::remove(dir() / name);
    EXPECT_EQ(run_program(kHeadless, {"--once"}).exit_code, 0);
    EXPECT_EQ(read_file(dir() / "Meas.dat"), expected);
}

// A blank Meas.dat directory (never set, rejected by Save PARM, spaces) is not set: nothing is
// written, not /Meas.dat either, the reason says what to do, and --once exits 1.
TEST_F(HeadlessProgram, ABlankMeasDatDirectoryWritesNothing) {
    const bool root_had_one = std::filesystem::exists("/Meas.dat");
    for (const std::string& blank : {std::string(256, '\0'), std::string(256, ' ')}) {
        SCOPED_TRACE(blank[0] == ' ' ? "spaces" : "NULs");
        write_settings(0, blank);
        reading("1,1234567890,2.5\r\n", {1, 1234567890, {2.5F, 0, 0, 0}});
        const ProgramRun run = run_program(kHeadless, {"--once"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find(tovu::kHeadlessDatNotSet), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Address for Meas.dat"), std::string::npos) << run.err;  // no window's box here
        EXPECT_EQ(run.err.find("Reading transferred"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat"));
        if (!root_had_one) {
            EXPECT_FALSE(std::filesystem::exists("/Meas.dat"));
        }
    }
}

// A Meas.txt saved by Windows PowerShell (UTF-16 with its mark) gives the same bytes as its UTF-8
// form; a damaged Tovu.bin is named, and no raw byte of it reaches the terminal.
TEST_F(HeadlessProgram, ReadsUtf16AndNamesADamagedTovuBin) {
    write_settings(0);
    const std::string line = "2,1234567890,1.5,2.25\r\n";
    std::string wide = "\xFF\xFE";
    for (const char c : line) wide += std::string{c, '\0'};
    const std::string expected = reading(wide, {2, 1234567890, {1.5F, 2.25F, 0, 0}});
    const ProgramRun run = run_program(kHeadless, {"--once"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir() / "Meas.dat"), expected);

    write_file(tovu::kParmFileName, std::string("hello\0\x1b[2J", 10));
    const ProgramRun damaged = run_program(kHeadless, {"--once"});
    EXPECT_EQ(damaged.exit_code, 1) << damaged.err;
    EXPECT_NE(damaged.err.find("Tovu.bin is damaged (it holds 10 bytes, not 774; the Meas.txt directory holds a "
                               "NUL character at byte 6): check the settings, save them again"),
              std::string::npos)
        << damaged.err;
    for (const char c : damaged.err)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw byte in: " << damaged.err;
}

}  // namespace
