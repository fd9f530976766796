// The floor of Tovu's start-up: a QWidget of the window's size with the same two timers (500 ms and
// 2 s, not started) that paints one word in the application's font: the least any window showing
// text can do, since the first text drawn opens the font database and loads a font engine.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Floor : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Tovu"));
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Floor window;
    window.setFixedSize(295, 167);  // Tovu's window with its status line and trend strip
    QTimer clock;
    clock.setInterval(500);
    QTimer sampling;
    sampling.setInterval(2000);
    window.show();
    return app.exec();
}
