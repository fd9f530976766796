// The one window: the setting boxes, Run/Stop, Save PARM, the clock, the watcher's timer and the
// reading's boxes. Its handlers never throw; a failed pass or tick shows in the status line.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

// What the window takes from the outside world; tests replace these so nothing really waits
// and no real box blocks. The defaults are the real ones.
struct WindowSeams {
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    Waiter wait = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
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

    // The controls, named as in the control table; objectName is the same name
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
    QLabel* statusLine;  // below the controls: the outcome of the last pass or failed tick
    TrendStrip* trendStrip;  // below the status line: the recent readings

private:
    // One transfer pass into the boxes and Meas.dat; its outcome goes to the status line.
    tovu::TransferResult run_pass();
    void show_status(const std::string& text);
    std::string clock_text() const;

    tovu::WindowSeams seams_;
    tovu::ParmRecord LoadedParm;                 // read at start-up, never changed afterwards
    std::optional<tovu::FileTime> LastFileTime;  // Meas.txt's time at the last pass a tick ran
    tovu::RecentReadings readings_;              // the readings the trend strip draws
};
