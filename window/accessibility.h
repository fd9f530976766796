// What assistive technology (a screen reader, over AT-SPI on Linux or UI Automation on Windows)
// gets from the window beyond what Qt gives each widget by itself: names where a visible text
// does not say what a thing is (the clock, the start time), descriptions with units and ranges,
// read-only boxes that are not offered for editing, and the status line as a status bar whose
// news is announced. No visible text changes.
#pragma once

#include <QString>

#include <array>
#include <cstddef>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tovu {

class StatusLine;

// The controls whose accessible names and descriptions are set here.
struct DescribedControls {
    QWidget* window;
    QPushButton* cmdRun;
    QPushButton* cmdSave;
    QLabel* lblClock;
    QLabel* lblStartTime;
    QLineEdit* txtIdle;
    QLineEdit* txtSampling;
    QLineEdit* txtPathMeas;
    QLineEdit* txtPathDat;
    std::array<QLineEdit*, 5> value_boxes;  // txtDate, txtM(0..3)
};

// What the descriptions follow: the run state, what is watched and what the clock and the start
// time show.
struct DescribedState {
    bool running = false;
    QString watched;  // Meas.txt as a message shows it; empty: its directory is not set
    QString clock;    // the clock's time; empty: it has shown none yet
    QString started;  // the start time; empty: Run has not been pressed yet
};

// Installs the accessible interfaces of the status line and of read-only boxes (a box must be
// read-only before its interface is first asked for). Needs the QApplication; the window's
// constructor calls it before it makes any control. Once is enough.
void install_accessibility();

// Names and descriptions that never change; the window's constructor calls it once.
void describe_controls(const DescribedControls& controls);

// The descriptions of the window, of Run/Stop, of the clock and of the start time. Only what
// changed is set, so nothing is sent twice.
void describe_state(const DescribedControls& controls, const DescribedState& state);

// Value box `box` (0 txtDate, 1 to 4 txtM(0..3)): from the latest reading, or, when `older_from`
// holds a time, from the reading of that time.
void describe_value_box(QLineEdit* control, std::size_t box, const QString& older_from);

// Sends the status line's news to assistive technology as an announcement (a notification in
// the status bar, shown): connected to StatusLine::news_changed.
void announce_status(StatusLine& line, bool first);

}  // namespace tovu
