// The one window: the setting boxes, Run/Stop, Save PARM, the clock, the reading's boxes, the status
// line and the trend strip. It holds its controls and its three timers; everything else is the
// session's. Each handler hands its event to the session and copies the view it returns into the
// controls. Its handlers never throw; a failed pass or tick shows in the status line.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "accessibility.h"
#include "message_box.h"
#include "front_end.h"
#include "metrics.h"
#include "session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TrendStrip;

namespace tovu {

class StatusLine;

// What the window takes from the outside world; tests replace these so that no real box blocks.
// The defaults are the real ones.
struct WindowSeams {
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    std::function<SteadyTime()> steady = [] { return std::chrono::steady_clock::now(); };
    FileTimeSource file_time = stat_file_time;
    // Shows one Save PARM message and returns once it has been acknowledged.
    std::function<void(QWidget* parent, const std::string& message)> report = show_message_box;
};

// What the command line chose: the same options as tovu-headless's.
using WindowOptions = RunOptions;

}  // namespace tovu

class frmTovu : public QWidget {
    Q_OBJECT

public:
    explicit frmTovu(tovu::WindowSeams seams = {}, tovu::WindowOptions options = {}, QWidget* parent = nullptr);

    // Start-up: stops the timers, sets the caption, loads the settings into the four boxes, and
    // empties the value boxes. Called as the constructor's last step.
    void Form_Load();
    // Run/Stop: starts or stops watching (during a settle wait: stops at once), then one pass.
    void cmdRun_Click();
    // Save PARM: hands the four box texts to the session; each rejection is shown as a message.
    void cmdSave_Click();
    // The clock: lblClock shows the local time; a settle wait counts down in the status line.
    void tmrClock_Timer();
    // The watcher's tick: a change of Meas.txt starts the settle wait, or the pass.
    void tmrSampling_Timer();
    // The settle wait is over: the tick's pass.
    void tmrSettle_Timer();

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
    QTimer* tmrSettle;             // single shot: armed for the settle wait's end, as the session says it is due
    tovu::StatusLine* statusLine;  // below the controls: the outcome of the last pass, tick or save
    TrendStrip* trendStrip;        // below the status line: the recent readings

private:
    // Acts on what an event did, and copies the session's view into the controls.
    void show_outcome(const tovu::Effects& effects);
    void handle(const tovu::Event& event) { show_outcome(session_.handle(event, dat_dir_)); }
    void show_running(const tovu::SessionView& view);
    void show_clock(const tovu::SessionView& view);
    // The accessible descriptions that follow the state.
    void describe(const tovu::SessionView& view);
    tovu::DescribedControls described();
    // Marks value box `box` (0 txtDate, 1..4 txtM) as holding an older reading from `from`, or
    // clears the mark.
    void mark_older(std::size_t box, const std::optional<tovu::Moment>& from);
    // Keeps the metrics file, when there is one: after each event and at least once a minute.
    void write_metrics(const tovu::SessionView& view);
    void log(const tovu::LogLine& line);

    std::string dat_dir_;  // txtPathDat's text, as UTF-8: every pass takes the box as it stands
    std::optional<tovu::SteadyTime> settle_armed_for_;  // the wait's end tmrSettle runs to
    tovu::WindowSeams seams_;
    std::optional<tovu::MetricsFile> metrics_;  // before session_: made from the options it takes
    tovu::Session session_;
};
