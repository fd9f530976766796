// Tovu: creates the application and its one window and runs the event loop.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "display_check.h"
#include "frm_tovu.h"

namespace {

// "--history FILE" or "--history=FILE": the history file; nullopt when FILE is missing.
std::optional<std::string> history_option(int argc, char* argv[]) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--history") {
            if (i + 1 == argc || argv[i + 1][0] == '\0') return std::nullopt;
            path = argv[++i];
        } else if (arg.starts_with("--history=")) {
            path = arg.substr(std::string_view("--history=").size());
            if (path.empty()) return std::nullopt;
        }
    }
    return path;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<std::string> history = history_option(argc, argv);
    if (!history) {
        std::fputs("tovu: --history needs a FILE\n", stderr);
        return 2;
    }
    const std::string missing = tovu::missing_display_message(std::getenv);
    if (!missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 1;
    }
    tovu::DisplayFailureHint hint;
    QApplication app(argc, argv);
    hint.done();
    QApplication::setApplicationName(QStringLiteral("Tovu"));

    frmTovu window({}, {*history});
    window.show();
    return app.exec();
}
