// What assistive technology (a screen reader, over AT-SPI on Linux or UI Automation on Windows)
// gets from the window beyond what Qt gives each widget by itself: names where a visible text
// does not say what a thing is (the clock, the start time), descriptions with units and ranges,
// read-only boxes that are not offered for editing, and the status line as a status bar whose
// news is announced. No visible text changes.
#pragma once

#include <QString>

#include <cstddef>

class frmTovu;

namespace tovu {

class StatusLine;

// Installs the accessible interfaces of the status line and of read-only boxes (a box must be
// read-only before its interface is first asked for). Needs the QApplication; the window's
// constructor calls it before it makes any control. Once is enough.
void install_accessibility();

// Names and descriptions that never change; the window's constructor calls it once.
void describe_controls(frmTovu& window);

// What follows Run/Stop and the clock: the descriptions of the window, of Run/Stop, of the clock
// and of the start time. Only what changed is set, so nothing is sent twice.
void describe_state(frmTovu& window);

// Value box `box` (0 txtDate, 1 to 4 txtM(0..3)): from the latest reading, or, when `older_from`
// holds a time, from the reading of that time.
void describe_value_box(frmTovu& window, std::size_t box, const QString& older_from);

// Sends the status line's news to assistive technology as an announcement (a notification in
// the status bar, shown). StatusLine::show_status calls it once for each new message; `first`
// for the first, which makes the notification appear in the status bar.
void announce_status(StatusLine& line, bool first);

}  // namespace tovu
