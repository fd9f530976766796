// The floor of Tovu's start-up and of its idle time on the offscreen platform: an empty QWidget of
// the window's size with the same two timers (500 ms and 2 s) connected to nothing, which paints one
// word in the application's font. Any window that shows text opens the font database and loads a
// font engine; a window without any text would not, and no window of Tovu's kind could match it.
// With --running the timers run, as Tovu's do after Run. The probe is the one Tovu's side uses.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "window_probe.h"

namespace {

class OneWord : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Tovu"));
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool running = argc == 2 && std::strcmp(argv[1], "--running") == 0;
    if (argc > 1 && !running) {
        std::fprintf(stderr, "usage: %s [--running]\n", argv[0]);
        return 2;
    }
    OneWord window;
    window.setFixedSize(295, 141);
    QTimer clock;
    clock.setInterval(500);
    QTimer sampling;
    sampling.setInterval(2000);
    if (running) {
        clock.start();
        sampling.start();
    }
    tovu::bench::WindowProbe probe(window);
    window.show();
    return app.exec();
}
