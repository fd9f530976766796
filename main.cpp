// Tovu: answers --help and --version on the terminal, or creates the application and its one
// window and runs the event loop.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "display_check.h"
#include "frm_tovu.h"

int main(int argc, char* argv[]) {
    const tovu::CommandLine command = tovu::parse_command_line(argc, argv);
    switch (command.action) {
    case tovu::CommandAction::ShowHelp:
        std::fputs(tovu::help_text().c_str(), stdout);
        return 0;
    case tovu::CommandAction::ShowVersion:
        std::fputs(tovu::version_text().c_str(), stdout);
        return 0;
    case tovu::CommandAction::UsageError:
        std::fprintf(stderr, "tovu: %s\n%s", command.error.c_str(), tovu::usage_text().c_str());
        return 2;
    case tovu::CommandAction::OpenWindow:
        break;
    }

    if (!command.platform_given) {
        const std::string missing = tovu::missing_display_message(std::getenv, argv[0]);
        if (!missing.empty()) {
            std::fputs(missing.c_str(), stderr);
            return 1;
        }
    }
    tovu::DisplayFailureHint hint(argv[0]);
    QApplication app(argc, argv);
    hint.done();
    // The window's class on X11 (WM_CLASS "tovu", "Tovu") and its app id on Wayland tie it to
    // its desktop entry.
    QApplication::setApplicationName(QStringLiteral("Tovu"));
    QGuiApplication::setDesktopFileName(QStringLiteral(TOVU_APP_ID));

    frmTovu window({}, {command.history});
    window.show();
    if (command.run) window.cmdRun_Click();
    return app.exec();
}
