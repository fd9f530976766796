/*
 * Measures a window as two environment variables ask: one ends the process after the window's
 * first paint, the other notes the time of window repaints for a given number of seconds, then
 * prints them and quits. The constructor installs the event filter, which collects the times for
 * finish().
 */
#include "window_probe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tovu::bench {

WindowProbe::WindowProbe(QWidget& window) : window_(window) {
    if (std::getenv("TOVU_EXIT_AFTER_FIRST_PAINT") != nullptr) {
        exit_after_first_paint_ = true;
        window_.installEventFilter(this);
    }
    if (const char* seconds = std::getenv("TOVU_IDLE_PROBE"); seconds != nullptr) {
        // Text that is no number gives 0 and is refused below, as is 0.0004, cut to 0 ms.
        const int ms = static_cast<int>(std::atof(seconds) * 1000);
        if (ms <= 0) {
            std::fprintf(stderr, "TOVU_IDLE_PROBE is not a number of seconds: %s\n", seconds);
            std::exit(2);
        }
        repaints_.reserve(1u << 16);  // no allocation while idle
        qApp->installEventFilter(this);
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [this] { finish(); });
    }
}

bool WindowProbe::eventFilter(QObject* watched, QEvent* event) {
    // A window is repainted once for each update request it gets, however many of its widgets changed.
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && repaints_.size() < repaints_.capacity()) {
        // Stopping at the reserved capacity keeps push_back from reallocating.
        repaints_.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    if (exit_after_first_paint_ && watched == &window_ && event->type() == QEvent::Paint) {
        // The filter runs before the window handles its paint, so the exit waits for the event
        // loop.
        QTimer::singleShot(0, [] { std::_Exit(0); });
    }
    // False passes the event on; true would swallow the paint.
    return false;
}

void WindowProbe::finish() {
    for (const std::int64_t at : repaints_) std::printf("repaint %lld\n", static_cast<long long>(at));
    std::fflush(stdout);
    QCoreApplication::quit();
}

}  // namespace tovu::bench
