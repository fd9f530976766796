// Tovu: creates the application and its one window and runs the event loop.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display_check.h"
#include "frm_tovu.h"

namespace {

// Ends the program at once, with code 0, when the window's first paint is done: set by
// TOVU_EXIT_AFTER_FIRST_PAINT for the start-up measurements (bench/README.md).
class ExitAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::string missing = tovu::missing_display_message(std::getenv);
    if (!missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 1;
    }
    tovu::DisplayFailureHint hint;
    QApplication app(argc, argv);
    hint.done();
    QApplication::setApplicationName(QStringLiteral("Tovu"));
    QApplication::setFont(tovu::window_font());

    frmTovu window;
    ExitAfterFirstPaint exit_after_first_paint;
    if (std::getenv("TOVU_EXIT_AFTER_FIRST_PAINT") != nullptr) window.installEventFilter(&exit_after_first_paint);
    window.show();
    return app.exec();
}
