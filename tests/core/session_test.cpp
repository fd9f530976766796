// The session without a window: Run/Stop, the watcher's ticks with their settle wait, the older
// marks, the status messages with their kinds and log lines, and the history that counts readings.
// Real files in a scratch current directory; the clock and Meas.txt's modification time are the
// test's, and a settle wait ends when the test says so.
#include "session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "clock_text.h"
#include "history_file.h"
#include "instance_lock.h"
#include "temp_dir_test.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::native;
using testing::path_text;

// Every opening of Meas.txt on the disk; a pass opens it twice.
class CountingFiles final : public Files {
public:
    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenCheck check, OpenFailure& failure) override {
        if (path.ends_with(kMeasTxtName)) ++meas_reads;
        return disk_files().open_read(path, check, failure);
    }
    std::unique_ptr<RecordFile> open_record(const std::string& path) override { return disk_files().open_record(path); }
    std::unique_ptr<AppendFile> open_read_at(const std::string& path, OpenFailure& failure) override {
        return disk_files().open_read_at(path, failure);
    }
    std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure& failure) override {
        ++appends;
        return disk_files().open_append(path, failure);
    }
    int meas_reads = 0;
    int appends = 0;  // openings of the history file to append a line
};

class SessionTest : public testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(dir() / "meas");
        std::filesystem::create_directories(dir() / "dat");
        meas_txt = path_text(dir() / "meas" / "Meas.txt");
        meas_dat = path_text(dir() / "dat" / "Meas.dat");
        dat = path_text(dir() / "dat");
    }

    // Tovu.bin with both directories set, and the session started on it.
    Session& start(std::int32_t idle = 1500, std::string history = {}) {
        ParmRecord parm;
        parm.PathMeas.assign(path_text(dir() / "meas"));
        parm.PathDat.assign(dat);
        parm.Idle = idle;
        parm.Sampling = 120;
        const auto bytes = encode_parm(parm);
        write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
        SessionWorld world;
        world.now = [this] { return now; };
        world.file_time = [this](const std::string& path) {
            ++time_lookups;
            FileTimeReading reading;
            if (throw_on_time) throw std::runtime_error("out of memory");
            reading.time = file_time;
            if (!file_time) reading.error = StatusText::of("Meas.txt not found: ", path);
            return reading;
        };
        world.files = &files;
        SessionOptions options;
        options.history_path = std::move(history);
        session = std::make_unique<Session>(options, world);
        session->start();
        return *session;
    }
    void reading(const std::string& text, std::chrono::seconds time) {
        write_file(dir() / "meas" / "Meas.txt", text);
        file_time = FileTime{1'780'000'000s + time};
    }
    int passes() const { return files.meas_reads / 2; }
    // A whole tick: the tick and, when it started one, its settle wait ended at once.
    const SessionView& tick() {
        const SessionView& view = session->tick(dat);
        if (view.settle_timer != SettleTimer::Start) return view;
        now += view.settle_for;
        return session->settle_over(dat);
    }

    Moment now = Moment{1'780'000'000s};
    std::optional<FileTime> file_time;
    bool throw_on_time = false;
    int time_lookups = 0;
    CountingFiles files;
    std::unique_ptr<Session> session;
    std::string meas_txt, meas_dat, dat;
};

TEST_F(SessionTest, RunAndStopEachRunOnePassWithoutTheWatcher) {
    reading("2,1234567890,1.5,2.25\n", 0s);
    Session& s = start();
    EXPECT_EQ(s.state(), RunState::Stopped);
    EXPECT_EQ(passes(), 0);

    const SessionView& run = s.run_stop(dat);
    EXPECT_EQ(run.state, RunState::Watching);
    EXPECT_TRUE(run.running);
    EXPECT_EQ(run.started_at, now);
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
    EXPECT_EQ(run.boxes[0].text, "7890");
    EXPECT_EQ(run.boxes[1].text, "001.500");
    EXPECT_EQ(run.boxes[3].text, "");
    EXPECT_EQ(run.status.text, StatusText::of("Reading transferred to ", meas_dat));

    now += 90s;
    const SessionView& stop = s.run_stop(dat);
    EXPECT_EQ(stop.state, RunState::Stopped);
    EXPECT_FALSE(stop.running);
    EXPECT_EQ(stop.started_at, now - 90s);  // the start time stays
    EXPECT_EQ(passes(), 2);
    // The button's passes neither wait nor look at or record Meas.txt's time.
    EXPECT_EQ(stop.settle_timer, SettleTimer::Leave);
    EXPECT_EQ(time_lookups, 0);
    EXPECT_FALSE(s.last_file_time());
}

TEST_F(SessionTest, ATickWaitsOnTheFrontEndsTimerAndCountsDown) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(5000);
    s.run_stop(dat);

    const SessionView& noticed = s.tick(dat);
    EXPECT_EQ(noticed.state, RunState::Settling);
    EXPECT_EQ(noticed.settle_timer, SettleTimer::Start);
    EXPECT_EQ(noticed.settle_for, 5000ms);
    EXPECT_EQ(noticed.status.text.text, "Waiting 5 s for Meas.txt to settle");
    EXPECT_FALSE(noticed.announce);
    EXPECT_TRUE(noticed.log.empty());
    EXPECT_EQ(passes(), 1);  // Run's only

    now += 1500ms;
    EXPECT_EQ(s.clock_tick().status.text.text, "Waiting 4 s for Meas.txt to settle");
    const SessionView& during = s.tick(dat);  // a tick during the wait starts nothing
    EXPECT_EQ(during.settle_timer, SettleTimer::Leave);
    EXPECT_EQ(time_lookups, 1);

    now += 3500ms;
    const SessionView& settled = s.settle_over(dat);
    EXPECT_EQ(settled.state, RunState::Watching);
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(s.last_file_time(), file_time);
    EXPECT_EQ(settled.status.text, StatusText::of("Reading transferred to ", meas_dat));
    EXPECT_EQ(s.clock_tick().status_changed, false);  // no wait: nothing to count
}

TEST_F(SessionTest, IdleOfZeroOrLessRunsThePassInTheTick) {
    for (const std::int32_t idle : {0, -5}) {
        SCOPED_TRACE(idle);
        reading("1,1234567890,7\n", 0s);
        Session& s = start(idle);
        const SessionView& view = s.tick(dat);
        EXPECT_EQ(view.settle_timer, SettleTimer::Leave);
        EXPECT_EQ(view.state, RunState::Stopped);
        EXPECT_EQ(s.last_file_time(), file_time);
    }
}

// Stop pressed during a wait stops at once: the wait is dropped, Stop's own pass reads the file,
// and the tick's pass never runs. Run after that starts afresh. Each click has its pass.
TEST_F(SessionTest, ClicksDuringAWaitAnswerAtOnce) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(600000, "history.csv");
    s.run_stop(dat);
    ASSERT_EQ(s.tick(dat).settle_timer, SettleTimer::Start);
    const int before = passes();

    const struct {
        RunState state;
        SettleTimer timer;
    } clicks[] = {
        {RunState::Stopped, SettleTimer::Stop},    // Stop: the wait is dropped
        {RunState::Watching, SettleTimer::Leave},  // Run
        {RunState::Stopped, SettleTimer::Leave},   // Stop
        {RunState::Watching, SettleTimer::Leave},  // Run
        {RunState::Stopped, SettleTimer::Leave},   // Stop
    };
    int click = 0;
    for (const auto& expected : clicks) {
        SCOPED_TRACE("click " + std::to_string(++click));
        const SessionView& view = s.run_stop(dat);
        EXPECT_EQ(view.state, expected.state);
        EXPECT_EQ(view.settle_timer, expected.timer);
        EXPECT_EQ(passes(), before + click);  // the click's own pass, at once
        EXPECT_EQ(view.status.text, StatusText::of("Reading transferred to ", meas_dat));
    }
    // The timer's end, had it come anyway, runs nothing.
    EXPECT_EQ(s.settle_over(dat).status_changed, false);
    EXPECT_EQ(passes(), before + 5);
    EXPECT_FALSE(s.last_file_time());
    // One reading, one history line, however many passes found it.
    EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), std::size_t{1});
}

TEST_F(SessionTest, BoxesNotSetByAFailedPassAreMarkedOlder) {
    reading("4,1234567890,1,2,3,4\n", 0s);
    Session& s = start();
    const Moment first = now;
    const SessionView& good = s.run_stop(dat);
    for (const BoxView& box : good.boxes) EXPECT_FALSE(box.older_from);

    now += 60s;
    reading("2,1111122222,abc,1\n", 60s);
    const SessionView& failed = s.run_stop(dat);
    const std::vector<std::string> texts = {"2222", "abc", "002.000", "003.000", "004.000"};
    const std::vector<std::optional<Moment>> older = {std::nullopt, std::nullopt, first, first, first};
    for (std::size_t box = 0; box < kValueBoxes; ++box) {
        SCOPED_TRACE(box);
        EXPECT_EQ(failed.boxes[box].text, texts[box]);
        EXPECT_EQ(failed.boxes[box].older_from, older[box]);
    }
    EXPECT_EQ(failed.status.kind, StatusKind::Failure);

    now += 60s;
    reading("1,1234567890,5\n", 120s);
    for (const BoxView& box : s.run_stop(dat).boxes) EXPECT_FALSE(box.older_from);
}

TEST_F(SessionTest, EachMessageHasItsKind) {
    const struct {
        const char* name;
        const char* meas;  // Meas.txt; nullptr: none
        bool tick;         // a tick, else Run/Stop
        StatusKind kind;
        std::string starts;
    } rows[] = {
        {"a pass that transfers", "1,1,1\n", false, StatusKind::News, "Reading transferred to "},
        {"a pass that fails", "1,1,x\n", false, StatusKind::Failure, "Value 1 is not a number"},
        {"a time that cannot be read", nullptr, true, StatusKind::Failure, "Meas.txt not found"},
        {"a tick's pass that fails", "x\n", true, StatusKind::Failure, "The count is not a number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir() / "meas" / "Meas.txt");
        file_time.reset();
        if (row.meas) reading(row.meas, 0s);
        Session& s = start(0);
        const SessionView& view = row.tick ? s.tick(dat) : s.run_stop(dat);
        EXPECT_EQ(view.status.kind, row.kind);
        EXPECT_TRUE(view.status.text.text.starts_with(row.starts)) << view.status.text.text;
        EXPECT_TRUE(view.status_changed);
        EXPECT_TRUE(view.announce);
        ASSERT_EQ(view.log.size(), std::size_t{1});
        EXPECT_EQ(view.log[0].kind, row.kind);
        EXPECT_EQ(view.log[0].text, view.status.text);
    }
}

TEST_F(SessionTest, SavesAndStartUpSayWhatHappened) {
    Session& s = start();
    const ParmTexts good = {path_text(dir() / "meas"), dat, "2500", "300"};
    std::vector<std::string> messages;
    const Reporter report = [&](const std::string& message) { messages.push_back(message); };
    EXPECT_EQ(s.save(good, report).status.kind, StatusKind::News);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.loaded_parm().Idle, 1500);  // saving never changes LoadedParm
    const ParmTexts bad = {"/no/such/dir", "/no/such/dir", "0", "5"};
    EXPECT_EQ(s.save(bad, report).status.kind, StatusKind::Failure);
    EXPECT_EQ(messages.size(), std::size_t{4});

    // A first start without Tovu.bin says at once that nothing is saved yet and what to do, as a
    // failure, logged once; with a Tovu.bin that holds no Meas.txt folder, that the folder is not set.
    ParmRecord no_folder;
    no_folder.Idle = 5;
    const auto no_folder_bytes = encode_parm(no_folder);
    write_file("Tovu.bin", std::string(no_folder_bytes.begin(), no_folder_bytes.end()));
    EXPECT_EQ(Session({}, {}).start().view.status.text, StatusText::of(kDirectoryNotSet));
    std::filesystem::remove("Tovu.bin");
    Session fresh({}, {});
    const StartUp started = fresh.start();
    EXPECT_EQ(started.view.status.text, StatusText::of(kNoSettingsYet));
    EXPECT_EQ(started.view.status.kind, StatusKind::Failure);
    EXPECT_EQ(started.view.log.size(), std::size_t{1});
    EXPECT_EQ(started.texts[2], "1500");
    EXPECT_EQ(fresh.watched_file(), "");
    // A tick finds no folder to watch: said once, then the same failure again is not logged.
    EXPECT_EQ(fresh.tick(dat).status.text, StatusText::of(kDirectoryNotSet));
    EXPECT_TRUE(fresh.tick(dat).log.empty());
}

// A failure that repeats at every tick is logged when it starts and once when it ends, with how
// long it lasted; the status line shows the time of the latest check all along.
TEST_F(SessionTest, ARepeatedFailureIsLoggedWhenItStartsAndEnds) {
    Session& s = start(0);
    s.run_stop(dat);  // fails: no Meas.txt
    std::vector<LogLine> log;
    int announced = 0;
    const auto collect = [&](const SessionView& view) {
        log.insert(log.end(), view.log.begin(), view.log.end());
        announced += view.announce ? 1 : 0;
    };
    for (int i = 0; i < 300; ++i) {  // ten minutes of ticks
        now += 2s;
        collect(s.tick(dat));
        EXPECT_EQ(s.view().status.at, now);
    }
    ASSERT_EQ(log.size(), std::size_t{1});
    EXPECT_EQ(log[0].kind, StatusKind::Failure);
    EXPECT_EQ(log[0].text, StatusText::of("Meas.txt not found: ", meas_txt));
    EXPECT_EQ(announced, 1);

    const Moment started = log[0].at;
    reading("1,1234567890,7\n", 0s);
    now += 2s;
    collect(s.tick(dat));
    ASSERT_EQ(log.size(), std::size_t{3});
    EXPECT_EQ(log[1].kind, StatusKind::News);
    EXPECT_EQ(log[1].text.text, "Ended after " +
                                    format_duration(std::chrono::duration_cast<std::chrono::seconds>(now - started)) +
                                    ": Meas.txt not found: " + meas_txt);
    EXPECT_EQ(log[1].text.text.substr(0, 20), "Ended after 10 min: ");
    EXPECT_EQ(log[2].text, StatusText::of("Reading transferred to ", meas_dat));
}

TEST_F(SessionTest, ATimeThatCannotBeReadComesBackWithTheLastReading) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(0);
    s.tick(dat);
    now += 2s;
    file_time.reset();
    EXPECT_EQ(s.tick(dat).status.kind, StatusKind::Failure);
    now += 2s;
    reading("1,1234567890,7\n", 0s);
    const SessionView& back = s.tick(dat);
    EXPECT_EQ(back.status.kind, StatusKind::News);
    EXPECT_EQ(back.status.text.text,
              std::string(kMeasTxtBack) + ", last reading " + format_clock(local_tm(Moment{1'780'000'000s})));
}

// A pass whose reading is the one last recorded adds no history line and no trend point.
TEST_F(SessionTest, TheHistoryCountsReadingsNotPasses) {
    const struct {
        const char* name;
        const char* meas;                          // Meas.txt now; nullptr: as it was
        std::optional<std::chrono::seconds> time;  // its modification time; empty: as it was
        bool tick;                                 // a tick, else Run/Stop
        std::size_t lines;                         // history lines afterwards
    } steps[] = {
        {"Run's pass records the reading", "1,1234567890,7\n", 0s, false, 1},
        {"the first tick finds the same reading", nullptr, {}, true, 1},
        {"Stop's pass too", nullptr, {}, false, 1},
        {"Run again too", nullptr, {}, false, 1},
        {"a new reading a minute later", "1,1234567950,8\n", 60s, true, 2},
        {"the same bytes written anew a minute later are a reading of their own", nullptr, 120s, true, 3},
        {"and Stop after it finds that one", nullptr, {}, false, 3},
    };
    Session& s = start(0, "history.csv");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        now += 30s;
        if (step.meas) write_file(dir() / "meas" / "Meas.txt", step.meas);
        if (step.time) file_time = FileTime{1'780'000'000s + *step.time};
        const SessionView& view = step.tick ? tick() : s.run_stop(dat);
        EXPECT_EQ(view.status.kind, StatusKind::News) << view.status.text.text;
        EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), step.lines);
        EXPECT_EQ(s.readings().size(), step.lines);
        EXPECT_EQ(files.appends, static_cast<int>(step.lines));  // through the session's files
    }

    // A start on the same history and Meas.txt does not record the newest reading again.
    SessionOptions options;
    options.history_path = "history.csv";
    Session again(options, {});
    again.start();
    again.run_stop(dat);
    EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), std::size_t{3});
}

TEST_F(SessionTest, AFailureInsideAnEventBecomesAMessage) {
    Session& s = start();
    throw_on_time = true;
    const SessionView& view = s.tick(dat);
    EXPECT_EQ(view.status.kind, StatusKind::Failure);
    EXPECT_EQ(view.status.text.text, "The watcher's tick failed: out of memory");
    EXPECT_EQ(view.state, RunState::Stopped);
}

TEST(SessionTexts, DurationsAndWaits) {
    const struct {
        std::chrono::seconds length;
        const char* text;
    } durations[] = {
        {0s, "0 s"},           {42s, "42 s"},   {60s, "1 min"},       {602s, "10 min 2 s"}, {3600s, "1 h"},
        {11100s, "3 h 5 min"}, {86400s, "1 d"}, {187200s, "2 d 4 h"}, {-5s, "0 s"},
    };
    for (const auto& row : durations) EXPECT_EQ(format_duration(row.length), row.text) << row.length.count();

    EXPECT_EQ(settle_text(1500ms), "Waiting 2 s for Meas.txt to settle");
    EXPECT_EQ(settle_text(1ms), "Waiting 1 s for Meas.txt to settle");
    EXPECT_EQ(settle_text(0ms), "Waiting 1 s for Meas.txt to settle");  // under way: never 0 s
    EXPECT_EQ(settle_text(600000ms), "Waiting 10 min for Meas.txt to settle");
}

}  // namespace
}  // namespace tovu

namespace tovu {
namespace {

// The adaptive limit: 30 min until three intervals are known, then three times their median, at
// least 5 min.
TEST(StaleLimit, FollowsTheIntervalsBetweenReadings) {
    const Moment t0{1'780'000'000s};
    const auto times = [&](std::vector<std::chrono::seconds> offsets) {
        std::vector<Moment> out;
        for (const auto offset : offsets) out.push_back(t0 + offset);
        return out;
    };
    const struct {
        const char* name;
        std::vector<std::chrono::seconds> readings;
        std::chrono::seconds limit;
    } rows[] = {
        {"no reading", {}, 30min},
        {"one reading, no interval", {0s}, 30min},
        {"two intervals", {0s, 60s, 120s}, 30min},
        {"three intervals of a minute: at least 5 min", {0s, 60s, 120s, 180s}, 5min},
        {"three intervals of 10 min", {0s, 600s, 1200s, 1800s}, 30min},
        {"many, the median holds against one long gap", {0s, 120s, 240s, 360s, 480s, 3600s}, 6min},
        {"an even count takes the middle two", {0s, 100s, 300s, 600s, 1000s}, 750s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(adaptive_stale_limit(times(row.readings)), row.limit);
    }
}

class StaleAlarm : public SessionTest {
protected:
    // A new reading a minute after the last, taken by a tick.
    const SessionView& next_reading() {
        ++readings_written;
        now += 60s;
        reading("1,12345" + std::to_string(10000 + readings_written) + ",7\n", readings_written * 60s);
        return tick();
    }
    int readings_written = 0;
};

TEST_F(StaleAlarm, StartsOnceEndsOnceAndSaysHowLongTheGapWas) {
    Session& s = start(0);
    s.run_stop(dat);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(next_reading().stale);
    EXPECT_EQ(s.view().stale_limit, 5min);  // four intervals of a minute

    std::vector<LogLine> log;
    int announced = 0;
    bool stale_seen = false;
    for (int i = 0; i < 600; ++i) {  // 20 minutes of ticks without a change
        now += 2s;
        const SessionView& view = s.tick(dat);
        log.insert(log.end(), view.log.begin(), view.log.end());
        announced += view.announce ? 1 : 0;
        stale_seen = stale_seen || view.stale;
    }
    ASSERT_TRUE(stale_seen);
    ASSERT_EQ(log.size(), std::size_t{1});
    EXPECT_EQ(log[0].kind, StatusKind::Failure);
    EXPECT_EQ(
        log[0].text.text,
        "No new reading for 5 min (they came every 1 min): Meas.txt last changed " +
            format_clock(local_tm(std::chrono::time_point_cast<Moment::duration>(FileTime{1'780'000'000s + 300s}))) +
            ", " + meas_txt);
    EXPECT_EQ(log[0].text.path(), meas_txt);
    EXPECT_EQ(announced, 1);
    // The line keeps saying for how long; the boxes hold an older reading.
    EXPECT_TRUE(s.view().status.text.text.starts_with("No new reading for 20 min (they came every 1 min)"));
    for (const BoxView& box : s.view().boxes) EXPECT_TRUE(box.older_from.has_value());

    const SessionView& back = next_reading();
    EXPECT_FALSE(back.stale);
    ASSERT_EQ(back.log.size(), std::size_t{2});
    EXPECT_EQ(back.log[0].text.text, "A new reading after a gap of 21 min");
    EXPECT_EQ(back.log[1].text, StatusText::of("Reading transferred to ", meas_dat));
    for (const BoxView& box : back.boxes) EXPECT_FALSE(box.older_from.has_value());
}

TEST_F(StaleAlarm, AGivenLimitOrNone) {
    const struct {
        const char* name;
        std::optional<std::chrono::seconds> given;
        std::chrono::seconds quiet;  // how long without a reading
        bool stale;
    } rows[] = {
        {"10 s given, 12 s quiet", 10s, 12s, true},
        {"10 s given, 8 s quiet", 10s, 8s, false},
        {"off", 0s, 24h, false},
        {"adaptive, before three intervals: 30 min", std::nullopt, 29min, false},
        {"adaptive, before three intervals: 30 min, passed", std::nullopt, 31min, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        readings_written = 0;
        reading("1,1234567890,7\n", 0s);
        SessionOptions options;
        options.stale_after = row.given;
        ParmRecord parm;
        parm.PathMeas.assign(path_text(dir() / "meas"));
        const auto bytes = encode_parm(parm);
        write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
        SessionWorld world;
        world.now = [this] { return now; };
        world.file_time = [this](const std::string&) { return FileTimeReading{file_time, {}}; };
        Session s(options, world);
        s.start();
        s.run_stop(dat);
        s.tick(dat);  // the first reading
        now += row.quiet;
        EXPECT_EQ(s.tick(dat).stale, row.stale);
        EXPECT_EQ(s.view().stale_limit, row.given.value_or(30min));
    }
}

// A failure that keeps readings from being taken counts toward the same limit: the alarm says why.
TEST_F(StaleAlarm, FailuresCountTowardTheLimit) {
    Session& s = start(0);
    s.run_stop(dat);
    next_reading();
    std::filesystem::remove(dir() / "meas" / "Meas.txt");
    file_time.reset();
    std::vector<LogLine> log;
    for (int i = 0; i < 1000; ++i) {  // 33 minutes
        now += 2s;
        const SessionView& view = s.tick(dat);
        log.insert(log.end(), view.log.begin(), view.log.end());
    }
    EXPECT_TRUE(s.view().stale);
    ASSERT_EQ(log.size(), std::size_t{2});  // the failure, then the alarm
    EXPECT_EQ(log[0].text, StatusText::of("Meas.txt not found: ", meas_txt));
    EXPECT_EQ(log[1].text.text, "No new reading for 30 min: Meas.txt not found: " + meas_txt);
    EXPECT_EQ(log[1].text.path(), meas_txt);
}

TEST_F(StaleAlarm, ATimeFarAheadIsReportedAndTheReadingTaken) {
    Session& s = start(0);
    reading("1,1234567890,7\n", 0s);
    file_time = FileTime{std::chrono::duration_cast<FileTime::duration>(now.time_since_epoch()) + 365 * 24h + 5min};
    const SessionView& view = s.tick(dat);
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 1234567890, {7, 0, 0, 0}}));
    EXPECT_EQ(view.status.kind, StatusKind::Failure);
    EXPECT_EQ(
        view.status.text,
        StatusText::of("Meas.txt's time is 365 days ahead of this PC's clock; reading transferred to ", meas_dat));

    // The clock put right: the next reading, with a time long before the recorded one, is taken.
    now += 60s;
    reading("1,1234567950,8\n", 60s);
    EXPECT_EQ(s.tick(dat).status.text, StatusText::of("Reading transferred to ", meas_dat));
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 1234567950, {8, 0, 0, 0}}));
}

class InstanceLockTest : public testing::TempDirTest {};

TEST_F(InstanceLockTest, OneHolderPerDirectory) {
    const std::string here = path_text(dir());
    InstanceLock first;
    std::string why;
    ASSERT_TRUE(first.acquire(here, "tovu", why)) << why;
    InstanceLock second;
    EXPECT_FALSE(second.acquire(here, "tovu-headless", why));
    EXPECT_EQ(why,
              "Another Tovu (tovu, process " + std::to_string(platform::process_id()) + ") already runs in " + here);
    EXPECT_FALSE(second.held());
}

#ifndef _WIN32
// A Tovu killed with SIGKILL leaves no lock behind.
TEST_F(InstanceLockTest, AKilledHolderBlocksNothing) {
    const std::string here = path_text(dir());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        std::string why;
        const char answer = lock.acquire(here, "tovu", why) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    InstanceLock mine;
    std::string why;
    EXPECT_FALSE(mine.acquire(here, "tovu", why));
    EXPECT_NE(why.find("process " + std::to_string(child)), std::string::npos) << why;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(mine.acquire(here, "tovu", why)) << why;
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

}  // namespace
}  // namespace tovu
