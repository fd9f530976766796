// One run of Tovu, whatever shows it. Everything that holds state of a run is a part of Session:
//   LoadedParm    - the settings read at start-up, never changed afterwards; with the wait's
//                   length (`idle_`, from its Idle) and Meas.txt's path, both made from it once;
//   state_        - where the run is (RunState, below), with the data of that state;
//   watcher_      - the change watcher: LastFileTime, and whether its last look failed;
//   taken_        - the reading the last tick's pass took and the bytes it was taken from, for a
//                   correction of a reading finished after it was taken;
//   boxes_        - the value boxes' texts, when a pass last set each, and their older marks;
//   readings_     - the recent readings and the history file;
//   alarm_        - the stale alarm;
//   status_, status_log_ - the status line, and what of it was logged;
//   counts_       - what a monitor counts, since start-up.
//
// RunState, one value:
//   Stopped  - before Run and after Stop; nothing is watched.
//   Watching - Run pressed: the watcher's tick looks at Meas.txt every 2 s.
//   Settling - a tick saw Meas.txt change and waits Idle for it to be still: what the tick saw,
//              what the last look saw, when this wait ends and how far waits may go on; the wait
//              is for a new reading, or for a correction of the one just taken.
//   Ended    - asked to stop, or --once's pass made: no event is due any more.
//
// Every input of a run is an Event (Run/Stop, the sampling tick, the wait's end, the clock, Save
// PARM, a stop request, --once), and `handle` answers each event in each state in one place. It
// returns what happens once (Effects: lines to log, whether the status is news to announce, Run or
// Stop, the pass's outcome); the view, what a front end shows, is made from the parts whenever
// asked, and it says when each timed event is due (Schedule): tovu-headless sleeps until the next,
// the window arms its settle timer from it. Nothing here waits and no event throws: a failure
// inside one becomes a status message.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "file_io.h"
#include "meas_record.h"
#include "parm_record.h"
#include "recent_readings.h"
#include "stale_alarm.h"
#include "status_log.h"
#include "status_text.h"
#include "watcher.h"

namespace tovu {

// The front ends' periods: the watcher's tick and the clock's.
inline constexpr std::chrono::milliseconds kSamplingPeriod{2000};
inline constexpr std::chrono::milliseconds kClockPeriod{500};
// How much longer than its first Idle a settle wait may go on while Meas.txt keeps changing.
inline constexpr std::chrono::seconds kSettleExtension{60};

// Meas.txt as a look saw it.
struct FileLook {
    FileTime time{};
    std::optional<std::uint64_t> size;

    bool operator==(const FileLook&) const = default;
};

enum class Phase { Stopped, Watching, Settling, Ended };
// Run has been pressed and not Stop: the button says Stop.
inline bool is_running(Phase phase) { return phase == Phase::Watching || phase == Phase::Settling; }

struct Stopped {
    static constexpr Phase phase = Phase::Stopped;
};
struct Watching {
    static constexpr Phase phase = Phase::Watching;
    SteadyTime next_tick;  // when the watcher's next tick is due
};
// What a settle wait is for: the pass of a change, or the correction of the reading just taken.
enum class WaitFor { Reading, Correction };
struct Settling {
    static constexpr Phase phase = Phase::Settling;
    WaitFor purpose = WaitFor::Reading;
    SteadyTime next_tick;
    FileLook began;         // Meas.txt at the tick that began the wait: its time becomes LastFileTime
    FileLook seen;          // Meas.txt at the last look
    SteadyTime ends;        // this wait ends then
    SteadyTime bound;       // no wait goes on past this: the first wait's end and a minute
    SteadyTime next_clock;  // the countdown's next step
};
struct Ended {
    static constexpr Phase phase = Phase::Ended;
};
using RunState = std::variant<Stopped, Watching, Settling, Ended>;
inline Phase phase_of(const RunState& state) {
    return std::visit([](const auto& s) { return s.phase; }, state);
}

// The events of a run.
struct RunStopPressed {};  // Run/Stop
struct SamplingTick {};    // the watcher's tick (tmrSampling)
struct SettleOver {};      // the settle wait's end
struct ClockTick {};       // the clock's step (tmrClock)
struct SavePressed {       // Save PARM, with the four box texts; each rejection goes to `report`
    ParmTexts texts;
    Reporter report;
};
struct StopRequested {};  // tovu-headless asked to stop (SIGTERM, Ctrl+C)
struct OnceAsked {};      // tovu-headless --once: one pass, then the run ends
using Event = std::variant<RunStopPressed, SamplingTick, SettleOver, ClockTick, SavePressed, StopRequested, OnceAsked>;

// When each timed event is due; empty: not due.
struct Schedule {
    std::optional<SteadyTime> tick;
    std::optional<SteadyTime> clock;        // the countdown, during a settle wait
    std::optional<SteadyTime> settle_over;  // the wait's end

    // The earliest of the three and its event; nullopt when none is due.
    struct Next {
        Next(Event e, SteadyTime when);
        Event event;
        SteadyTime at;
    };
    std::optional<Next> next() const;
};

// What the session takes from the world; tests give their own.
struct SessionWorld {
    std::function<Moment()> now = [] { return std::chrono::system_clock::now(); };         // what is shown
    std::function<SteadyTime()> steady = [] { return std::chrono::steady_clock::now(); };  // how long
    FileTimeSource file_time = stat_file_time;
    Files* files = &disk_files();  // where Meas.txt is read and Meas.dat, Tovu.bin and the history written
};

// Which front end shows the run: its advice names its own controls or options.
enum class FrontEnd { Window, Headless };

struct SessionOptions {
    std::string history_path;             // the history file; empty: none
    std::string decimal_separator = ".";  // between the integer and the decimals of the value texts
    std::filesystem::path parm_file = kParmFileName;
    // How long without a new reading, while watching, before the stale alarm: empty: adaptive;
    // zero: never.
    std::optional<std::chrono::seconds> stale_after;
    FrontEnd front_end = FrontEnd::Window;
};

// The value boxes: 0 the Time box (txtDate), 1 to 4 the value boxes (txtM(0..3)).
inline constexpr std::size_t kValueBoxes = 1 + kMaxValues;

struct BoxView {
    std::string text;
    std::optional<Moment> older_from;  // set: the box holds an older reading, from this time

    bool operator==(const BoxView&) const = default;
};

struct StatusView {
    StatusText text;  // reason first, path last; empty before the first message
    StatusKind kind = StatusKind::News;
    Moment at{};  // the time the status line shows with it

    bool operator==(const StatusView&) const = default;
};

// What a monitor counts, since start-up.
struct RunCounts {
    std::uint64_t transfers = 0;          // readings written to Meas.dat (a correction is not another)
    std::uint64_t failed_passes = 0;      // passes that failed
    std::uint64_t unreadable_checks = 0;  // ticks that could not read Meas.txt's time
    std::optional<Moment> last_transfer;  // when Meas.dat was last written
    std::optional<FileTime> meas_time;    // Meas.txt's modification time as last read by a tick
    std::optional<MeasRecord> latest;     // the record last written to Meas.dat

    bool operator==(const RunCounts&) const = default;
};

// What a pass an event ran came to.
enum class PassOutcome { None, Transferred, Failed };

// What an event did that a front end acts on once.
struct Effects {
    bool running_changed = false;   // Run or Stop: the button, the setting boxes, the timers
    bool status_changed = false;    // show the status line anew
    bool announce = false;          // its message is new: tell assistive technology
    std::vector<LogLine> log;       // lines for the log, oldest first
    bool readings_changed = false;  // a reading joined the recent ones (the trend strip)
    PassOutcome pass = PassOutcome::None;
};

// What a front end shows, made from the session's parts.
struct SessionView {
    Phase phase = Phase::Stopped;
    std::optional<Moment> started_at;  // when Run was last pressed
    std::array<BoxView, kValueBoxes> boxes;
    StatusView status;
    Schedule due;                                          // when each timed event is due
    std::optional<std::chrono::milliseconds> settle_left;  // while a settle wait is under way
    std::optional<FileTime> last_file_time;                // the watcher's LastFileTime

    bool stale = false;                   // the stale alarm is on
    std::chrono::seconds stale_limit{0};  // its limit now; zero: no alarm
    std::chrono::seconds trend_gap{0};    // readings further apart are a gap in the trend; zero: none
    RunCounts counts;
};

// What start-up found.
enum class StartOutcome {
    Ready,               // Meas.txt's folder is set: watching can start
    NoSettings,          // no Tovu.bin: the defaults are offered
    SettingsUnreadable,  // Tovu.bin is there and cannot be read: the defaults are offered
    FolderNotSet,        // Tovu.bin holds no Meas.txt folder
};

// What start-up gives: the four texts for the setting boxes, and what it did.
struct StartUp {
    ParmTexts texts;
    StartOutcome outcome = StartOutcome::Ready;
    Effects effects;
};

// How far ahead of this PC's clock a modification time of Meas.txt is reported.
inline constexpr std::chrono::hours kAheadReported{24};

class Session {
public:
    explicit Session(SessionOptions options = {}, SessionWorld world = {});

    // Start-up: loads Tovu.bin into LoadedParm and the history file's last readings; no pass.
    StartUp start();
    // One event, with the Meas.dat directory `dat_dir` as the front end has it now (the window's
    // box: every pass takes it as it stands).
    Effects handle(const Event& event, std::string_view dat_dir);

    SessionView view() const;
    const ReadingHistory& readings() const { return readings_.history(); }
    // Meas.txt as watched, as a message shows the path; empty when its directory is not set.
    std::string watched_file() const;

private:
    struct Taken {  // the reading a tick's pass took, and what it was taken from
        MeasRecord record;
        std::string source;  // Meas.txt's bytes it was read from
        bool source_whole = false;
        FileLook seen;  // Meas.txt at the last look judged against it
    };
    struct Recorded {  // the reading last recorded in the history
        MeasBytes bytes;
        std::optional<FileTime> meas_time;
    };
    class Step;  // one event in one state

    void tick(std::string_view dat_dir, const Watching& watching, Effects& effects);
    void settle_over(std::string_view dat_dir, const Settling& ended, Effects& effects);
    TransferResult pass(std::string_view dat_dir, const std::optional<FileTime>& meas_time, Effects& effects);
    // A tick's pass of the change the wait saw.
    void tick_pass(std::string_view dat_dir, const Settling& wait, bool still_changing, Effects& effects);
    // The end of a wait for a correction: the reading taken again when the writer only finished it.
    void correct(std::string_view dat_dir, const FileLook& seen, Effects& effects);
    void start_wait(const Settling& wait, Effects& effects);
    // After a tick at `now`: starts the stale alarm when the silence passed its limit, or keeps its line up.
    void look_at_alarm(SteadyTime now, Effects& effects);
    StatusText stale_text(SteadyTime now) const;
    // Adds the reading to the recent ones and the history file; empty, or why the file was not written.
    StatusText record(const MeasRecord& record, const std::optional<FileTime>& meas_time, Effects& effects);
    StatusText add_reading(const Reading& reading, ReplacesNewest replaces, Effects& effects);
    void show(StatusText text, StatusKind kind, Effects& effects);
    void show_countdown(const Settling& wait, Effects& effects);
    void fail(const char* what, const std::exception& error, Effects& effects);
    // A message that tells its user what to do, in the words of this front end.
    StatusText advice(TransferError error, const StatusText& said) const;

    SessionOptions options_;
    SessionWorld world_;
    ParmRecord LoadedParm;
    std::chrono::milliseconds idle_{0};  // the settle wait: LoadedParm's Idle, 0 when not above 0
    RunState state_ = Stopped{};
    std::optional<ChangeWatcher> watcher_;
    std::optional<Taken> taken_;
    std::optional<Moment> started_at_;
    std::array<BoxView, kValueBoxes> boxes_;
    std::array<std::optional<Moment>, kValueBoxes> set_at_;  // when a pass last set each box
    std::optional<Recorded> recorded_;
    RecentReadings readings_;
    StaleAlarm alarm_;
    StatusView status_;
    StatusLog status_log_;
    RunCounts counts_;
};

}  // namespace tovu
