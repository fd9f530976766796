// The session without a window: its table of state x event -> next state and effects, the settle
// wait that ends only once Meas.txt is still, the reading rules (a reading finished late corrected,
// a busy file read once a minute, a failure kept in view, Idle off said), the older marks, the
// status messages with their kinds and log lines, the stale alarm as the run drives it, and the
// history that counts readings. Real files in a scratch
// current directory; the clocks and Meas.txt's modification time are the test's, and a settle
// wait ends when the test says so.
#include "session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock_text.h"
#include "history_file.h"
#include "temp_dir_test.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::native;
using testing::path_text;

// Every opening of Meas.txt on the disk; a pass opens it twice.
class CountingFiles final : public Files {
public:
    std::unique_ptr<ByteSource> open_read(const std::string& path, OpenFailure& failure) override {
        if (path.ends_with(kMeasTxtName)) ++meas_reads;
        return disk_files().open_read(path, failure);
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

// An event's effects and the view after it, side by side.
struct After : SessionView, Effects {};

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
        SessionOptions options;
        options.history_path = std::move(history);
        session = std::make_unique<Session>(options, world());
        session->start();
        return *session;
    }
    // The test's clocks: this PC's (which may be stepped) and the steady one; Meas.txt's time as
    // the test sets it, with the file's size on the disk.
    SessionWorld world() {
        SessionWorld world;
        world.now = [this] { return now + wall_step; };
        world.steady = [this] { return steady(); };
        world.file_time = [this](const std::string& path) {
            ++time_lookups;
            FileTimeReading reading;
            if (throw_on_time) throw std::runtime_error("out of memory");
            reading.time = file_time;
            if (!file_time) reading.error = StatusText::of("Meas.txt not found: ", path);
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            if (file_time && !error) reading.size = size;
            return reading;
        };
        world.files = &files;
        return world;
    }
    After after(Effects effects) const {
        After both;
        static_cast<SessionView&>(both) = session->view();
        static_cast<Effects&>(both) = std::move(effects);
        return both;
    }
    After handle(const Event& event) { return after(session->handle(event, dat)); }
    After run_stop() { return handle(RunStopPressed{}); }
    After tick_only() { return handle(SamplingTick{}); }
    After settle_over() { return handle(SettleOver{}); }
    After clock_tick() { return handle(ClockTick{}); }
    SteadyTime steady() const { return SteadyTime{} + (now - Moment{}); }
    // How long until the settle wait ends, as the view says it is due; nullopt: no wait.
    std::optional<std::chrono::milliseconds> wait_left(const SessionView& view) const {
        if (!view.due.settle_over) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*view.due.settle_over - steady());
    }
    void reading(const std::string& text, std::chrono::seconds time) {
        write_file(dir() / "meas" / "Meas.txt", text);
        file_time = FileTime{1'780'000'000s + time};
    }
    int passes() const { return files.meas_reads / 2; }
    // A whole tick: the tick and, when it started one, its settle wait ended when it asked.
    After tick() {
        After ticked = tick_only();
        const auto left = wait_left(ticked);
        if (!left) return ticked;
        now += *left;
        return settle_over();
    }

    Moment now = Moment{1'780'000'000s};
    std::chrono::seconds wall_step{0};  // this PC's clock set forward (or back) by this much
    std::optional<FileTime> file_time;
    bool throw_on_time = false;
    int time_lookups = 0;
    CountingFiles files;
    std::unique_ptr<Session> session;
    std::string meas_txt, meas_dat, dat;
};

// The state machine: each row brings the session into a state, lets the world do something, hands
// the session one event and looks at the next state and at what the event did.
enum class From { Stopped, Watching, WatchingActedOn, Settling, Ended };

const char* event_name(const Event& event) {
    constexpr const char* names[] = {"Run/Stop", "tick", "settle over", "clock", "Save PARM", "stop request", "once"};
    return names[event.index()];
}

TEST_F(SessionTest, EachStateAnswersEachEvent) {
    const std::string transferred = "Reading transferred to " + meas_dat;
    const std::string changing =
        "Meas.txt was still changing after waiting 1 min 2 s; its latest state was "
        "transferred to " +
        meas_dat;
    const struct {
        const char* name;
        From from;
        std::function<void()> meanwhile;  // what the world does before the event
        Event event;
        Phase to;
        std::optional<std::chrono::milliseconds> wait_left;  // until the settle wait ends; nullopt: none
        int passes;                                          // passes the event ran
        std::vector<std::string> log;                        // the lines it logged
        std::string status;                                  // the status line after it; empty: not shown anew
        PassOutcome pass = PassOutcome::None;
    } rows[] = {
        {"Run: watching, and its own pass",
         From::Stopped,
         {},
         RunStopPressed{},
         Phase::Watching,
         {},
         1,
         {transferred},
         transferred,
         PassOutcome::Transferred},
        {"Stop: stopped, and its own pass",
         From::Watching,
         {},
         RunStopPressed{},
         Phase::Stopped,
         {},
         1,
         {transferred},
         transferred,
         PassOutcome::Transferred},
        {"Stop during the wait: stopped at once, the wait dropped, Stop's own pass",
         From::Settling,
         {},
         RunStopPressed{},
         Phase::Stopped,
         {},
         1,
         {transferred},
         transferred,
         PassOutcome::Transferred},
        {"a tick due when Stop came does nothing", From::Stopped, {}, SamplingTick{}, Phase::Stopped, {}, 0, {}, ""},
        {"the first tick after Run acts: LastFileTime is not known",
         From::Watching,
         {},
         SamplingTick{},
         Phase::Settling,
         2000ms,
         0,
         {},
         "Waiting 2 s for Meas.txt to settle"},
        {"a tick on an unchanged Meas.txt does nothing",
         From::WatchingActedOn,
         {},
         SamplingTick{},
         Phase::Watching,
         {},
         0,
         {},
         ""},
        {"a tick on a Meas.txt a minute newer waits Idle",
         From::WatchingActedOn,
         [this] { reading("1,1234567950,8\n", 60s); },
         SamplingTick{},
         Phase::Settling,
         2000ms,
         0,
         {},
         "Waiting 2 s for Meas.txt to settle"},
        {"a tick that cannot read the time says why, and watching goes on",
         From::WatchingActedOn,
         [this] { file_time.reset(); },
         SamplingTick{},
         Phase::Watching,
         {},
         0,
         {"Meas.txt not found: " + meas_txt},
         "Meas.txt not found: " + meas_txt},
        {"a tick during the wait starts nothing",
         From::Settling,
         {},
         SamplingTick{},
         Phase::Settling,
         2000ms,
         0,
         {},
         ""},
        {"the clock during the wait counts down",
         From::Settling,
         [this] { now += 1500ms; },
         ClockTick{},
         Phase::Settling,
         500ms,
         0,
         {},
         "Waiting 1 s for Meas.txt to settle"},
        {"the clock without a wait says nothing", From::Watching, {}, ClockTick{}, Phase::Watching, {}, 0, {}, ""},
        {"the wait's end on a still Meas.txt: the pass",
         From::Settling,
         [this] { now += 2s; },
         SettleOver{},
         Phase::Watching,
         {},
         1,
         {transferred},
         transferred,
         PassOutcome::Transferred},
        {"a wait's end that comes early changes nothing: still due",
         From::Settling,
         [this] { now += 1500ms; },
         SettleOver{},
         Phase::Settling,
         500ms,
         0,
         {},
         ""},
        {"the wait's end after a new time: Idle again from this look",
         From::Settling,
         [this] {
             now += 2s;
             reading("1,1234567890,7\n", 1s);
         },
         SettleOver{},
         Phase::Settling,
         2000ms,
         0,
         {},
         "Waiting 2 s for Meas.txt to settle"},
        {"the wait's end after the file grew, its time the same: Idle again",
         From::Settling,
         [this] {
             now += 2s;
             write_file(dir() / "meas" / "Meas.txt", "1,1234567890,7.5\n");
         },
         SettleOver{},
         Phase::Settling,
         2000ms,
         0,
         {},
         "Waiting 2 s for Meas.txt to settle"},
        {"a wait goes on no longer than a minute past the first",
         From::Settling,
         [this] {
             now += 61s;
             reading("1,1234567890,7\n", 1s);
         },
         SettleOver{},
         Phase::Settling,
         1000ms,
         0,
         {},
         "Waiting 1 s for Meas.txt to settle"},
        {"at the bound, still changing: read as it stands, and said",
         From::Settling,
         [this] {
             now += 62s;
             reading("1,1234567890,7\n", 1s);
         },
         SettleOver{},
         Phase::Watching,
         {},
         1,
         {transferred, changing},
         changing,
         PassOutcome::Transferred},
        {"a wait's end that comes after Stop runs nothing",
         From::Stopped,
         {},
         SettleOver{},
         Phase::Stopped,
         {},
         0,
         {},
         ""},
        {"a stop request while stopped ends the run",
         From::Stopped,
         {},
         StopRequested{},
         Phase::Ended,
         {},
         0,
         {"Stopped on request"},
         "Stopped on request"},
        {"a stop request while watching ends it without a pass",
         From::Watching,
         {},
         StopRequested{},
         Phase::Ended,
         {},
         0,
         {"Stopped on request"},
         "Stopped on request"},
        {"a stop request during the wait drops the wait and its pass",
         From::Settling,
         {},
         StopRequested{},
         Phase::Ended,
         {},
         0,
         {"Stopped on request; the settle wait under way was dropped"},
         "Stopped on request; the settle wait under way was dropped"},
        {"--once: one pass, and the run ends",
         From::Stopped,
         {},
         OnceAsked{},
         Phase::Ended,
         {},
         1,
         {transferred},
         transferred,
         PassOutcome::Transferred},
        {"--once's pass that fails says so",
         From::Stopped,
         [this] { write_file(dir() / "meas" / "Meas.txt", "x\n"); },
         OnceAsked{},
         Phase::Ended,
         {},
         0,
         {"The count is not a number: \"x\", field 1 of " + meas_txt},
         "The count is not a number: \"x\", field 1 of " + meas_txt,
         PassOutcome::Failed},
        {"after the end, Run does nothing", From::Ended, {}, RunStopPressed{}, Phase::Ended, {}, 0, {}, ""},
        {"after the end, a tick does nothing", From::Ended, {}, SamplingTick{}, Phase::Ended, {}, 0, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir() / "Tovu.bin");
        reading("1,1234567890,7\n", 0s);
        Session& s = start(2000);
        if (row.from == From::Ended) s.handle(StopRequested{}, dat);
        if (row.from == From::Watching || row.from == From::WatchingActedOn || row.from == From::Settling)
            s.handle(RunStopPressed{}, dat);
        if (row.from == From::WatchingActedOn) tick();
        if (row.from == From::Settling) s.handle(SamplingTick{}, dat);
        ASSERT_EQ(s.view().phase, row.from == From::Stopped    ? Phase::Stopped
                                  : row.from == From::Settling ? Phase::Settling
                                  : row.from == From::Ended    ? Phase::Ended
                                                               : Phase::Watching);
        if (row.meanwhile) row.meanwhile();
        const int before = passes();
        const After done = handle(row.event);
        EXPECT_EQ(done.phase, row.to);
        EXPECT_EQ(wait_left(done), row.wait_left);
        EXPECT_EQ(done.settle_left.has_value(), row.to == Phase::Settling);
        EXPECT_EQ(passes() - before, row.passes);
        EXPECT_EQ(done.pass, row.pass);
        std::vector<std::string> logged;
        for (const LogLine& line : done.log) logged.push_back(line.text.text);
        EXPECT_EQ(logged, row.log);
        EXPECT_EQ(done.status_changed, !row.status.empty());
        if (!row.status.empty()) {
            EXPECT_EQ(done.status.text.text, row.status);
        }
        // The session says what is due only while watching: the wait's end, when one is on.
        const std::optional<Schedule::Next> due = done.due.next();
        EXPECT_EQ(due.has_value(), is_running(row.to));
        if (row.to == Phase::Settling) {
            ASSERT_TRUE(due);
            EXPECT_FALSE(std::holds_alternative<SamplingTick>(due->event)) << event_name(due->event);
        }
    }
}

// The session's own schedule, as a front end without timers follows it: a tick every 2 s from Run,
// and during a wait the countdown every 500 ms until the wait's end, which comes as asked.
TEST_F(SessionTest, SaysWhichEventIsDueNext) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(1200);
    EXPECT_FALSE(s.view().due.next());
    s.handle(RunStopPressed{}, dat);
    const SteadyTime run = steady();
    std::vector<std::pair<std::string, std::chrono::milliseconds>> seen;
    for (int i = 0; i < 8; ++i) {
        const std::optional<Schedule::Next> due = s.view().due.next();
        ASSERT_TRUE(due);
        now += std::chrono::duration_cast<Moment::duration>(due->at - steady());
        seen.emplace_back(event_name(due->event), std::chrono::duration_cast<std::chrono::milliseconds>(due->at - run));
        s.handle(due->event, dat);
    }
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> expected = {
        {"tick", 2000ms}, {"clock", 2500ms}, {"clock", 3000ms}, {"settle over", 3200ms},
        {"tick", 4000ms}, {"tick", 6000ms},  {"tick", 8000ms},  {"tick", 10000ms},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(passes(), 2);  // Run's and the first tick's

    // A tick that comes late is not made up for: the next is a whole period on.
    now += 7s;
    s.handle(SamplingTick{}, dat);
    EXPECT_EQ(*s.view().due.tick - steady(), kSamplingPeriod);
}

// A writer slower than Idle: the reading arrives in pieces, each of them a reading that parses. The
// pass comes once the file has been still for Idle, so Meas.dat and the history hold the finished
// reading, once, and the next ticks do not take it again.
TEST_F(SessionTest, AReadingWrittenInPiecesIsTakenOnceWhenFinished) {
    Session& s = start(1000, "history.csv");
    reading("1,1234567000,1\n", 0s);
    s.handle(RunStopPressed{}, dat);
    tick();  // the first reading, taken
    const std::uint64_t transfers = s.view().counts.transfers;

    now += 60s;
    reading("2,1234567890,1.5,2.2", 61s);  // the first piece
    std::vector<LogLine> log;
    const auto keep = [&](const After& done) { log.insert(log.end(), done.log.begin(), done.log.end()); };
    After done = tick_only();
    ASSERT_EQ(done.phase, Phase::Settling);
    int waits = 1;
    for (const char* piece : {"2,1234567890,1.5,2.25", "2,1234567890,1.5,2.25\n"}) {
        now += 900ms;  // a piece a little faster than Idle
        reading(piece, 62s + waits * 1s);
        now += 100ms;
        done = settle_over();
        keep(done);
        EXPECT_EQ(wait_left(done), 1000ms) << piece;
        ++waits;
    }
    now += 1s;
    done = settle_over();
    keep(done);
    EXPECT_EQ(done.phase, Phase::Watching);
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
    const HistoryTail history = read_history_tail("history.csv", 10);
    ASSERT_EQ(history.readings.size(), std::size_t{2});
    EXPECT_EQ(history.readings[1].record, (MeasRecord{2, 1234567890, {1.5f, 2.25f, 0, 0}}));
    EXPECT_EQ(s.view().counts.transfers, transfers + 1);
    ASSERT_EQ(log.size(), std::size_t{1});
    EXPECT_EQ(log[0].text, StatusText::of("Reading transferred to ", meas_dat));
    // LastFileTime is the time the tick that began the wait saw; the finished reading's time is
    // not a minute past it, so the next ticks take nothing again.
    EXPECT_EQ(s.view().last_file_time, FileTime{1'780'000'000s + 61s});
    for (int i = 0; i < 40; ++i) {
        now += 2s;
        tick();
    }
    EXPECT_EQ(s.view().counts.transfers, transfers + 1);
    EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), std::size_t{2});
}

TEST_F(SessionTest, RunAndStopEachRunOnePassWithoutTheWatcher) {
    reading("2,1234567890,1.5,2.25\n", 0s);
    Session& s = start();
    EXPECT_EQ(s.view().phase, Phase::Stopped);
    EXPECT_EQ(passes(), 0);

    const After run = run_stop();
    EXPECT_EQ(run.phase, Phase::Watching);
    EXPECT_TRUE(run.running_changed);
    EXPECT_EQ(run.started_at, now);
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}));
    EXPECT_EQ(run.boxes[0].text, "7890");
    EXPECT_EQ(run.boxes[1].text, "001.500");
    EXPECT_EQ(run.boxes[3].text, "");

    now += 90s;
    const After stop = run_stop();
    EXPECT_EQ(stop.phase, Phase::Stopped);
    EXPECT_TRUE(stop.running_changed);
    EXPECT_EQ(stop.started_at, now - 90s);  // the start time stays
    // The button's passes neither wait nor look at or record Meas.txt's time.
    EXPECT_EQ(time_lookups, 0);
    EXPECT_FALSE(s.view().last_file_time);
}

// LastFileTime outlives Stop and Run: with Meas.txt unchanged, only the button's own passes run;
// a time a minute on is acted on again.
TEST_F(SessionTest, StopAndRunKeepTheLastActedOnTime) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(1500);
    s.handle(RunStopPressed{}, dat);
    tick();
    EXPECT_EQ(s.view().last_file_time, file_time);
    s.handle(RunStopPressed{}, dat);  // Stop
    s.handle(RunStopPressed{}, dat);  // Run
    const int before = passes();
    now += 2s;
    EXPECT_EQ(tick_only().phase, Phase::Watching);
    EXPECT_EQ(passes(), before);
    reading("1,1234567890,7\n", 61s);
    now += 2s;
    tick();
    EXPECT_EQ(passes(), before + 1);
    EXPECT_EQ(s.view().last_file_time, file_time);
}

// An Idle of 0 or less turns the wait off: said at start-up in each front end's words, and the
// tick's pass comes at once.
TEST_F(SessionTest, IdleOfZeroOrLessIsSaidAndRunsThePassInTheTick) {
    const struct {
        std::int32_t idle;
        FrontEnd front_end;
        std::string said;  // the start-up's status; empty: none
    } rows[] = {
        {0, FrontEnd::Window,
         "Idle is 0 ms in Tovu.bin, so the settle wait is off: Meas.txt is read as soon as its change is seen; type an "
         "Idle above 0 in Idle and press Save PARM, then start again"},
        {-5, FrontEnd::Headless,
         "Idle is -5 ms in Tovu.bin, so the settle wait is off: Meas.txt is read as soon as its change is seen; save "
         "an Idle above 0 with tovu-headless --settings --idle MS, then start again"},
        {1, FrontEnd::Window, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.idle);
        reading("1,1234567890,7\n", 0s);
        start(row.idle);
        SessionOptions options;
        options.front_end = row.front_end;
        session = std::make_unique<Session>(options, world());
        const StartUp started = session->start();
        EXPECT_EQ(started.outcome, StartOutcome::Ready);
        EXPECT_EQ(session->view().status.text.text, row.said);
        if (!row.said.empty()) {
            EXPECT_EQ(session->view().status.kind, StatusKind::Failure);
            ASSERT_EQ(started.effects.log.size(), std::size_t{1});
        }
        session->handle(RunStopPressed{}, dat);
        const After ticked = tick_only();
        EXPECT_EQ(ticked.phase, row.idle > 0 ? Phase::Settling : Phase::Watching);
        EXPECT_EQ(ticked.last_file_time.has_value(), row.idle <= 0);
    }
}

// A writer that pauses longer than Idle inside the last value leaves a reading that parses, cut
// short. When Meas.txt then changes inside the minute, once still for Idle, and the writer only
// added to what the reading was taken from, the reading is taken again: Meas.dat rewritten, a
// history line with the same stamp (the latest line for a stamp wins), one line in the log, and
// still one reading counted. Every other change inside the minute is left for the minute's rule.
TEST_F(SessionTest, AReadingFinishedAfterItWasTakenIsCorrected) {
    const std::string corrected =
        "Reading corrected, finished after it was taken (stamp 1111111111): value 2 was "
        "002.000, is 002.250; written to " +
        meas_dat;
    const struct {
        const char* name;
        std::string taken;             // Meas.txt when the tick's pass took the reading
        std::string finished;          // Meas.txt 4 s later
        MeasRecord dat;                // Meas.dat in the end
        std::vector<std::string> log;  // what the correction logged
    } rows[] = {
        {"the last value finished late",
         "2,1111111111,1.5,2",
         "2,1111111111,1.5,2.25\r\n",
         {2, 1111111111, {1.5f, 2.25f, 0, 0}},
         {corrected}},
        {"only the line end added: the same values",
         "2,1111111111,1.5,2",
         "2,1111111111,1.5,2\r\n",
         {2, 1111111111, {1.5f, 2.0f, 0, 0}},
         {}},
        {"rewritten with other values and the same stamp: not a correction",
         "2,1111111111,1.5,2",
         "2,1111111111,9,9\r\n",
         {2, 1111111111, {1.5f, 2.0f, 0, 0}},
         {}},
        {"only the first value kept: the writer did not only add",
         "2,1111111111,1.5,2",
         "2,1111111111,1.5\r\n",
         {2, 1111111111, {1.5f, 2.0f, 0, 0}},
         {}},
        {"a reading taken with its line end is whole",
         "2,1111111111,1.5,2\r\n",
         "2,1111111111,1.5,2\r\n.25",
         {2, 1111111111, {1.5f, 2.0f, 0, 0}},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir() / "history.csv");
        std::filesystem::remove(meas_dat);
        reading("1,1000000000,1\n", 0s);
        Session& s = start(500, "history.csv");
        s.handle(RunStopPressed{}, dat);
        tick();
        now += 60s;
        reading(row.taken, 61s);
        const After taken = tick();
        ASSERT_EQ(taken.pass, PassOutcome::Transferred) << taken.status.text.text;
        const std::uint64_t transfers = s.view().counts.transfers;
        const std::size_t lines = read_history_tail("history.csv", 10).readings.size();

        now += 4s;
        reading(row.finished, 65s);
        std::vector<std::string> logged;
        for (int i = 0; i < 10; ++i) {  // 20 s of ticks, each with its waits
            now += 2s;
            for (const LogLine& line : tick().log) logged.push_back(line.text.text);
        }
        EXPECT_EQ(logged, row.log);
        EXPECT_EQ(read_file(meas_dat), testing::bytes_of(row.dat));
        EXPECT_EQ(s.view().counts.transfers, transfers);  // a correction is no other reading
        EXPECT_EQ(s.view().counts.latest, row.dat);
        const HistoryTail history = read_history_tail("history.csv", 10);
        ASSERT_EQ(history.readings.size(), lines + row.log.size());
        EXPECT_EQ(history.readings.back().record, row.dat);
        EXPECT_EQ(s.readings()[s.readings().size() - 1].record, row.dat);  // the trend shows it in the reading's place
        EXPECT_EQ(s.readings().size(), lines);
        EXPECT_EQ(s.view().boxes[2].text, row.log.empty() ? "002.000" : "002.250");
    }
}

// A Meas.txt that never goes still (rewritten every 0.5 s, Idle 1 s) is still read about once a
// minute: each wait runs to its bound and says so, and the minute counts from the time the tick
// that began the wait saw, not from the end of the wait. One history line per reading.
TEST_F(SessionTest, AFileThatNeverGoesStillIsReadOnceAMinute) {
    reading("1,1000000000,0\n", 0s);
    Session& s = start(1000, "history.csv");
    s.handle(RunStopPressed{}, dat);
    const Moment run = now;
    std::vector<std::chrono::seconds> taken;  // when each tick's reading came, from Run
    std::vector<std::string> said;
    int rewrites = 0;
    while (now - run < 200s) {
        const std::optional<Schedule::Next> due = s.view().due.next();
        ASSERT_TRUE(due);
        // The writer rewrites the file every 0.5 s until then.
        while (steady() + 500ms <= due->at) {
            now += 500ms;
            ++rewrites;
            reading("1," + std::to_string(1000000000 + rewrites) + "," + std::to_string(rewrites) + "\n",
                    std::chrono::duration_cast<std::chrono::seconds>(now - Moment{1'780'000'000s}));
            file_time = FileTime{std::chrono::duration_cast<FileTime::duration>(now.time_since_epoch())};
        }
        now += std::chrono::duration_cast<Moment::duration>(due->at - steady());
        const After done = handle(due->event);
        if (done.pass == PassOutcome::Transferred && !std::holds_alternative<RunStopPressed>(due->event)) {
            taken.push_back(std::chrono::duration_cast<std::chrono::seconds>(now - run));
            said.push_back(done.status.text.text);
        }
    }
    ASSERT_GE(taken.size(), std::size_t{3});
    for (std::size_t i = 1; i < taken.size(); ++i) EXPECT_LE(taken[i] - taken[i - 1], 65s) << i;
    for (const std::string& text : said) EXPECT_TRUE(text.starts_with("Meas.txt was still changing")) << text;
    EXPECT_EQ(read_history_tail("history.csv", 100).readings.size(), taken.size() + 1);  // and Run's
    EXPECT_EQ(s.view().counts.transfers, taken.size() + 1);
}

// While passes keep failing, the failure stays in view: the countdown of the next wait does not
// replace it, until a pass succeeds.
TEST_F(SessionTest, AFailureStaysInViewUntilAPassSucceeds) {
    reading("1,1000000000,1\n", 0s);
    Session& s = start(3000);
    const std::string missing = path_text(dir() / "no-such-folder");
    s.handle(RunStopPressed{}, missing);
    const std::string failure = s.view().status.text.text;
    ASSERT_TRUE(failure.starts_with("Cannot write Meas.dat")) << failure;
    s.handle(SamplingTick{}, missing);  // the first tick: a wait
    for (int i = 0; i < 6; ++i) {
        now += 500ms;
        s.handle(ClockTick{}, missing);
        EXPECT_EQ(s.view().status.text.text, failure);
        EXPECT_EQ(s.view().status.kind, StatusKind::Failure);
    }
    s.handle(SettleOver{}, missing);
    EXPECT_EQ(s.view().status.text.text, failure);
    // The folder there: the next reading succeeds, and the countdown shows again after it.
    now += 60s;
    reading("1,1000000001,2\n", 61s);
    s.handle(SamplingTick{}, dat);
    EXPECT_EQ(s.view().status.text.text, failure);
    now += 3s;
    s.handle(SettleOver{}, dat);
    EXPECT_EQ(s.view().status.text, StatusText::of("Reading transferred to ", meas_dat));
    now += 60s;
    reading("1,1000000002,3\n", 122s);
    s.handle(SamplingTick{}, dat);
    EXPECT_EQ(s.view().status.text.text, "Waiting 3 s for Meas.txt to settle");
}

// Each click during and after a wait has its own pass; one reading is one history line, however
// many passes found it.
TEST_F(SessionTest, ClicksDuringAWaitAnswerAtOnce) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(600000, "history.csv");
    s.handle(RunStopPressed{}, dat);
    s.handle(SamplingTick{}, dat);
    ASSERT_EQ(s.view().phase, Phase::Settling);
    const int before = passes();
    for (int click = 1; click <= 5; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        const After done = run_stop();
        EXPECT_EQ(done.phase, click % 2 ? Phase::Stopped : Phase::Watching);
        EXPECT_FALSE(done.due.settle_over);
        EXPECT_EQ(passes(), before + click);  // the click's own pass, at once
    }
    EXPECT_FALSE(s.view().last_file_time);
    EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), std::size_t{1});
}

TEST_F(SessionTest, BoxesNotSetByAFailedPassAreMarkedOlder) {
    reading("4,1234567890,1,2,3,4\n", 0s);
    start();
    const Moment first = now;
    const After good = run_stop();
    for (const BoxView& box : good.boxes) EXPECT_FALSE(box.older_from);

    now += 60s;
    reading("2,1111122222,abc,1\n", 60s);
    const After failed = run_stop();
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
    for (const BoxView& box : run_stop().boxes) EXPECT_FALSE(box.older_from);
}

TEST_F(SessionTest, EachMessageHasItsKind) {
    const struct {
        const char* name;
        const char* meas;  // Meas.txt; nullptr: none
        bool tick;         // a tick after Run, else Run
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
        start(0);
        if (row.tick) {
            session->handle(RunStopPressed{}, dat);
            now += 2s;
        }
        const After done = row.tick ? tick_only() : run_stop();
        EXPECT_EQ(done.status.kind, row.kind);
        EXPECT_TRUE(done.status.text.text.starts_with(row.starts)) << done.status.text.text;
        EXPECT_TRUE(done.status_changed);
        if (row.tick && row.meas) continue;  // Run's pass said the same already: not new, not logged again
        EXPECT_TRUE(done.announce);
        ASSERT_EQ(done.log.size(), std::size_t{1});
        EXPECT_EQ(done.log[0].kind, row.kind);
        EXPECT_EQ(done.log[0].text, done.status.text);
    }
}

// A damaged Tovu.bin (here cut short) is read as it stands, and each front end says how to mend it
// in its own words: the window names Save PARM, tovu-headless its --settings.
TEST_F(SessionTest, ADamagedTovuBinGetsEachFrontEndsAdvice) {
    const struct {
        FrontEnd front_end;
        std::string advice;
    } rows[] = {
        {FrontEnd::Window, "check the settings, save them again with Save PARM and start Tovu again"},
        {FrontEnd::Headless,
         "check the settings, save them again with tovu-headless --settings and start tovu-headless again"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.advice);
        start();
        write_file("Tovu.bin", read_file("Tovu.bin").substr(0, 700));
        SessionOptions options;
        options.front_end = row.front_end;
        Session damaged(options, world());
        const StartUp started = damaged.start();
        EXPECT_EQ(started.outcome, StartOutcome::Ready);
        const StatusText said = damaged.view().status.text;
        EXPECT_TRUE(said.text.starts_with("Tovu.bin is damaged (")) << said.text;
        EXPECT_NE(said.text.find(row.advice), std::string::npos) << said.text;
        EXPECT_EQ(said.path(), path_text(dir() / "Tovu.bin"));
    }
}

TEST_F(SessionTest, SavesAndStartUpSayWhatHappened) {
    Session& s = start();
    const ParmTexts good = {path_text(dir() / "meas"), dat, "2500", "300"};
    std::vector<std::string> messages;
    const Reporter report = [&](const std::string& message) { messages.push_back(message); };
    s.handle(SavePressed{good, report}, dat);
    EXPECT_EQ(s.view().status.kind, StatusKind::News);
    EXPECT_TRUE(messages.empty());
    // Saving never changes LoadedParm: the wait is still the Idle read at start-up.
    reading("1,1234567890,7\n", 0s);
    s.handle(RunStopPressed{}, dat);
    EXPECT_EQ(wait_left(tick_only()), 1500ms);
    s.handle(RunStopPressed{}, dat);
    const ParmTexts bad = {"/no/such/dir", "/no/such/dir", "0", "5"};
    s.handle(SavePressed{bad, report}, dat);
    EXPECT_EQ(s.view().status.kind, StatusKind::Failure);
    EXPECT_EQ(messages.size(), std::size_t{4});

    // A first start without Tovu.bin says at once that nothing is saved yet and what to do, as a
    // failure, logged once; with a Tovu.bin that holds no Meas.txt folder, that the folder is not set.
    ParmRecord no_folder;
    no_folder.Idle = 5;
    const auto no_folder_bytes = encode_parm(no_folder);
    write_file("Tovu.bin", std::string(no_folder_bytes.begin(), no_folder_bytes.end()));
    Session without_folder({}, {});
    without_folder.start();
    EXPECT_EQ(without_folder.view().status.text, StatusText::of(kDirectoryNotSet));
    std::filesystem::remove("Tovu.bin");
    Session fresh({}, {});
    const StartUp started = fresh.start();
    EXPECT_EQ(fresh.view().status.text, StatusText::of(kNoSettingsYet));
    EXPECT_EQ(fresh.view().status.kind, StatusKind::Failure);
    EXPECT_EQ(started.effects.log.size(), std::size_t{1});
    EXPECT_EQ(started.texts[2], "1500");
    EXPECT_EQ(fresh.watched_file(), "");
    // Run's pass and a tick find no folder to watch: said once, then the same failure again is
    // not logged.
    fresh.handle(RunStopPressed{}, dat);
    fresh.handle(SamplingTick{}, dat);
    EXPECT_EQ(fresh.view().status.text, StatusText::of(kDirectoryNotSet));
    EXPECT_TRUE(fresh.handle(SamplingTick{}, dat).log.empty());
}

// A failure that repeats at every tick is logged when it starts and once when it ends, with how
// long it lasted; the status line shows the time of the latest check all along.
TEST_F(SessionTest, ARepeatedFailureIsLoggedWhenItStartsAndEnds) {
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);  // fails: no Meas.txt
    std::vector<LogLine> log;
    int announced = 0;
    const auto collect = [&](const Effects& effects) {
        log.insert(log.end(), effects.log.begin(), effects.log.end());
        announced += effects.announce ? 1 : 0;
    };
    for (int i = 0; i < 300; ++i) {  // ten minutes of ticks
        now += 2s;
        collect(s.handle(SamplingTick{}, dat));
        EXPECT_EQ(s.view().status.at, now);
    }
    ASSERT_EQ(log.size(), std::size_t{1});
    EXPECT_EQ(log[0].kind, StatusKind::Failure);
    EXPECT_EQ(log[0].text, StatusText::of("Meas.txt not found: ", meas_txt));
    EXPECT_EQ(announced, 1);

    const Moment started = log[0].at;
    reading("1,1234567890,7\n", 0s);
    now += 2s;
    collect(tick());
    ASSERT_EQ(log.size(), std::size_t{3});
    EXPECT_EQ(log[1].kind, StatusKind::News);
    EXPECT_EQ(log[1].text.text, "Ended after " +
                                    format_duration(std::chrono::round<std::chrono::seconds>(now - started)) +
                                    ": Meas.txt not found: " + meas_txt);
    EXPECT_EQ(log[1].text.text.substr(0, 20), "Ended after 10 min: ");
    EXPECT_EQ(log[2].text, StatusText::of("Reading transferred to ", meas_dat));
}

TEST_F(SessionTest, ATimeThatCannotBeReadComesBackWithTheLastReading) {
    reading("1,1234567890,7\n", 0s);
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);
    s.handle(SamplingTick{}, dat);
    now += 2s;
    file_time.reset();
    s.handle(SamplingTick{}, dat);
    EXPECT_EQ(s.view().status.kind, StatusKind::Failure);
    now += 2s;
    reading("1,1234567890,7\n", 0s);
    const After back = tick_only();
    EXPECT_EQ(back.status.kind, StatusKind::News);
    EXPECT_EQ(back.status.text.text,
              std::string(kMeasTxtBack) + ", last reading " + clock_text(Moment{1'780'000'000s}));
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
        const After view = step.tick ? tick() : run_stop();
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
    again.handle(RunStopPressed{}, dat);
    EXPECT_EQ(read_history_tail("history.csv", 10).readings.size(), std::size_t{3});
}

// A history file whose last line has no line end (another program appended it, or a copy tool
// dropped its end) keeps that line: the next reading ends it first, and the log says so once.
TEST_F(SessionTest, AHistoryLineWithoutItsEndIsKeptAndSaidOnce) {
    write_file("history.csv", "Time,Count,Stamp,M0,M1,M2,M3\r\n2026-01-01T00:00:00+00:00,2,1000000002,42,0,0,0");
    reading("1,1234567890,7\n", 0s);
    start(0, "history.csv");
    const auto logged = [](const After& done) {
        std::vector<std::string> texts;
        for (const LogLine& line : done.log) texts.push_back(line.text.text);
        return texts;
    };
    const std::string kept =
        "The history file's last line had no line end; it is kept, ended and read as a reading "
        "(a value at its end may have been cut short): history.csv";
    EXPECT_EQ(logged(run_stop()), (std::vector<std::string>{kept, "Reading transferred to " + meas_dat}));
    const HistoryTail history = read_history_tail("history.csv", 10);
    ASSERT_EQ(history.readings.size(), std::size_t{2});
    EXPECT_EQ(history.readings[0].record, (MeasRecord{2, 1000000002, {42, 0, 0, 0}}));
    EXPECT_EQ(history.readings[1].record, (MeasRecord{1, 1234567890, {7, 0, 0, 0}}));
    now += 60s;
    reading("1,1234567950,8\n", 60s);
    EXPECT_EQ(logged(tick()), std::vector<std::string>{"Reading transferred to " + meas_dat});
}

TEST_F(SessionTest, AFailureInsideAnEventBecomesAMessage) {
    Session& s = start();
    s.handle(RunStopPressed{}, dat);
    throw_on_time = true;
    const After view = tick_only();
    EXPECT_EQ(view.status.kind, StatusKind::Failure);
    EXPECT_EQ(view.status.text.text, "The watcher's tick failed: out of memory");
    EXPECT_EQ(view.phase, Phase::Watching);
    EXPECT_EQ(s.view().phase, Phase::Watching);
}

class StaleAlarmSession : public SessionTest {
protected:
    // A new reading a minute after the last, taken by a tick.
    After next_reading() {
        ++readings_written;
        now += 60s;
        reading("1,12345" + std::to_string(10000 + readings_written) + ",7\n", readings_written * 60s);
        return tick();
    }
    int readings_written = 0;
};

TEST_F(StaleAlarmSession, StartsOnceEndsOnceAndSaysHowLongTheGapWas) {
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(next_reading().stale);
    EXPECT_EQ(s.view().stale_limit, 5min);  // four intervals of a minute

    std::vector<LogLine> log;
    int announced = 0;
    bool stale_seen = false;
    for (int i = 0; i < 600; ++i) {  // 20 minutes of ticks without a change
        now += 2s;
        const After done = tick_only();
        log.insert(log.end(), done.log.begin(), done.log.end());
        announced += done.announce ? 1 : 0;
        stale_seen = stale_seen || done.stale;
    }
    ASSERT_TRUE(stale_seen);
    ASSERT_EQ(log.size(), std::size_t{1});
    EXPECT_EQ(log[0].kind, StatusKind::Failure);
    EXPECT_EQ(log[0].text.text,
              "No new reading for 5 min (they came every 1 min): Meas.txt last changed " +
                  clock_text(std::chrono::time_point_cast<Moment::duration>(FileTime{1'780'000'000s + 300s})) + ", " +
                  meas_txt);
    EXPECT_EQ(log[0].text.path(), meas_txt);
    EXPECT_EQ(announced, 1);
    // The line keeps saying for how long; the boxes hold an older reading.
    EXPECT_TRUE(s.view().status.text.text.starts_with("No new reading for 20 min (they came every 1 min)"));
    for (const BoxView& box : s.view().boxes) EXPECT_TRUE(box.older_from.has_value());

    const After back = next_reading();
    EXPECT_FALSE(back.stale);
    ASSERT_EQ(back.log.size(), std::size_t{2});
    EXPECT_EQ(back.log[0].text.text, "A new reading after a gap of 21 min");
    EXPECT_EQ(back.log[1].text, StatusText::of("Reading transferred to ", meas_dat));
    for (const BoxView& box : back.boxes) EXPECT_FALSE(box.older_from.has_value());
}

// This PC's clock set 2 h forward while readings keep coming every minute: no alarm, no gap.
TEST_F(StaleAlarmSession, AStepOfThisPCsClockIsNoSilence) {
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);
    for (int i = 0; i < 5; ++i) next_reading();
    wall_step = 2h;
    std::vector<LogLine> log;
    for (int i = 0; i < 3; ++i) {
        const After done = next_reading();
        log.insert(log.end(), done.log.begin(), done.log.end());
        EXPECT_FALSE(done.stale);
    }
    for (const LogLine& line : log) EXPECT_EQ(line.text, StatusText::of("Reading transferred to ", meas_dat));
    EXPECT_EQ(s.view().stale_limit, 5min);
}

// The run's option reaches the alarm: a limit given, none, or the adaptive one (the alarm's own
// rules are its table's, in stale_alarm_test.cpp).
TEST_F(StaleAlarmSession, AGivenLimitOrNone) {
    const struct {
        const char* name;
        std::optional<std::chrono::seconds> given;
        std::chrono::seconds quiet;  // how long without a reading
        bool stale;
    } rows[] = {
        {"10 s given, 12 s quiet", 10s, 12s, true},
        {"off", 0s, 24h, false},
        {"none given: adaptive, 30 min before three intervals", std::nullopt, 31min, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reading("1,1234567890,7\n", 0s);
        SessionOptions options;
        options.stale_after = row.given;
        ParmRecord parm;
        parm.PathMeas.assign(path_text(dir() / "meas"));
        const auto bytes = encode_parm(parm);
        write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
        Session s(options, world());
        s.start();
        s.handle(RunStopPressed{}, dat);
        s.handle(SamplingTick{}, dat);  // the first reading
        now += row.quiet;
        s.handle(SamplingTick{}, dat);
        EXPECT_EQ(s.view().stale, row.stale);
        EXPECT_EQ(s.view().stale_limit, row.given.value_or(30min));
    }
}

// A failure that keeps readings from being taken counts toward the same limit: the alarm says why.
TEST_F(StaleAlarmSession, FailuresCountTowardTheLimit) {
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);
    next_reading();
    std::filesystem::remove(dir() / "meas" / "Meas.txt");
    file_time.reset();
    std::vector<LogLine> log;
    for (int i = 0; i < 1000; ++i) {  // 33 minutes
        now += 2s;
        const Effects done = s.handle(SamplingTick{}, dat);
        log.insert(log.end(), done.log.begin(), done.log.end());
    }
    EXPECT_TRUE(s.view().stale);
    ASSERT_EQ(log.size(), std::size_t{2});  // the failure, then the alarm
    EXPECT_EQ(log[0].text, StatusText::of("Meas.txt not found: ", meas_txt));
    EXPECT_EQ(log[1].text.text, "No new reading for 30 min: Meas.txt not found: " + meas_txt);
    EXPECT_EQ(log[1].text.path(), meas_txt);
}

TEST_F(StaleAlarmSession, ATimeFarAheadIsReportedAndTheReadingTaken) {
    Session& s = start(0);
    s.handle(RunStopPressed{}, dat);
    // 365 days ahead, less the moments a tick takes, is said as 365 days.
    reading("1,1234567890,7\n", 0s);
    file_time = FileTime{std::chrono::duration_cast<FileTime::duration>(now.time_since_epoch()) + 365 * 24h - 5s};
    const After done = tick_only();
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 1234567890, {7, 0, 0, 0}}));
    EXPECT_EQ(done.status.kind, StatusKind::Failure);
    EXPECT_EQ(
        done.status.text,
        StatusText::of("Meas.txt's time is 365 days ahead of this PC's clock; reading transferred to ", meas_dat));

    // The clock put right: the next reading, with a time long before the recorded one, is taken.
    now += 60s;
    reading("1,1234567950,8\n", 60s);
    EXPECT_EQ(tick_only().status.text, StatusText::of("Reading transferred to ", meas_dat));
    EXPECT_EQ(read_file(meas_dat), testing::bytes_of({1, 1234567950, {8, 0, 0, 0}}));
}

}  // namespace
}  // namespace tovu
