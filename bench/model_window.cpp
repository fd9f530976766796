// The floor of Tovu's idle time on X: a window with the same controls in the same places and the
// same face, the same two timers (500 ms and 2 s), and a clock label that shows the time, so its
// text changes once a second. It makes the same X round trips as Tovu's running window (one
// repaint a second) and nothing else: no settings, no watcher, no pass. Below the status line, a
// strip of the same size and places as Tovu's trend strip: a span label and four framed plots,
// each showing one reading as a dot, as Tovu's does after Run's one pass.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

enum class Kind { Label, Box, Button };

struct Control {
    Kind kind;
    const char* text;
    int left, top, width, height;  // twips; 15 make one pixel
};

// Tovu's controls with the texts they show while running.
const Control kControls[] = {
    {Kind::Label, "Idle", 1050, 0, 375, 210},
    {Kind::Label, "Sampling", 1600, 0, 695, 255},
    {Kind::Button, "Stop", 3450, 50, 950, 450},
    {Kind::Box, "1500", 1050, 200, 500, 285},
    {Kind::Box, "120", 1600, 200, 615, 285},
    {Kind::Button, "Save PARM", 2320, 180, 1050, 320},
    {Kind::Label, "Dec 13 18:52:10", 50, 240, 1300, 210},
    {Kind::Label, "Time", 50, 550, 550, 210},
    {Kind::Box, "7890", 50, 750, 500, 285},
    {Kind::Label, "Meas1", 600, 550, 800, 210},
    {Kind::Box, "012.500", 600, 750, 900, 285},
    {Kind::Label, "Meas2", 1550, 550, 800, 210},
    {Kind::Box, "-002.500", 1550, 750, 900, 285},
    {Kind::Label, "Meas3", 2500, 550, 800, 210},
    {Kind::Box, "101.250", 2500, 750, 900, 285},
    {Kind::Label, "Meas4", 3450, 550, 800, 210},
    {Kind::Box, "000.750", 3450, 750, 900, 285},
    {Kind::Label, "Address for Meas.dat", 50, 1100, 2000, 210},
    {Kind::Label, "Address for Meas.txt", 2250, 1100, 2000, 210},
    {Kind::Box, "/tmp/tovu-out", 50, 1300, 2150, 285},
    {Kind::Box, "/tmp/tovu-in", 2250, 1300, 2150, 285},
};

// A framed plot holding one point, painted as Tovu's sparkline paints a lone latest reading.
class OnePointPlot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(206, 62, 28));
        painter.drawEllipse(QPointF(width() - 3.0, height() / 2.0), 2.2, 2.2);
    }
};

QRect pixels(int left, int top, int width, int height) {
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    return QRect(px(left), px(top), px(width), px(height));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(10);
    face.setStretch(QFont::SemiCondensed);
    QApplication::setFont(face);

    QWidget window;
    window.setFixedSize(295, 167);
    window.move(400, 138);  // beside Tovu's window, which opens at (83, 138) on the same screen
    auto* clock = new QLabel(QStringLiteral("Time"), &window);
    clock->setGeometry(pixels(50, 0, 855, 210));
    for (const Control& c : kControls) {
        const QString text = QString::fromUtf8(c.text);
        QWidget* control = c.kind == Kind::Label ? static_cast<QWidget*>(new QLabel(text, &window))
                           : c.kind == Kind::Box ? static_cast<QWidget*>(new QLineEdit(text, &window))
                                                 : static_cast<QWidget*>(new QPushButton(text, &window));
        control->setGeometry(pixels(c.left, c.top, c.width, c.height));
    }
    auto* status = new QLabel(QStringLiteral("18:52:12 Reading transferred to /tmp/tovu-out/Meas.dat"), &window);
    status->setGeometry(0, 113, 295, 28);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setWordWrap(true);

    // The strip: the span under the Time box, a plot under each Meas box.
    auto* strip = new QWidget(&window);
    strip->setGeometry(0, 141, 295, 26);
    auto* span = new QLabel(QStringLiteral("0 s"), strip);
    const QRect time_box = pixels(50, 750, 500, 285);
    const int half = std::min(time_box.center().x(), pixels(600, 750, 900, 285).left() - 1 - time_box.center().x());
    span->setGeometry(time_box.center().x() - half, 3, 2 * half + 1, 20);
    span->setAlignment(Qt::AlignCenter);
    for (const int left : {600, 1550, 2500, 3450}) {
        const QRect box = pixels(left, 750, 900, 285);
        (new OnePointPlot(strip))->setGeometry(box.left(), 3, box.width(), 20);
    }

    QTimer clock_timer;
    clock_timer.setInterval(500);
    QObject::connect(&clock_timer, &QTimer::timeout, clock,
                     [clock] { clock->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); });
    QTimer sampling;
    sampling.setInterval(2000);
    clock_timer.start();
    sampling.start();

    window.show();
    return app.exec();
}
