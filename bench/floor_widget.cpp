// The floors of Tovu's start-up and of its idle time on the offscreen platform: a QWidget of the
// window's size with the same two timers (500 ms and 2 s) connected to nothing.
// - By default it paints one word in the application's font: the least any window showing text can
//   do, since the first text drawn opens the font database and loads a font engine.
// - With --empty it paints nothing at all: the least any window can do. Tovu shows text, so this
//   floor also counts the fonts against Tovu; it is printed beside the other, without a goal.
// With --running the timers run, as Tovu's do after Run. The probe is the one Tovu's side uses.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "window_probe.h"

namespace {

class Floor : public QWidget {
public:
    explicit Floor(bool one_word) : one_word_(one_word) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!one_word_) return;
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Tovu"));
    }

private:
    bool one_word_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bool running = false;
    bool empty = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--running") == 0) {
            running = true;
        } else if (std::strcmp(argv[i], "--empty") == 0) {
            empty = true;
        } else {
            std::fprintf(stderr, "usage: %s [--empty] [--running]\n", argv[0]);
            return 2;
        }
    }
    Floor window(!empty);
    window.setFixedSize(295, 167);  // Tovu's window with its status line and trend strip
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
