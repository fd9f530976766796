// One run of Tovu, whatever shows it: the settings read at start-up (LoadedParm), the watcher, the
// run's state with its settle wait, the value boxes with their older marks, the recent readings
// and the history file, the stale alarm and the status line.
//
// The run's whole state is one value (RunState):
//   Stopped  - before Run and after Stop; nothing is watched.
//   Watching - Run pressed: the watcher's tick looks at Meas.txt every 2 s.
//   Settling - a tick saw Meas.txt change and waits Idle for it to be still: what it last saw of
//              the file (time and size), when this wait ends, and how far waits may go on.
// Each event (start-up, Run/Stop, the tick, the end of the wait, the clock, Save PARM) is one
// switch over that state. It returns what happens once (Effects: lines to log, a message to
// announce, the settle timer to start or stop); the view, what a front end shows, is made from
// the state whenever asked. A front end (the window, tovu-headless, a test) hands the session
// its events and keeps nothing of its own but its controls and timers. Nothing here waits: a
// settle wait is asked of the front end's timer, whose end is another event. No event throws; a
// failure inside one becomes a status message.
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

struct Stopped {};
struct Watching {
    SteadyTime next_tick;  // when the watcher's next tick is due
};
struct Settling {
    SteadyTime next_tick;
    FileLook seen;            // Meas.txt at the tick, or at the last look that found it changed
    SteadyTime ends;          // this wait ends then
    SteadyTime bound;         // no wait goes on past this: the first wait's end and a minute
    SteadyTime next_clock;    // the countdown's next step
    bool kept_changing = false;  // Meas.txt changed during the wait
};
using RunState = std::variant<Stopped, Watching, Settling>;

enum class Phase { Stopped, Watching, Settling };  // RunState's alternatives, in its order
inline Phase phase_of(const RunState& state) { return static_cast<Phase>(state.index()); }

// What the session takes from the world; tests give their own.
struct SessionWorld {
    std::function<Moment()> now = [] { return std::chrono::system_clock::now(); };  // what is shown
    std::function<SteadyTime()> steady = [] { return std::chrono::steady_clock::now(); };  // how long
    FileTimeSource file_time = stat_file_time;
    Files* files = &disk_files();  // where Meas.txt is read and Meas.dat, Tovu.bin and the history written
};

struct SessionOptions {
    std::string history_path;             // the history file; empty: none
    std::string decimal_separator = ".";  // between the integer and the decimals of the value texts
    std::filesystem::path parm_file = kParmFileName;
    // How long without a new reading, while watching, before the stale alarm: empty: adaptive;
    // zero: never.
    std::optional<std::chrono::seconds> stale_after;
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

// What to do with the front end's single-shot settle timer.
enum class SettleTimer { Leave, Start, Stop };

// What an event did that a front end acts on once.
struct Effects {
    bool running_changed = false;  // Run or Stop: the button, the setting boxes, the timers
    bool status_changed = false;   // show the status line anew
    bool announce = false;         // its message is new: tell assistive technology
    std::vector<LogLine> log;      // lines for the log, oldest first
    SettleTimer settle_timer = SettleTimer::Leave;
    std::chrono::milliseconds settle_for{0};  // for Start
    bool readings_changed = false;            // a reading joined the recent ones (the trend strip)
};

// What a front end shows, made from the session's state.
struct SessionView {
    Phase phase = Phase::Stopped;
    bool running = false;              // Run pressed (the button says Stop)
    std::optional<Moment> started_at;  // when Run was last pressed
    std::array<BoxView, kValueBoxes> boxes;
    StatusView status;
    std::optional<std::chrono::milliseconds> settle_left;  // while a settle wait is under way

    bool stale = false;                   // the stale alarm is on
    std::chrono::seconds stale_limit{0};  // its limit now; zero: no alarm
    std::chrono::seconds trend_gap{0};    // readings further apart are a gap in the trend; zero: none

    // What a monitor counts, since start-up.
    std::uint64_t transfers = 0;          // passes that wrote Meas.dat
    std::uint64_t failed_passes = 0;      // passes that failed
    std::uint64_t unreadable_checks = 0;  // ticks that could not read Meas.txt's time
    std::optional<Moment> last_transfer;  // when Meas.dat was last written
    std::optional<FileTime> meas_time;    // Meas.txt's modification time as last read by a tick
    std::optional<MeasRecord> latest;     // the record last written to Meas.dat
};

// The events a session may ask its front end for, and when.
enum class Event { Tick, Clock, SettleOver };
struct Due {
    Event event;
    SteadyTime at;
};

// What start-up gives: the four texts for the setting boxes, and what it did.
struct StartUp {
    ParmTexts texts;
    Effects effects;
};

// How far ahead of this PC's clock a modification time of Meas.txt is reported.
inline constexpr std::chrono::hours kAheadReported{24};

// What a status message of a settle wait says: "Waiting 5 s for Meas.txt to settle".
std::string settle_text(std::chrono::milliseconds left);

class Session {
public:
    explicit Session(SessionOptions options = {}, SessionWorld world = {});

    // Start-up: loads Tovu.bin into LoadedParm and the history file's last readings; no pass.
    StartUp start();
    // Run/Stop pressed. Stopped: starts watching; watching: stops; settling: drops the wait and
    // stops. Then one pass at once, into the Meas.dat directory `dat_dir` (the box's text now).
    Effects run_stop(std::string_view dat_dir);
    // The watcher's tick: a change more than the threshold past LastFileTime starts the settle
    // wait (or, without one, the pass). A tick during a wait looks only at the stale alarm.
    Effects tick(std::string_view dat_dir);
    // The settle timer ran out: Meas.txt is looked at again; still since the last look, or the
    // waits' bound reached, the pass runs; otherwise the wait starts again.
    Effects settle_over(std::string_view dat_dir);
    // The clock's step: a wait under way counts down in the status line.
    Effects clock_tick();
    // Save PARM with the four box texts; each rejection goes to `report`. LoadedParm stays.
    Effects save(const ParmTexts& texts, const Reporter& report);
    // The event that is due, as `due` said, for a front end that keeps no timers of its own.
    Effects handle(Event event, std::string_view dat_dir);

    // The next event the session needs while watching: the tick, the clock during a wait, the
    // wait's end, whichever comes first; nullopt when stopped.
    std::optional<Due> due() const;

    SessionView view() const;
    const RunState& state() const { return state_; }
    Phase phase() const { return phase_of(state_); }
    const ParmRecord& loaded_parm() const { return LoadedParm; }
    const std::optional<FileTime>& last_file_time() const { return watcher_->last_file_time(); }
    const ReadingHistory& readings() const { return readings_.history(); }
    // Meas.txt as watched, as a message shows the path; empty when its directory is not set.
    std::string watched_file() const;

private:
    struct Recorded {  // the reading last recorded in the history
        MeasBytes bytes;
        std::optional<FileTime> meas_time;
    };
    struct Counts {
        std::uint64_t transfers = 0, failed_passes = 0, unreadable_checks = 0;
        std::optional<Moment> last_transfer;
        std::optional<FileTime> meas_time;
        std::optional<MeasRecord> latest;
    };

    TransferResult pass(std::string_view dat_dir, const std::optional<FileTime>& meas_time, Effects& effects);
    // A tick's pass of the change seen at `seen`; `kept_changing`: the file had not settled.
    void tick_pass(std::string_view dat_dir, const FileLook& seen, bool kept_changing, Effects& effects);
    void start_wait(Settling wait, std::chrono::milliseconds length, Effects& effects);
    // After a tick at `now`: starts the stale alarm when the silence passed its limit, or keeps its line up.
    void look_at_alarm(SteadyTime now, Effects& effects);
    StatusText stale_text(SteadyTime now) const;
    // Adds the reading to the recent ones and the history file; empty, or why the file was not written.
    StatusText record(const MeasRecord& record, const std::optional<FileTime>& meas_time, Effects& effects);
    void show(StatusText text, StatusKind kind, Effects& effects);
    void show_countdown(const Settling& wait, Effects& effects);
    void fail(const char* what, const std::exception& error, Effects& effects);

    SessionOptions options_;
    SessionWorld world_;
    RunState state_ = Stopped{};
    ParmRecord LoadedParm;  // read at start-up, never changed afterwards
    std::optional<ChangeWatcher> watcher_;
    std::optional<Moment> started_at_;
    std::array<BoxView, kValueBoxes> boxes_;
    std::array<std::optional<Moment>, kValueBoxes> set_at_;  // when a pass last set each box
    std::optional<Moment> last_reading_;                     // the last transferred reading
    std::optional<Recorded> recorded_;
    RecentReadings readings_;
    StatusView status_;
    StatusLog status_log_;
    StaleAlarm alarm_;
    Counts counts_;
};

}  // namespace tovu
