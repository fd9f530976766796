// Tovu's running window for the idle measurements: the application and the window as tovu's main
// builds them, with Run pressed once it is shown (a press cannot be sent from outside on the
// offscreen platform). Run it in a directory whose Tovu.bin names a Meas.txt directory.
#include <QApplication>

#include "frm_tovu.h"
#include "window_font.h"
#include "window_probe.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovu"));
    QApplication::setFont(tovu::window_font());

    frmTovu window;
    tovu::bench::WindowProbe probe(window);
    window.show();
    window.cmdRun_Click();
    return app.exec();
}
