// The one window: the setting boxes, Run/Stop, Save PARM, the clock, the watcher's timer and the
// reading's boxes. Its handlers never throw; a failed pass or tick shows in the status line.
// The settle wait before a watcher's pass runs on a timer, so the window keeps painting and its
// clock keeps running; no tick starts while a wait or pass is under way, and a Run/Stop click
// during the wait takes effect once that pass is done.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "message_box.h"
#include "parm_record.h"
#include "recent_readings.h"
#include "transfer.h"
#include "watcher.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TrendStrip;

namespace tovu {

class StatusLine;
enum class StatusKind;

// What the window takes from the outside world; tests replace these so nothing really waits
// and no real box blocks. The defaults are the real ones.
struct WindowSeams {
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // Runs `then` once `ms` have passed, without blocking the event loop. Empty: the window's own
    // single-shot timer, which goes with the window (closing it during a wait runs no pass).
    std::function<void(std::chrono::milliseconds ms, std::function<void()> then)> settle;
    FileTimeSource file_time = stat_file_time;
    // Shows one Save PARM message and returns once it has been acknowledged.
    std::function<void(QWidget* parent, const std::string& message)> report = show_message_box;
};

// What the command line chose.
struct WindowOptions {
    std::string history_path;  // the history file each transferred reading is appended to; empty: none
};

}  // namespace tovu

class frmTovu : public QWidget {
    Q_OBJECT

public:
    explicit frmTovu(tovu::WindowSeams seams = {}, tovu::WindowOptions options = {}, QWidget* parent = nullptr);

    // Start-up: stops both timers, sets the caption, loads the settings into LoadedParm and the
    // four boxes, and empties the value boxes. Called as the constructor's last step.
    void Form_Load();
    // Run/Stop: switches state by cmdRun's caption, then runs one pass at once.
    void cmdRun_Click();
    // Save PARM: hands the four box texts to save_parm; each rejection is shown as a message.
    void cmdSave_Click();
    // The clock: lblClock shows the local time.
    void tmrClock_Timer();
    // The watcher's tick: a pass when Meas.txt's time has moved far enough past LastFileTime.
    void tmrSampling_Timer();

    const tovu::ParmRecord& loaded_parm() const { return LoadedParm; }
    const std::optional<tovu::FileTime>& last_file_time() const { return LastFileTime; }

    // Whether a watcher's settle wait or pass is under way.
    bool settling() const { return settling_; }
    // Whether Run has been pressed (the button says Stop).
    bool running() const;

    // The controls, each with the type prefix of its kind (lbl, txt, cmd, tmr); objectName is the same name
    // ("txtM0".."txtM3" and "lblM0".."lblM3" for the arrays).
    QLabel* lblClock;
    QLabel* lblIdle;
    QLabel* lblSampling;
    QPushButton* cmdRun;
    QLineEdit* txtIdle;
    QLineEdit* txtSampling;
    QPushButton* cmdSave;
    QLabel* lblStartTime;
    QLabel* lblTime;
    std::array<QLabel*, 4> lblM;
    QLineEdit* txtDate;
    std::array<QLineEdit*, 4> txtM;
    QLabel* lblPathDat;
    QLabel* lblPath;
    QLineEdit* txtPathDat;
    QLineEdit* txtPathMeas;
    QTimer* tmrClock;
    QTimer* tmrSampling;
    QTimer* tmrSettle;             // single shot: the settle wait before a watcher's pass
    tovu::StatusLine* statusLine;  // below the controls: the outcome of the last pass, tick or save
    TrendStrip* trendStrip;        // below the status line: the recent readings

private:
    // One transfer pass into the boxes and Meas.dat; its outcome goes to the status line, and the
    // boxes it did not set are marked as older.
    tovu::TransferResult run_pass();
    // The watcher's pass after its settle wait.
    void settled_pass();
    void show_status(const tovu::StatusText& status, tovu::StatusKind kind);
    // Marks value box `box` (0 txtDate, 1..4 txtM) as holding an older reading, or clears the mark.
    void mark_older(std::size_t box, bool older);
    std::string clock_text() const;

    tovu::WindowSeams seams_;
    std::optional<tovu::ChangeWatcher> watcher_;  // built when the settings are loaded
    bool settling_ = false;
    tovu::TickCheck settle_check_;  // what the tick under way found
    int pending_run_clicks_ = 0;    // Run/Stop clicks made during a settle wait
    // For txtDate and txtM(0..3): the time of the pass that last set each box.
    std::array<std::optional<std::chrono::system_clock::time_point>, 5> set_at_;
    std::optional<std::chrono::system_clock::time_point> last_reading_;  // the last transferred reading
    tovu::ParmRecord LoadedParm;                                         // read at start-up, never changed afterwards
    std::optional<tovu::FileTime> LastFileTime;                          // Meas.txt's time at the last pass a tick ran
    tovu::RecentReadings readings_;                                      // the readings the trend strip draws
};
