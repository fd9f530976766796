#include "command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace tovu {

namespace {

// Tovu's own options, always with two dashes. One that takes a value takes it as --name=VALUE or
// as the next argument, which must not look like an option: "--history --run" is a mistake, not a
// file named "--run". A new option is a row in kOwnOptions, a field in CommandLine and a line in
// the help.
struct OwnOption {
    std::string_view name;
    std::string_view value;  // what its value is, as the help names it ("FILE"); empty: takes none
    bool value_is_path;      // a name that starts with - can also be given as ./-x
    // Keeps the option's choice in `command`; says what is wrong with the value, or nothing.
    std::string (*store)(CommandLine& command, std::string_view value);
};

constexpr OwnOption kOwnOptions[] = {
    {"--run", "", false,
     [](CommandLine& command, std::string_view) {
         command.run = true;
         return std::string();
     }},
    {"--history", "FILE", true,
     [](CommandLine& command, std::string_view file) {
         command.history = std::string(file);
         return std::string();
     }},
};

struct QtOption {
    std::string_view name;  // without its leading dash
    bool takes_value;
    // The name Qt is handed, when it is another: Qt 6 reads -geometry, -title and -icon only while
    // the platform chosen so far is xcb, and -qwindowgeometry, -qwindowtitle, -qwindowicon always.
    std::string_view qt_name = {};
};

// The options that Qt 6.4's application objects and its xcb platform read from the command line.
// Qt takes each with one dash or two; a value as the next argument, whatever it looks like, and
// as "-style=NAME" or "-stylesheet=FILE" for those two only. Qt is always handed "-name" and the
// value as the next argument, so "-platform=offscreen" reaches Qt as "-platform", "offscreen".
// -display, -name, -visual, -nograb and -dograb are read by the xcb platform alone; Qt 6 has no
// -sync.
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
    {"geometry", true, "qwindowgeometry"},
    {"title", true, "qwindowtitle"},
    {"icon", true, "qwindowicon"},
    {"name", true},
    {"visual", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
};

template <typename Option, std::size_t N>
const Option* find_option(const Option (&options)[N], std::string_view name) {
    const auto* found = std::find_if(std::begin(options), std::end(options),
                                     [name](const Option& option) { return option.name == name; });
    return found == std::end(options) ? nullptr : found;
}

CommandLine usage_error(std::string error) {
    CommandLine command;
    command.action = CommandAction::UsageError;
    command.error = std::move(error);
    return command;
}

// "--history needs a FILE (use --history=FILE or ./-x for a name that starts with -)"
std::string needs_value_not_option(const OwnOption& option) {
    std::string text = std::string(option.name) + " needs a " + std::string(option.value) + " (use " +
                       std::string(option.name) + "=" + std::string(option.value);
    return text + (option.value_is_path ? " or ./-x for a name" : " for one") + " that starts with -)";
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args, std::string_view program) {
    CommandLine command;
    command.qt_args.emplace_back(program);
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
        if (arg.size() < 2 || arg[0] != '-') return usage_error("unexpected argument " + std::string(arg));

        const std::size_t equals = arg.find('=');
        const bool inline_value = equals != std::string_view::npos;
        if (const OwnOption* own = find_option(kOwnOptions, arg.substr(0, equals))) {
            std::string_view value;
            if (own->value.empty()) {
                if (inline_value) return usage_error("unknown option " + std::string(arg));
            } else if (inline_value) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
                if (value.starts_with('-')) return usage_error(needs_value_not_option(*own));
            }
            if (!own->value.empty() && value.empty()) {
                return usage_error(std::string(own->name) + " needs a " + std::string(own->value));
            }
            std::string wrong = own->store(command, value);
            if (!wrong.empty()) return usage_error(std::move(wrong));
            continue;
        }

        const std::size_t dashes = arg.starts_with("--") ? 2 : 1;
        const std::string_view name = arg.substr(dashes, inline_value ? equals - dashes : std::string_view::npos);
        const QtOption* qt = find_option(kQtOptions, name);
        if (qt == nullptr) return usage_error("unknown option " + std::string(arg));
        const std::string option = "-" + std::string(name);
        if (!qt->takes_value && inline_value) return usage_error(option + " takes no value");
        command.qt_args.push_back("-" + std::string(qt->qt_name.empty() ? qt->name : qt->qt_name));
        if (!qt->takes_value) continue;
        std::string_view value;
        if (inline_value) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];  // Qt takes the next argument, whatever it looks like
        }
        if (value.empty()) return usage_error(option + " needs a value");
        command.qt_args.emplace_back(value);
        if (name == "platform") command.platform_given = true;
        if (name == "display") command.display_given = true;
    }
    return command;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    return parse_command_line(args, argc > 0 ? argv[0] : "tovu");
}

ArgumentVector::ArgumentVector(std::vector<std::string> args)
    : args_(std::move(args)), argc_(static_cast<int>(args_.size())) {
    pointers_.reserve(args_.size() + 1);
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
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
           "                 readings in FILE in the trend strip at start-up; a FILE that\n"
           "                 starts with - is given as --history=FILE or ./FILE\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n"
           "  QT-OPTION      one of Qt's own options, such as -platform NAME or -style NAME\n"
           "                 (or -platform=NAME, -style=NAME)\n"
           "\n"
           "See the manual page tovu(1).\n";
}

std::string version_text() { return std::string("tovu ") + TOVU_VERSION + "\n"; }

}  // namespace tovu
