#include "command_line.h"

#include <algorithm>
#include <vector>

namespace tovu {

namespace {

struct QtOption {
    std::string_view name;  // without its leading dash
    bool takes_value;
};

// The options that Qt's application objects and its X11 platform read from the command line.
// Qt accepts each with one dash or two, and "-style=NAME" as well as "-style NAME".
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

const QtOption* find_qt_option(std::string_view name) {
    const auto* found = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                     [name](const QtOption& option) { return option.name == name; });
    return found == std::end(kQtOptions) ? nullptr : found;
}

CommandLine usage_error(std::string error) {
    CommandLine command;
    command.action = CommandAction::UsageError;
    command.error = std::move(error);
    return command;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
    CommandLine command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            command.action = CommandAction::ShowHelp;
            return command;
        }
        if (arg == "--version") {
            command.action = CommandAction::ShowVersion;
            return command;
        }
        if (arg == "--run") {
            command.run = true;
            continue;
        }
        if (arg == "--history" || arg.starts_with("--history=")) {
            const bool inline_value = arg != "--history";
            if (!inline_value && i + 1 == args.size()) return usage_error("--history needs a FILE");
            const std::string_view file = inline_value ? arg.substr(std::string_view("--history=").size()) : args[++i];
            if (file.empty()) return usage_error("--history needs a FILE");
            command.history = std::string(file);
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-') return usage_error("unexpected argument " + std::string(arg));

        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool inline_value = equals != std::string_view::npos;
        name = name.substr(0, equals);
        const QtOption* qt = find_qt_option(name);
        if (qt == nullptr) return usage_error("unknown option " + std::string(arg));
        const std::string option = std::string(1, '-').append(name);
        if (!qt->takes_value) {
            if (inline_value) return usage_error(option + " takes no value");
            continue;
        }
        if (!inline_value) {
            if (i + 1 == args.size()) return usage_error(option + " needs a value");
            ++i;  // the value, whatever it looks like
        }
        if (name == "platform") command.platform_given = true;
    }
    return command;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    return parse_command_line(args);
}

std::string usage_text() {
    return "usage: tovu [--run] [--history FILE] [QT-OPTION...]\n"
           "       tovu --help | --version\n";
}

std::string help_text() {
    return usage_text() +
           "Watches Meas.txt in one directory and writes each new reading to Meas.dat in another.\n"
           "Its settings are kept in Tovu.bin in the current directory.\n"
           "\n"
           "  --run          press Run as soon as the window is open\n"
           "  --history FILE append each transferred reading to FILE (CSV), and show the last\n"
           "                 readings in FILE in the trend strip at start-up\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n"
           "  QT-OPTION      one of Qt's own options, such as -platform NAME or -style NAME\n"
           "\n"
           "See the manual page tovu(1).\n";
}

std::string version_text() { return std::string("tovu ") + TOVU_VERSION + "\n"; }

}  // namespace tovu
