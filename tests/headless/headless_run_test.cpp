// tovu-headless's run with the test's clock and sleep: watching from the start, the tick every 2 s,
// the settle wait with its countdown ticks only while it lasts, a stop that drops a settle wait,
// --once's outcome, the directory not set, the log lines, the service manager's messages and the
// metrics file. Real files in a scratch current directory.
#include "runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock_text.h"
#include "platform.h"
#include "temp_dir_test.h"
#include "windows_api.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::path_text;

class RecordingNotifier final : public Notifier {
public:
    void ready() override { sent.push_back("READY=1"); }
    void status(const std::string& line) override { sent.push_back("STATUS=" + line); }
    void watchdog() override { sent.push_back("WATCHDOG=1"); }
    void stopping() override { sent.push_back("STOPPING=1"); }
    std::vector<std::string> sent;
};

class HeadlessRunTest : public testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(dir() / "meas");
        meas_dat = path_text(dir() / "Meas.dat");
    }
    void settings(std::int32_t idle) {
        ParmRecord parm;
        parm.PathMeas.assign(path_text(dir() / "meas"));
        parm.PathDat.assign(path_text(dir()));
        parm.Idle = idle;
        parm.Sampling = 120;
        const auto bytes = encode_parm(parm);
        write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
    }
    void reading(const std::string& text, std::chrono::seconds time) {
        write_file(dir() / "meas" / "Meas.txt", text);
        file_time = FileTime{1'780'000'000s + time};
    }
    // The run, with a sleep that moves both clocks to the time asked and notes it; `at_wake` is
    // called after each wake-up with its number (from 1) and says whether to stop there.
    HeadlessRun& make(RunOptions options = {}) {
        SessionWorld session_world;
        session_world.now = [this] { return wall(); };
        session_world.file_time = [this](const std::string&) {
            FileTimeReading reading;
            reading.time = file_time;
            if (!file_time) reading.error = StatusText::of("Meas.txt not found");
            return reading;
        };
        HeadlessWorld world;
        world.steady_now = [this] { return steady; };
        world.sleep_until = [this](SteadyTime until) {
            if (until > steady) steady = until;
            wakes.push_back(steady - SteadyTime{});
            return at_wake(static_cast<int>(wakes.size()));
        };
        world.log = [this](LineKind kind, const std::string& line) {
            lines.push_back(line);
            kinds.push_back(kind);
        };
        world.notifier = &notifier;
        run = std::make_unique<HeadlessRun>(options, session_world, world);
        return *run;
    }
    Moment wall() const { return Moment{1'780'000'000s} + (steady - SteadyTime{}); }
    std::string clock(std::chrono::milliseconds at) const {
        return format_clock(local_tm(Moment{1'780'000'000s} + at));
    }

    SteadyTime steady{};
    std::optional<FileTime> file_time;
    std::function<bool(int)> at_wake = [](int) { return true; };
    std::vector<SteadyTime::duration> wakes;
    std::vector<std::string> lines;
    std::vector<LineKind> kinds;
    RecordingNotifier notifier;
    std::unique_ptr<HeadlessRun> run;
    std::string meas_dat;
};

TEST_F(HeadlessRunTest, WatchesFromTheStartAndWakesOnceATickWhileIdle) {
    settings(0);  // no settle wait: the first tick's pass comes at once
    reading("2,1234567890,1.5,2.25\n", 0s);
    HeadlessRun& r = make();
    ASSERT_TRUE(r.start());
    at_wake = [](int wake) { return wake > 5; };
    EXPECT_EQ(r.watch(), kExitStopped);
    // Run's pass at once, the first tick's (LastFileTime is not known before it), then nothing
    // changes: one wake-up a tick, every 2 s.
    EXPECT_EQ(wakes, (std::vector<SteadyTime::duration>{2s, 4s, 6s, 8s, 10s, 12s}));
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
    const std::string transferred = " Reading transferred to " + meas_dat;
    const std::string idle_off =
        " Idle is 0 ms in Tovu.bin, so the settle wait is off: Meas.txt is read as soon as "
        "its change is seen; save an Idle above 0 with tovu-headless --settings --idle MS, "
        "then start again";
    EXPECT_EQ(lines, (std::vector<std::string>{clock(0ms) + idle_off, clock(0ms) + transferred, clock(2s) + transferred,
                                               clock(12s) + " Stopped on request"}));
    // The advice about Idle is a failure's (a warning in an event log), the rest news.
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::Failure, LineKind::News, LineKind::News, LineKind::News}));
    // What start-up said, ready once the settings are loaded, each new status, a beat at each of the
    // five ticks, stopping and why.
    EXPECT_EQ(notifier.sent,
              (std::vector<std::string>{"STATUS=" + clock(0ms) + idle_off, "READY=1",
                                        "STATUS=" + clock(0ms) + transferred, "STATUS=" + clock(2s) + transferred,
                                        "WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1",
                                        "STOPPING=1", "STATUS=" + clock(12s) + " Stopped on request"}));
}

// A change seen at a tick starts the settle wait (Idle 1500 ms): the countdown ticks every 500 ms
// while it lasts, the pass comes when it ends, and the ticks go on as before.
TEST_F(HeadlessRunTest, SettleWaitEndsInItsPassWithTheCountdownMeanwhile) {
    settings(1500);
    reading("1,100,1.0\n", 0s);
    HeadlessRun& r = make();
    ASSERT_TRUE(r.start());
    at_wake = [this](int wake) {
        if (wake == 1) reading("1,200,2.0\n", 60s);  // before the first tick looks
        return wake > 6;
    };
    EXPECT_EQ(r.watch(), kExitStopped);
    // Tick at 2 s starts the wait; clock ticks at 2.5 s and 3 s; the wait ends at 3.5 s; ticks at 4, 6 s.
    EXPECT_EQ(wakes, (std::vector<SteadyTime::duration>{2s, 2500ms, 3s, 3500ms, 4s, 6s, 8s}));
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 200, {2.0f, 0, 0, 0}}));
    const std::vector<std::string> statuses(notifier.sent.begin() + 1, notifier.sent.end());
    EXPECT_EQ(statuses[1], "STATUS=" + clock(2s) + " Waiting 2 s for Meas.txt to settle");
    EXPECT_EQ(statuses[3], "STATUS=" + clock(2500ms) + " Waiting 1 s for Meas.txt to settle");
    EXPECT_EQ(lines.size(), 3U);  // the two transfers and the stop; the countdown is not logged
}

TEST_F(HeadlessRunTest, StopDuringASettleWaitDropsItsPass) {
    settings(1500);
    reading("1,100,1.0\n", 0s);
    HeadlessRun& r = make();
    ASSERT_TRUE(r.start());
    at_wake = [this](int wake) {
        if (wake == 1) reading("1,200,2.0\n", 60s);
        return wake == 2;  // at 2.5 s (the countdown's first tick), during the wait
    };
    EXPECT_EQ(r.watch(), kExitStopped);
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 100, {1.0f, 0, 0, 0}})) << "the dropped wait's pass ran";
    EXPECT_EQ(lines.back(), clock(2500ms) + " Stopped on request; the settle wait under way was dropped");
}

TEST_F(HeadlessRunTest, OnceSaysWhetherItTransferred) {
    settings(1500);
    {
        SCOPED_TRACE("a reading");
        reading("2,1234567890,1.5,2.25\n", 0s);
        EXPECT_EQ(make().start(), true);
        EXPECT_EQ(run->once(), kExitStopped);
        EXPECT_EQ(read_file(meas_dat), testing::bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
        EXPECT_TRUE(wakes.empty()) << "--once slept";
    }
    {
        SCOPED_TRACE("no Meas.txt");
        std::filesystem::remove(dir() / "meas" / "Meas.txt");
        std::filesystem::remove(dir() / "Meas.dat");
        lines.clear();
        EXPECT_EQ(make().start(), true);
        EXPECT_EQ(run->once(), kExitNothingTransferred);
        EXPECT_FALSE(std::filesystem::exists(dir() / "Meas.dat"));
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_NE(lines[0].find("Meas.txt"), std::string::npos) << lines[0];
    }
}

// Without Tovu.bin (or with one whose Meas.txt directory was never saved) there is nothing to
// watch: the reason and what to do, and no pass, no READY.
TEST_F(HeadlessRunTest, NothingToWatchWithoutTheMeasTxtDirectory) {
    // One line: the reason, and the command that saves the settings; nothing about the window's boxes.
    const std::string then =
        "; save the settings with tovu-headless --settings --meas-txt DIR --meas-dat DIR, then "
        "start tovu-headless again: " +
        path_text(dir());
#ifdef _WIN32
    const std::string folder_reason = platform::error_text(ERROR_ACCESS_DENIED);
#else
    const std::string folder_reason = "not a regular file";
#endif
    struct Row {
        const char* name;
        const char* file;  // Tovu.bin: "" none, "record" one without the folder, "folder" a folder
        std::string line;
    };
    for (const Row& row : {Row{"no Tovu.bin", "", "No settings are saved in this folder yet (no Tovu.bin)" + then},
                           Row{"directory never saved", "record", "Tovu.bin holds no Meas.txt folder" + then},
                           Row{"a folder named Tovu.bin", "folder",
                               "Cannot read Tovu.bin (" + folder_reason +
                                   "); make it readable, or remove it and save the settings with tovu-headless "
                                   "--settings --meas-txt DIR --meas-dat DIR, then start tovu-headless again: " +
                                   path_text(dir())}}) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("Tovu.bin");
        if (row.file == std::string("record")) {
            ParmRecord parm;
            parm.PathDat.assign(path_text(dir()));
            const auto bytes = encode_parm(parm);
            write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
        } else if (row.file == std::string("folder")) {
            std::filesystem::create_directory("Tovu.bin");
        }
        lines.clear();
        kinds.clear();
        notifier.sent.clear();
        EXPECT_FALSE(make().start());
        EXPECT_EQ(lines, std::vector<std::string>{clock(0ms) + " " + row.line});
        EXPECT_EQ(kinds, std::vector<LineKind>{LineKind::Ending});  // the run ends on it: an error event
        EXPECT_EQ(std::count(notifier.sent.begin(), notifier.sent.end(), "READY=1"), 0);
    }
}

// The metrics file follows the run: written at Run's pass, again when something changes, at least
// once a minute, and last with watching 0.
TEST_F(HeadlessRunTest, MetricsFileFollowsTheRun) {
    settings(0);
    reading("2,1234567890,1.5,2.25\n", 0s);
    RunOptions options;
    options.metrics_path = path_text(dir() / "tovu.prom");
    HeadlessRun& r = make(options);
    ASSERT_TRUE(r.start());
    std::vector<std::string> seen;
    at_wake = [&](int wake) {
        seen.push_back(read_file(dir() / "tovu.prom"));
        if (wake == 2) reading("4,1234567891,1,2,3,4\n", 60s);  // the tick at 4 s transfers it
        return wake == 40;                                      // at 80 s
    };
    EXPECT_EQ(r.watch(), kExitStopped);
    const auto has = [](const std::string& text, const std::string& line) {
        return text.find("\n" + line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has(seen[0], "tovu_watching 1"));
    EXPECT_TRUE(has(seen[0], "tovu_transfers_total 1"));
    EXPECT_TRUE(has(seen[0], "tovu_heartbeat_timestamp_seconds 1780000000"));
    EXPECT_TRUE(has(seen[2], "tovu_transfers_total 3"));  // Run's, the first tick's, and the new reading
    EXPECT_TRUE(has(seen[2], "tovu_value{index=\"4\"} 4"));
    EXPECT_TRUE(has(seen[2], "tovu_meas_txt_modified_timestamp_seconds 1780000060"));
    EXPECT_TRUE(has(seen[2], "tovu_heartbeat_timestamp_seconds 1780000004"));
    // Nothing changed from 4 s on: the file is rewritten a minute later, at the tick of 64 s.
    EXPECT_TRUE(has(seen[31], "tovu_heartbeat_timestamp_seconds 1780000004")) << seen[31];
    EXPECT_TRUE(has(seen[32], "tovu_heartbeat_timestamp_seconds 1780000064")) << seen[32];
    const std::string last = read_file(dir() / "tovu.prom");
    EXPECT_TRUE(has(last, "tovu_watching 0"));
    EXPECT_TRUE(has(last, "tovu_heartbeat_timestamp_seconds 1780000080"));
}

}  // namespace
}  // namespace tovu
