// Tovu: answers --help and --version on the terminal, or creates the application and its one
// window and runs the event loop.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "display_check.h"
#include "frm_tovu.h"
#include "instance_lock.h"
#include "message_box.h"
#include "parm_record.h"
#include "printable_text.h"
#include "window_font.h"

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
        std::fprintf(stderr, "tovu: %s\n%s", tovu::printable_text(command.error).c_str(), tovu::usage_text().c_str());
        return 2;
    case tovu::CommandAction::OpenWindow:
    case tovu::CommandAction::Watch:
        break;
    }

    if (!command.platform_given && !command.display_given) {
        const std::string missing = tovu::missing_display_message(std::getenv, argv[0]);
        if (!missing.empty()) {
            std::fputs(missing.c_str(), stderr);
            return 1;
        }
    }
    tovu::DisplayFailureHint hint(argv[0]);
    tovu::ArgumentVector qt_args(command.qt_args);  // Qt's options only: Tovu's never reach Qt
    QApplication app(qt_args.argc(), qt_args.argv());
    hint.done();
    // The window's class on X11 (WM_CLASS "tovu", "Tovu") and its app id on Wayland tie it to
    // its desktop entry.
    QApplication::setApplicationName(QStringLiteral("Tovu"));
    QGuiApplication::setDesktopFileName(QStringLiteral(TOVU_APP_ID));
    // One font engine for every text: the window's face is the application's font.
    QApplication::setFont(tovu::window_font());

    // One Tovu per working directory: a second one says who has it and touches nothing.
    tovu::InstanceLock lock;
    std::string why;
    if (!lock.acquire(tovu::current_directory_text(), "tovu", why)) {
        std::fprintf(stderr, "tovu: %s\n", why.c_str());
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) tovu::show_message_box(nullptr, why);
        return 1;
    }

    frmTovu window({}, tovu::run_options(command));
    window.show();
    if (command.run) window.cmdRun_Click();
    return app.exec();
}
