// Tovu: creates the application and its one window and runs the event loop.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display_check.h"
#include "frm_tovu.h"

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
    window.show();
    return app.exec();
}
