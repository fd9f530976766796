/*
 * Turns the arguments of either program into one CommandLine, driven by two tables: a row of
 * kOwnOptions carries the function that stores its value, and a match in kQtOptions is rewritten
 * into qt_args. One pass from left to right reads the options and their values. Rules that span
 * several options are checked after that pass, from the list of own options given, so whether a
 * combination is accepted does not depend on its order. The usage and help texts are separate
 * literals that nothing derives from the tables. ArgumentVector gives a list of strings such as
 * qt_args the shape of main's arguments.
 */
#include "command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform_service.h"

namespace tovu {

namespace {

// Tovu's own options, always with two dashes. One that takes a value takes it as --name=VALUE or
// as the next argument, which must not look like an option: "--history --run" is a mistake, not a
// file named "--run". A new option is a row in kOwnOptions (with the programs that take it), a
// field in CommandLine and a line in each help that names it.
enum ProgramSet : unsigned { kWindowOnly = 1, kHeadlessOnly = 2, kBothPrograms = 3 };

// Window gives 1 and Headless gives 2, so a row marked kBothPrograms (3) passes the & test for
// either program.
constexpr unsigned bit_of(Program which) { return which == Program::Window ? kWindowOnly : kHeadlessOnly; }

// What an option's value is: a path (a name that starts with - can also be given as ./-x), a
// number (which may start with -: "--idle -5" is Save PARM's to refuse), or another text.
enum class ValueKind { Text, Path, Number };

// Each row's lambda captures nothing, so it converts to the plain pointer `store` and the whole
// table can be constexpr. A row can therefore change only the command it is handed.
struct OwnOption {
    std::string_view name;
    std::string_view value;  // what its value is, as the help names it ("FILE"); empty: takes none
    // Matters only when the value is the next argument: Number lets a minus sign before a digit
    // through, and Path changes the hint in the error. Rows without a value say Text, which is
    // then not read.
    ValueKind kind;
    unsigned programs;  // the ProgramSet that takes it
    // Keeps the option's choice in `command`; says what is wrong with the value, or nothing.
    std::string (*store)(CommandLine& command, std::string_view value);
};

// Keeps a service command: the first one given.
std::string service_command(CommandLine& command, ServiceCommand which, std::string_view name) {
    // Unlike the rows that overwrite, where a repeated --history keeps the last FILE, a later
    // service command changes nothing here. With --add-service a --remove-service b the command
    // stays Add with the name a, and service_mistake then refuses the pair.
    if (command.service == ServiceCommand::None) {
        command.service = which;
        command.service_name = std::string(name);
    }
    return {};
}

// service_mistake and settings_mistake recognise options by these same spellings, so a renamed row
// must also be renamed in kServiceRunOptions, kServiceCommandOptions or kSettingsFields where it
// appears there.
constexpr OwnOption kOwnOptions[] = {
    {"--run", "", ValueKind::Text, kWindowOnly,
     [](CommandLine& command, std::string_view) {
         command.run = true;
         return std::string();
     }},
    {"--history", "FILE", ValueKind::Path, kBothPrograms,
     [](CommandLine& command, std::string_view file) {
         command.history = std::string(file);
         return std::string();
     }},
    {"--stale-after", "DURATION", ValueKind::Text, kBothPrograms,
     [](CommandLine& command, std::string_view text) {
         // An empty result is the sign of a bad text. "off" gives zero seconds, which is still a
         // value, so the test is on the optional and not on the number in it.
         command.stale_after = parse_duration(text);
         if (command.stale_after) return std::string();
         return "--stale-after takes a DURATION such as 90s, 15m, 2h or off, not \"" + std::string(text) + "\"";
     }},
    {"--metrics", "FILE", ValueKind::Path, kBothPrograms,
     [](CommandLine& command, std::string_view file) {
         command.metrics = std::string(file);
         return std::string();
     }},
    {"--once", "", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view) {
         command.once = true;
         return std::string();
     }},
    {"--settings", "", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view) {
         command.settings = true;
         return std::string();
     }},
    {"--meas-txt", "DIR", ValueKind::Path, kHeadlessOnly,
     [](CommandLine& command, std::string_view dir) {
         // The index is the field's place in `typed`: 0 and 1 for the two folders, 2 for --idle, 3
         // for --sampling. The texts are kept as given and not checked here, so "--idle abc" gets
         // through the parser.
         command.typed[0] = std::string(dir);
         return std::string();
     }},
    {"--meas-dat", "DIR", ValueKind::Path, kHeadlessOnly,
     [](CommandLine& command, std::string_view dir) {
         command.typed[1] = std::string(dir);
         return std::string();
     }},
    {"--idle", "MS", ValueKind::Number, kHeadlessOnly,
     [](CommandLine& command, std::string_view ms) {
         command.typed[2] = std::string(ms);
         return std::string();
     }},
    {"--sampling", "N", ValueKind::Number, kHeadlessOnly,
     [](CommandLine& command, std::string_view n) {
         command.typed[3] = std::string(n);
         return std::string();
     }},
    {"--add-service", "NAME", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view name) { return service_command(command, ServiceCommand::Add, name); }},
    {"--remove-service", "NAME", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view name) {
         return service_command(command, ServiceCommand::Remove, name);
     }},
    {"--remove-all-services", "", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view) { return service_command(command, ServiceCommand::RemoveAll, {}); }},
    {"--service", "NAME", ValueKind::Text, kHeadlessOnly,
     [](CommandLine& command, std::string_view name) { return service_command(command, ServiceCommand::Run, name); }},
    {"--station", "DIR", ValueKind::Path, kHeadlessOnly,
     [](CommandLine& command, std::string_view dir) {
         command.station = std::string(dir);
         return std::string();
     }},
};

// The options a service command takes beside its own: --station and those the service runs with.
constexpr std::string_view kServiceRunOptions[] = {"--station", "--history", "--stale-after", "--metrics"};
constexpr std::string_view kServiceCommandOptions[] = {"--add-service", "--remove-service", "--remove-all-services",
                                                       "--service"};

// N is deduced from the array, so a list can grow without a count to keep in step.
template <std::size_t N>
bool is_one_of(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A command line with a service command: one of them, and only the options it takes.
std::string service_mistake(const CommandLine& command, const std::vector<std::string_view>& given) {
    // Without a service command --station would have no effect, so it is refused instead of being
    // ignored.
    if (command.service == ServiceCommand::None) {
        if (!command.station.empty())
            return "--station goes with --add-service: --station DIR names the station's folder";
        return {};
    }
    // This search cannot come up empty: a service other than None was set by a store function, and
    // the parser adds that option's name to `given` right after. The first such name is also the
    // command that service_command kept, so the messages and `adds` speak of the same one.
    // `*first` is read untested, so whoever fills `given` must keep to this.
    const auto first = std::find_if(given.begin(), given.end(),
                                    [](std::string_view option) { return is_one_of(kServiceCommandOptions, option); });
    const std::string_view name = *first;
    // Add and Run need the station's folder and may carry the run options. Remove and RemoveAll
    // take nothing beside themselves.
    const bool adds = command.service == ServiceCommand::Add || command.service == ServiceCommand::Run;
    for (const std::string_view option : given) {
        if (option == name) continue;
        if (adds && is_one_of(kServiceRunOptions, option)) continue;
        // A second service command gets its own message: --add-service x --remove-service y is
        // told that they go alone, while --remove-service x --history f is told that it takes no
        // --history.
        if (is_one_of(kServiceCommandOptions, option))
            return std::string(name) + " and " + std::string(option) + " go alone: give one of them at a time";
        return std::string(name) + " takes no " + std::string(option) +
               (adds ? ", only --station, --history, --stale-after and --metrics" : "");
    }
    // Comes after the loop, so an option that does not belong is reported before a missing folder.
    if (adds && command.station.empty()) return std::string(name) + " needs --station DIR, the station's folder";
    return {};
}

// The options that go with --settings, and only with it.
constexpr std::string_view kSettingsFields[] = {"--meas-txt", "--meas-dat", "--idle", "--sampling"};

// A command line with --settings or a field of it: the settings command alone.
std::string settings_mistake(const CommandLine& command, const std::vector<std::string_view>& given) {
    // `typed` tells whether any field was given; `given` is searched afterwards only to name the
    // first one in the error.
    const bool field_given =
        std::any_of(command.typed.begin(), command.typed.end(), [](const auto& field) { return field.has_value(); });
    if (!command.settings && field_given) {
        for (const std::string_view option : given)
            if (std::find(std::begin(kSettingsFields), std::end(kSettingsFields), option) != std::end(kSettingsFields))
                return std::string(option) + " is a field of --settings: give it after --settings";
    }
    // The fields may stand before or after --settings. Since this check runs before
    // service_mistake, --settings --add-service x is refused with the message about --settings.
    if (command.settings)
        for (const std::string_view option : given)
            if (option != "--settings" &&
                std::find(std::begin(kSettingsFields), std::end(kSettingsFields), option) == std::end(kSettingsFields))
                return "--settings takes no other option than --meas-txt, --meas-dat, --idle and --sampling, not " +
                       std::string(option);
    return {};
}

struct QtOption {
    std::string_view name;  // without its leading dash
    // Has to agree with what Qt does: a wrong true would swallow the argument that follows, and a
    // wrong false would leave the value behind to be refused as an unexpected argument.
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

// Serves both tables, since both row types have a member `name`. The match is exact, with no
// abbreviations and no folding of case. The pointer leads into a constant table and so stays
// valid; null means not found.
template <typename Option, std::size_t N>
const Option* find_option(const Option (&options)[N], std::string_view name) {
    const auto* found = std::find_if(std::begin(options), std::end(options),
                                     [name](const Option& option) { return option.name == name; });
    return found == std::end(options) ? nullptr : found;
}

// Starts from a fresh CommandLine, so nothing read before the mistake reaches the caller: run,
// history and the rest have their defaults, and qt_args is empty, without even the program's name.
CommandLine usage_error(std::string error) {
    CommandLine command;
    command.action = CommandAction::UsageError;
    command.error = std::move(error);
    return command;
}

// "--history needs a FILE (use --history=FILE or ./-x for a name that starts with -)"
std::string needs_value_not_option(const OwnOption& option) {
    // For --idle the whole text is "--idle needs a MS (use --idle=MS for one that starts with -)".
    // The ./-x hint is for paths alone, as it would make no sense for a number or a name.
    std::string text = std::string(option.name) + " needs a " + std::string(option.value) + " (use " +
                       std::string(option.name) + "=" + std::string(option.value);
    return text + (option.kind == ValueKind::Path ? " or ./-x for a name" : " for one") + " that starts with -)";
}

}  // namespace

// The views in `args` need to live only as long as the call, since what is kept is copied into
// strings. One turn of the loop handles one option and, through ++i, the value that follows it.
CommandLine parse_command_line(std::span<const std::string_view> args, std::string_view program, Program which) {
    CommandLine command;
    if (which == Program::Headless) command.action = CommandAction::Watch;
    // This entry stands where argv[0] does, so it has to be pushed before any of Qt's options.
    command.qt_args.emplace_back(program);
    // Holds the table's spelling without the value, once for each time the option was given.
    std::vector<std::string_view> own_given;  // Tovu's own options, by name
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help wins over what stands to its right and over the checks after the loop, so --station
        // x --help shows the help. It does not win over a mistake to its left, nor where it stands
        // as a value: --history --help is an error, and tovu -platform --help hands "--help" to
        // Qt.
        if (arg == "--help" || arg == "-h") {
            command.action = CommandAction::ShowHelp;
            return command;
        }
        if (arg == "--version") {
            command.action = CommandAction::ShowVersion;
            return command;
        }
        // The size is tested first because an empty argument has no arg[0]. The same test refuses
        // a lone "-".
        if (arg.size() < 2 || arg[0] != '-') return usage_error("unexpected argument " + std::string(arg));

        // Only the first = splits the argument, so --history=a=b.csv names the file a=b.csv.
        const std::size_t equals = arg.find('=');
        const bool inline_value = equals != std::string_view::npos;
        // Without an = `equals` is npos and substr gives the whole argument. The names in this
        // table include their two dashes, so -history finds nothing here and ends as an unknown
        // option below.
        if (const OwnOption* own = find_option(kOwnOptions, arg.substr(0, equals))) {
            if ((own->programs & bit_of(which)) == 0)
                return usage_error(std::string(own->name) + " is not an option of " + std::string(program_name(which)));
            std::string_view value;
            if (own->value.empty()) {
                // --run=yes is refused instead of losing its value unseen, and so is --run= with
                // nothing after it.
                if (inline_value) return usage_error("unknown option " + std::string(arg));
            } else if (inline_value) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
                // Only the character after the minus is looked at: -5 passes as a value of --idle,
                // and so does -5x, kept as text. A lone - or --once in that place does not.
                const bool negative =
                    own->kind == ValueKind::Number && value.size() > 1 && value[1] >= '0' && value[1] <= '9';
                if (value.starts_with('-') && !negative) return usage_error(needs_value_not_option(*own));
            }
            // Covers three cases at once: the option is last on the line, it is written as
            // --history=, or the next argument is an empty text.
            if (!own->value.empty() && value.empty()) {
                return usage_error(std::string(own->name) + " needs a " + std::string(own->value));
            }
            std::string wrong = own->store(command, value);
            if (!wrong.empty()) return usage_error(std::move(wrong));
            // Added only once the value is stored; service_mistake relies on finding here the
            // service command that was kept.
            own_given.push_back(own->name);
            continue;
        }

        // The length of the name is `equals` less the dashes: in --style=fusion the = is at 7, so
        // 5 characters are taken, "style". A third dash would stay in the name and match nothing.
        const std::size_t dashes = arg.starts_with("--") ? 2 : 1;
        const std::string_view name = arg.substr(dashes, inline_value ? equals - dashes : std::string_view::npos);
        const QtOption* qt = find_option(kQtOptions, name);
        if (qt == nullptr) return usage_error("unknown option " + std::string(arg));
        const std::string option = "-" + std::string(name);
        // Comes after the lookup, so tovu-headless -style gets this message while -foo is still an
        // unknown option.
        if (which == Program::Headless)
            return usage_error(option + " is one of Qt's options for the window: tovu-headless has no window");
        if (!qt->takes_value && inline_value) return usage_error(option + " takes no value");
        // Only what Qt receives is renamed; `option` keeps the name as typed for the messages.
        // --geometry=80x24 becomes "-qwindowgeometry", "80x24".
        command.qt_args.push_back("-" + std::string(qt->qt_name.empty() ? qt->name : qt->qt_name));
        if (!qt->takes_value) continue;
        std::string_view value;
        if (inline_value) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];  // Qt takes the next argument, whatever it looks like
        }
        // The name is already in qt_args, but usage_error returns a new CommandLine, so an option
        // without its value never gets out.
        if (value.empty()) return usage_error(option + " needs a value");
        command.qt_args.emplace_back(value);
        // Set only after the value is in qt_args, so the flag promises that Qt gets both. The
        // whole name is compared, so -platformtheme does not count.
        if (name == "platform") command.platform_given = true;
        if (name == "display") command.display_given = true;
    }
    // Both checks need the complete line, as an option further right can make an earlier one
    // valid: --idle 5 is accepted once --settings has followed.
    if (std::string wrong = settings_mistake(command, own_given); !wrong.empty()) return usage_error(std::move(wrong));
    if (std::string wrong = service_mistake(command, own_given); !wrong.empty()) return usage_error(std::move(wrong));
    return command;
}

CommandLine parse_command_line(int argc, const char* const* argv, Program which) {
    // With argc 0 both ends are argv and the list is empty; otherwise the first entry, the
    // program's name, is skipped. The views point at the texts of argv itself.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    return parse_command_line(args, argc > 0 ? argv[0] : program_name(which), which);
}

std::optional<std::chrono::seconds> parse_duration(std::string_view text) {
    if (text == "off") return std::chrono::seconds{0};
    // The shortest text is one digit and a unit. The longest has nine digits, and 999999999 days
    // is about 8.6e13 seconds, far inside a long long.
    if (text.size() < 2 || text.size() > 10) return std::nullopt;
    long long unit = 0;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
        unit = 86400;
        break;
    default:
        return std::nullopt;
    }
    long long number = 0;
    // Signs, blanks and decimal points end here, so "-5m", "2 h" and "1.5h" are refused.
    for (const char c : text.substr(0, text.size() - 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');  // at most 9 digits: no overflow
    }
    const long long seconds = number * unit;
    // "0s" is refused, which leaves "off" as the only text that gives zero. 365d and 8760h, both
    // 31536000 s, are the longest accepted; 366d is too long.
    if (seconds < 1 || seconds > 365LL * 86400) return std::nullopt;
    return std::chrono::seconds{seconds};
}

// `argc_` is read from `args_`, not from the moved-from parameter. That works because members are
// initialised in the order of their declaration, `args_` first. The count leaves out the closing
// null.
ArgumentVector::ArgumentVector(std::vector<std::string> args)
    : args_(std::move(args)), argc_(static_cast<int>(args_.size())) {
    pointers_.reserve(args_.size() + 1);
    // The pointers lead into the strings of `args_`, so that vector must not change from here on.
    // A short string can hold its characters inside the object itself, so even moving the strings
    // would leave the pointers dangling.
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
}

std::string_view program_name(Program which) { return which == Program::Window ? "tovu" : "tovu-headless"; }

// The platform's constant decides here; the overload with the flag lets a caller get either text
// on any system.
std::string usage_text(Program which) { return usage_text(which, platform::kServiceCommands); }

std::string usage_text(Program which, bool service_commands) {
    // Only this branch looks at `service_commands`; the text for tovu is the same either way.
    if (which == Program::Headless)
        return std::string(
                   "usage: tovu-headless [--once] [--history FILE] [--stale-after DURATION] [--metrics FILE]\n"
                   "       tovu-headless --settings [--meas-txt DIR] [--meas-dat DIR] [--idle MS] [--sampling "
                   "N]\n") +
               (service_commands ? "       tovu-headless --add-service NAME --station DIR [--history FILE]\n"
                                   "                     [--stale-after DURATION] [--metrics FILE]\n"
                                   "       tovu-headless --remove-service NAME | --remove-all-services\n"
                                 : "") +
               "       tovu-headless --help | --version\n";
    return "usage: tovu [--run] [--history FILE] [--stale-after DURATION] [--metrics FILE] [QT-OPTION...]\n"
           "       tovu --help | --version\n";
}

namespace {

// The lines of the options both programs take, after --history.
constexpr const char* kSharedHelp =
    "  --stale-after DURATION\n"
    "                 warn when no new reading has come for DURATION (90s, 15m, 2h) while\n"
    "                 watching; off: never. Without it: three times the median interval\n"
    "                 between the last readings, at least 5 min (30 min until three\n"
    "                 intervals are known)\n"
    "  --metrics FILE keep FILE in Prometheus's text format for a node exporter's textfile\n"
    "                 collector (name it *.prom), rewritten on each change, at least\n"
    "                 once a minute\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

// The service commands, where tovu-headless drives the system's service manager (Windows).
constexpr const char* kServiceHelp =
    "A station as a Windows service, run as an administrator:\n"
    "  --add-service NAME\n"
    "                 add the service tovu-NAME, started at boot, which watches in the\n"
    "                 folder --station DIR (it must hold Tovu.bin) as the virtual account\n"
    "                 NT SERVICE\\tovu-NAME, with --history, --stale-after and --metrics as\n"
    "                 given; its lines go to the Event Log (Application, source Tovu)\n"
    "  --remove-service NAME\n"
    "                 stop and remove the service tovu-NAME; the station's folder stays\n"
    "  --remove-all-services\n"
    "                 stop and remove every station this program added, and the source Tovu\n"
    "  --service NAME what the service manager starts the service with\n"
    "\n";

}  // namespace

std::string help_text(Program which) { return help_text(which, platform::kServiceCommands); }

// The flag is passed on to usage_text, so the usage lines and the section on services appear
// together or not at all.
std::string help_text(Program which, bool service_commands) {
    if (which == Program::Headless)
        return usage_text(which, service_commands) +
               "Watches Meas.txt in one directory and writes each new reading to Meas.dat in another,\n"
               "without a window: as tovu does with Run pressed, from the start, until SIGTERM or\n"
               "Ctrl+C. Its settings are kept in Tovu.bin in the current directory. Each status\n"
               "change is one line on standard error.\n"
               "\n"
               "  --once         one pass, then exit: status 0 if a reading was transferred, 1 if not\n"
               "  --history FILE append each transferred reading to FILE (CSV); a FILE that starts\n"
               "                 with - is given as --history=FILE or ./FILE\n" +
               std::string(kSharedHelp) +
               "\n"
               "The settings, in Tovu.bin in the current directory, as the window's Save PARM keeps\n"
               "them:\n"
               "  --settings     alone: print the four settings, one a line; with fields: test\n"
               "                 them as Save PARM does and save all four, or nothing when one\n"
               "                 is rejected; each field not given is kept as it is\n"
               "  --meas-txt DIR the folder that holds Meas.txt (an existing folder)\n"
               "  --meas-dat DIR the folder Meas.dat is written to (an existing folder)\n"
               "  --idle MS      the settle wait in milliseconds, above 0\n"
               "  --sampling N   the Sampling value, from 100 to 3000\n"
               "\n" +
               std::string(service_commands ? kServiceHelp : "") +
               "Exit status: 0 when stopped or after a transfer with --once; 1 when another Tovu\n"
               "runs in this directory or --once transferred nothing; 2 on a usage error or when\n"
               "the Meas.txt directory is not set. --settings: 0 when every field was saved (or\n"
               "shown), 1 when one was not.\n"
               "See the manual page tovu-headless(1).\n";
    return usage_text(which) +
           "Watches Meas.txt in one directory and writes each new reading to Meas.dat in another.\n"
           "Its settings are kept in Tovu.bin in the current directory.\n"
           "\n"
           "  --run          press Run as soon as the window is open\n"
           "  --history FILE append each transferred reading to FILE (CSV), and show the last\n"
           "                 readings in FILE in the trend strip at start-up; a FILE that\n"
           "                 starts with - is given as --history=FILE or ./FILE\n" +
           std::string(kSharedHelp) +
           "  QT-OPTION      one of Qt's own options, such as -platform NAME or -style NAME\n"
           "                 (or -platform=NAME, -style=NAME)\n"
           "\n"
           "See the manual page tovu(1).\n";
}

std::string version_text(Program which) { return std::string(program_name(which)) + " " + TOVU_VERSION + "\n"; }

}  // namespace tovu
