// What the start-up and idle measurements need inside a Qt program, shared by Tovu's running
// window and the floors (bench/README.md):
// - TOVU_EXIT_AFTER_FIRST_PAINT set: the program ends at once, with code 0, when the window's first
//   paint is done (tovu's main does the same);
// - TOVU_IDLE_PROBE=SECONDS set: every repaint of a window is noted with its time, and after SECONDS
//   the program prints them ("repaint <steady_clock ns>", one a line) and quits.
#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

class QWidget;

namespace tovu::bench {

class WindowProbe : public QObject {
public:
    // Watches `window` and the application as the environment asks; does nothing otherwise.
    explicit WindowProbe(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QWidget& window_;
    bool exit_after_first_paint_ = false;
    std::vector<std::int64_t> repaints_;  // steady_clock ns
};

}  // namespace tovu::bench
