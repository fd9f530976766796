// One run of Tovu, whatever shows it: the settings read at start-up (LoadedParm), the watcher and
// LastFileTime, the run state and the settle wait, the value boxes with their older marks, the
// recent readings and the history file, and the status line's message with its kind. A front end
// (the window, a program without one, a test) hands it its events and shows the view each event
// returns; it keeps nothing of its own but its controls and timers. Standard C++ only. Nothing
// here waits: a settle wait is asked of the front end's timer, whose end is another event. No
// event throws; a failure inside one becomes a status message.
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
#include <vector>

#include "file_io.h"
#include "meas_record.h"
#include "parm_record.h"
#include "recent_readings.h"
#include "status_text.h"
#include "watcher.h"

namespace tovu {

using Moment = std::chrono::system_clock::time_point;

// Whether a status message reports a failure (logged as a warning) or news (logged as information).
enum class StatusKind { News, Failure };

enum class RunState {
    Stopped,   // before Run, after Stop
    Watching,  // Run pressed: the watcher's ticks look at Meas.txt
    Settling,  // a tick noticed a change and waits before its pass
};

// What the session takes from the world; tests give their own.
struct SessionWorld {
    std::function<Moment()> now = [] { return std::chrono::system_clock::now(); };
    FileTimeSource file_time = stat_file_time;
    Files* files = &disk_files();  // where Meas.txt is read and Meas.dat, Tovu.bin and the history written
};

struct SessionOptions {
    std::string history_path;             // the history file; empty: none
    std::string decimal_separator = ".";  // between the integer and the decimals of the value texts
    std::filesystem::path parm_file = kParmFileName;
    // How long without a new reading, while watching, before the stale alarm: empty: three times the
    // median interval between the last readings, at least 5 min (30 min until three are known);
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

// A line for the program's log: a status message when something changed.
struct LogLine {
    StatusKind kind;
    Moment at;
    StatusText text;
};

// What to do with the front end's single-shot settle timer.
enum class SettleTimer { Leave, Start, Stop };

struct SessionView {
    RunState state = RunState::Stopped;
    bool running = false;              // Run pressed (the button says Stop)
    std::optional<Moment> started_at;  // when Run was last pressed
    std::array<BoxView, kValueBoxes> boxes;
    StatusView status;

    // What the last event changed, for the front end to act on once.
    bool status_changed = false;  // show the status line anew
    bool announce = false;        // its message is new: tell assistive technology
    std::vector<LogLine> log;     // lines for the log, oldest first
    SettleTimer settle_timer = SettleTimer::Leave;
    std::chrono::milliseconds settle_for{0};  // for Start
    bool readings_changed = false;            // a reading joined the recent ones (the trend strip)

    // The stale alarm: watching, and no new reading transferred for longer than the limit.
    bool stale = false;
    std::chrono::seconds stale_limit{0};  // the limit now; zero: no alarm
    // Readings further apart than this are a gap in the trend (the limit once it follows known
    // intervals, or as given); zero: none shown.
    std::chrono::seconds trend_gap{0};

    // What a monitor counts, since start-up.
    std::uint64_t transfers = 0;          // passes that wrote Meas.dat
    std::uint64_t failed_passes = 0;      // passes that failed
    std::uint64_t unreadable_checks = 0;  // ticks that could not read Meas.txt's time
    std::optional<Moment> last_transfer;  // when Meas.dat was last written
    std::optional<FileTime> meas_time;    // Meas.txt's modification time as last read by a tick
    std::optional<MeasRecord> latest;     // the record last written to Meas.dat
};

// What start-up gives: the four texts for the setting boxes, and the first view.
struct StartUp {
    ParmTexts texts;
    const SessionView& view;
};

// The stale alarm's limit without a given one: three times the median interval between the
// readings at `times` (oldest first), at least 5 min; 30 min until three intervals are known.
std::chrono::seconds adaptive_stale_limit(const std::vector<Moment>& times);
// The median interval between the readings at `times`; nullopt with fewer than two.
std::optional<std::chrono::seconds> median_interval(const std::vector<Moment>& times);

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
    const SessionView& run_stop(std::string_view dat_dir);
    // The watcher's tick: a change more than the threshold past LastFileTime starts the settle
    // wait (or, without one, the pass). Ignored while a wait is under way.
    const SessionView& tick(std::string_view dat_dir);
    // The settle timer ran out: the pass of the tick that started the wait.
    const SessionView& settle_over(std::string_view dat_dir);
    // The clock's tick: a wait under way counts down in the status line.
    const SessionView& clock_tick();
    // Save PARM with the four box texts; each rejection goes to `report`. LoadedParm stays.
    const SessionView& save(const ParmTexts& texts, const Reporter& report);

    const SessionView& view() const { return view_; }
    RunState state() const { return view_.state; }
    const ParmRecord& loaded_parm() const { return LoadedParm; }
    const std::optional<FileTime>& last_file_time() const { return LastFileTime; }
    const ReadingHistory& readings() const { return readings_.history(); }
    // Meas.txt as watched, as a message shows the path; empty when its directory is not set.
    std::string watched_file() const;

private:
    struct Lasting {  // the last message that is not a wait's countdown
        StatusText text;
        StatusKind kind = StatusKind::News;
        Moment since{};
        int repeats = 0;
    };
    struct Recorded {  // the reading last recorded in the history
        MeasBytes bytes;
        std::optional<FileTime> meas_time;
    };

    void begin_event();
    void end_event();
    TransferResult pass(std::string_view dat_dir, const std::optional<FileTime>& meas_time);
    // The end of a tick that acted on a change: the pass, LastFileTime, and a time far ahead reported.
    void tick_pass(std::string_view dat_dir);
    // The stale alarm's limit now; also sets the view's trend gap.
    std::chrono::seconds stale_limit();
    // Starts, keeps up or ends nothing but the stale alarm, after a tick.
    void check_stale();
    StatusText stale_text(Moment now) const;
    // Adds the reading to the recent ones and the history file; empty, or why the file was not written.
    StatusText record(const MeasRecord& record, const std::optional<FileTime>& meas_time, Moment now);
    void show(StatusText text, StatusKind kind);
    void show_countdown();
    void fail(const char* what, const std::exception& error);

    SessionOptions options_;
    SessionWorld world_;
    ParmRecord LoadedParm;                 // read at start-up, never changed afterwards
    std::optional<FileTime> LastFileTime;  // Meas.txt's time at the last pass a tick ran
    std::optional<ChangeWatcher> watcher_;
    TickCheck settle_check_;  // what the tick under way found
    Moment settle_ends_{};
    std::array<std::optional<Moment>, kValueBoxes> set_at_;  // when a pass last set each box
    std::optional<Moment> last_reading_;                     // the last transferred reading
    std::optional<Recorded> recorded_;
    RecentReadings readings_;
    Lasting lasting_;
    std::vector<Moment> new_readings_;                    // when the last new readings were transferred, oldest first
    std::optional<std::chrono::seconds> adaptive_limit_;  // of new_readings_ as they are; empty: not made yet
    std::optional<Moment> watching_since_;
    StatusText stale_cause_;  // the failure under way when the alarm started, or since
    SessionView view_;
};

}  // namespace tovu
