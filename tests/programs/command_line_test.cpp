// Tovu's command line: its own options, Qt's options passed over with their values, and the
// usage errors, one table row per kind of command line.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace {

using tovu::CommandAction;

// Expected where an argument does follow --history but starts with a dash: --run, -reverse and a
// lone - share this text. With nothing after --history, or an empty value as in --history=, the
// rows expect the shorter "--history needs a FILE", since the advice on dashes would not help
// there.
const char* const kHistoryNeedsFile =
    "--history needs a FILE (use --history=FILE or ./-x for a name that starts with -)";

// One command line and all that is read from it. `qt` is the list the application object is
// built from: the program's name, then Qt's options alone, in the form Qt takes.
struct Row {
    // Goes to SCOPED_TRACE, so a failed check tells which row it came from. The rows name their
    // fields with designated initializers, which C++ accepts only in the order of declaration and
    // only for an aggregate: moving a field here, or adding a constructor, stops the tables from
    // compiling.
    const char* name;
    // The arguments without the program's name, which the overload for main's argc and argv takes
    // off by itself. The views point at string literals, so they stay valid as long as the table
    // does.
    std::vector<std::string_view> args;
    CommandAction action;
    // The default fits a window command line that holds none of Qt's options. A usage error must
    // leave the list empty, name included, so those rows write .qt = {}; the tovu-headless rows
    // that are read without error write their own program name.
    std::vector<std::string> qt = {"tovu"};
    // Kept when --help ends the reading, as in --run -style Fusion --help, but false again after a
    // usage error: --run -style Fusion --fast expects false here, because what was read before the
    // error does not count.
    bool run = false;
    // True for each spelling that is accepted: one dash or two, the value apart or after an equals
    // sign. A -platform that lacks its value is a usage error and leaves this false.
    bool platform_given = false;
    // Tells of -display alone; -platform does not set it, nor does -display set platform_given.
    bool display_given = false;
    // Empty means that --history was not given. That is unambiguous because an empty FILE is
    // refused as a usage error, so it never arrives here as a value.
    const char* history = "";
    // The whole message, compared word for word; empty for a command line that is read without
    // error. Rewording a message in the parser means changing its rows here too.
    const char* error = "";
    // Three cases are kept apart: no value when the option is absent, zero seconds for "off", and
    // a positive limit such as 90 for "90s". Turning this into a plain number would make "not
    // given" and "switched off" look the same.
    std::optional<std::chrono::seconds> stale_after = {};
    const char* metrics = "";
    // Set by tovu-headless alone. The window program answers --once with a usage error, so its
    // table leaves this false.
    bool once = false;
    // From here on the fields belong to tovu-headless, and only its test compares them. Setting
    // one in a row of kRows would check nothing.
    bool settings = false;
    // One fixed place for each field, whatever the order on the command line: --meas-txt,
    // --meas-dat, --idle, --sampling. With --sampling -3 first and --meas-txt /srv/in last, the
    // result is still "/srv/in", "/srv/out", "-5", "-3". The numbers stay text here, and a field
    // that was not typed has no value, which differs from an empty one.
    std::array<std::optional<std::string>, 4> typed = {};
    // The service commands share the action Watch with a plain run, as --settings does, so action
    // alone does not tell what was asked for: this field and settings have to be looked at as
    // well.
    tovu::ServiceCommand service = tovu::ServiceCommand::None;
    // Empty unless a command names one service; --remove-all-services leaves it empty too.
    const char* service_name = "";
    // Accepted only along with --add-service or --service, and required by --add-service. Given
    // alone, --station is a usage error and this stays empty.
    const char* station = "";
};

// The command lines of the window program. A field that a row leaves out is still compared, with
// its default from Row, so a row also states what its arguments must not set. Rows do not depend
// on each other, since each is parsed afresh.
const Row kRows[] = {
    {.name = "no arguments", .args = {}, .action = CommandAction::OpenWindow},
    {.name = "help", .args = {"--help"}, .action = CommandAction::ShowHelp},
    {.name = "short help", .args = {"-h"}, .action = CommandAction::ShowHelp},
    {.name = "version", .args = {"--version"}, .action = CommandAction::ShowVersion},
    {.name = "run", .args = {"--run"}, .action = CommandAction::OpenWindow, .run = true},
    {.name = "run given twice", .args = {"--run", "--run"}, .action = CommandAction::OpenWindow, .run = true},
    {.name = "help after other options",
     .args = {"--run", "-style", "Fusion", "--help"},
     .action = CommandAction::ShowHelp,
     .qt = {"tovu", "-style", "Fusion"},
     .run = true},
    {.name = "help ends the reading", .args = {"--help", "--bogus"}, .action = CommandAction::ShowHelp},

    // Qt's options reach Qt, and only in the form Qt 6.4 takes: one dash, the value apart.
    {.name = "Qt platform",
     .args = {"-platform", "offscreen"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-platform", "offscreen"},
     .platform_given = true},
    {.name = "Qt platform with two dashes",
     .args = {"--platform", "offscreen", "--run"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-platform", "offscreen"},
     .run = true,
     .platform_given = true},
    {.name = "Qt platform with equals, which Qt itself would not read",
     .args = {"-platform=offscreen"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-platform", "offscreen"},
     .platform_given = true},
    {.name = "Qt platform with two dashes and equals",
     .args = {"--platform=offscreen"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-platform", "offscreen"},
     .platform_given = true},
    {.name = "Qt platform with plugin options",
     .args = {"-platform", "xcb:nograb"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-platform", "xcb:nograb"},
     .platform_given = true},
    {.name = "Qt style and style sheet",
     .args = {"-style", "Fusion", "-stylesheet=look.qss"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-style", "Fusion", "-stylesheet", "look.qss"}},
    {.name = "Qt style with equals",
     .args = {"-style=Fusion"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-style", "Fusion"}},
    {.name = "Qt X11 options",
     .args = {"-display", ":1", "-name", "meas", "-visual", "0x21", "-nograb"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-display", ":1", "-name", "meas", "-visual", "0x21", "-nograb"},
     .display_given = true},
    {.name = "X11's window options become the ones Qt reads on every platform",
     .args = {"-geometry", "300x200", "--title=Meas", "-icon", "m.png"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-qwindowgeometry", "300x200", "-qwindowtitle", "Meas", "-qwindowicon", "m.png"}},
    {.name = "Qt switches",
     .args = {"-reverse", "--widgetcount"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-reverse", "-widgetcount"}},
    {.name = "Qt's value taken as it stands",
     .args = {"-qwindowtitle", "--version"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-qwindowtitle", "--version"}},
    {.name = "Tovu's options left out, Qt's kept in their order",
     .args = {"-reverse", "--run", "--history", "h.csv", "-style=Fusion", "-platform", "offscreen"},
     .action = CommandAction::OpenWindow,
     .qt = {"tovu", "-reverse", "-style", "Fusion", "-platform", "offscreen"},
     .run = true,
     .platform_given = true,
     .history = "h.csv"},

    {.name = "unknown long option",
     .args = {"--bogus"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option --bogus"},
    {.name = "unknown short option",
     .args = {"-x"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option -x"},
    {.name = "own option with a value",
     .args = {"--run=yes"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option --run=yes"},
    {.name = "single dash for version",
     .args = {"-version"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option -version"},
    {.name = "single dash for an own option",
     .args = {"-history", "h.csv"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option -history"},
    {.name = "an X11 option Qt 6 does not read",
     .args = {"-sync"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option -sync"},
    {.name = "unknown after good ones",
     .args = {"--run", "-style", "Fusion", "--fast"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option --fast"},
    {.name = "error before version",
     .args = {"--fast", "--version"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unknown option --fast"},
    {.name = "plain argument",
     .args = {"Meas.txt"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unexpected argument Meas.txt"},
    {.name = "lone dash",
     .args = {"-"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "unexpected argument -"},
    {.name = "Qt option without its value",
     .args = {"-platform"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "-platform needs a value"},
    {.name = "Qt option with an empty value after equals",
     .args = {"-platform="},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "-platform needs a value"},
    {.name = "Qt option with an empty value apart",
     .args = {"--platform", ""},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "-platform needs a value"},
    {.name = "Qt switch with a value",
     .args = {"-reverse=1"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "-reverse takes no value"},

    // --history's FILE: the next argument unless it looks like an option, or after "=".
    {.name = "history file",
     .args = {"--history", "h.csv", "--run"},
     .action = CommandAction::OpenWindow,
     .run = true,
     .history = "h.csv"},
    {.name = "history file with equals",
     .args = {"--history=/data/h.csv"},
     .action = CommandAction::OpenWindow,
     .history = "/data/h.csv"},
    {.name = "history file named like an option, with equals",
     .args = {"--history=-reverse"},
     .action = CommandAction::OpenWindow,
     .history = "-reverse"},
    {.name = "history file named like an option, as a path",
     .args = {"--history", "./-reverse"},
     .action = CommandAction::OpenWindow,
     .history = "./-reverse"},
    {.name = "history given twice: the last counts",
     .args = {"--history", "a.csv", "--history=b.csv"},
     .action = CommandAction::OpenWindow,
     .history = "b.csv"},
    {.name = "history followed by Tovu's option",
     .args = {"--history", "--run"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = kHistoryNeedsFile},
    {.name = "history followed by Qt's option",
     .args = {"--history", "-reverse"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = kHistoryNeedsFile},
    {.name = "history followed by a lone dash",
     .args = {"--history", "-"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = kHistoryNeedsFile},
    {.name = "history without a file",
     .args = {"--history"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "--history needs a FILE"},
    {.name = "history with an empty file",
     .args = {"--history="},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "--history needs a FILE"},

    // The stale limit and the metrics file, which tovu-headless takes too.
    {.name = "stale limit",
     .args = {"--stale-after", "90s"},
     .action = CommandAction::OpenWindow,
     .stale_after = std::chrono::seconds{90}},
    {.name = "stale limit off, with equals",
     .args = {"--stale-after=off", "--run"},
     .action = CommandAction::OpenWindow,
     .run = true,
     .stale_after = std::chrono::seconds{0}},
    {.name = "stale limit that is no duration",
     .args = {"--stale-after", "soon"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "--stale-after takes a DURATION such as 90s, 15m, 2h or off, not \"soon\""},
    {.name = "stale limit without its duration",
     .args = {"--stale-after"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "--stale-after needs a DURATION"},
    {.name = "metrics file",
     .args = {"--metrics", "/var/lib/tovu.prom"},
     .action = CommandAction::OpenWindow,
     .metrics = "/var/lib/tovu.prom"},
    {.name = "metrics file that starts with a dash",
     .args = {"--metrics=-m.prom"},
     .action = CommandAction::OpenWindow,
     .metrics = "-m.prom"},
    {.name = "once is tovu-headless's",
     .args = {"--once"},
     .action = CommandAction::UsageError,
     .qt = {},
     .error = "--once is not an option of tovu"},
};

// Runs the table through the parser with its default name and program, which are those of the
// window program. The checks are EXPECT and not ASSERT, so one wrong field hides neither the other
// fields nor the rows after it. A new field in Row is checked only once it gets a line here.
TEST(CommandLine, ReadsEachKindOfCommandLine) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const tovu::CommandLine command = tovu::parse_command_line(row.args);
        EXPECT_EQ(command.action, row.action);
        // The whole list is compared, so order, dashes and the split of name and value all count.
        // For --title=Meas the parser must give two entries, "-qwindowtitle" and "Meas"; for --run
        // it must give none.
        EXPECT_EQ(command.qt_args, row.qt);
        EXPECT_EQ(command.run, row.run);
        EXPECT_EQ(command.platform_given, row.platform_given);
        EXPECT_EQ(command.display_given, row.display_given);
        EXPECT_EQ(command.history, row.history);
        // An option of Qt's is named in its one-dash form even if typed otherwise: --platform with
        // an empty value gives "-platform needs a value". An unknown option is quoted as typed,
        // value included, as in "unknown option --run=yes".
        EXPECT_EQ(command.error, row.error);
        // An optional without a value equals only another one without a value, so a limit of zero
        // does not pass for an option that was not given.
        EXPECT_EQ(command.stale_after, row.stale_after);
        EXPECT_EQ(command.metrics, row.metrics);
        EXPECT_EQ(command.once, row.once);
    }
}

// tovu-headless: the options that make sense without a window; Qt's options and --run refused.
TEST(CommandLine, HeadlessTakesItsOwnOptionsAndNoneOfQts) {
    // Several rules meet in these rows. --sampling -3 before --settings is accepted while --idle 5
    // alone is refused, so that can be decided only after the whole line is read. A number field
    // takes -5 from the next argument but not --sampling; a DIR that starts with a dash needs the
    // equals sign or ./ in front. After a usage error the fields compared below are back at their
    // defaults, even if good options came first.
    const Row rows[] = {
        {.name = "no arguments: watch", .args = {}, .action = CommandAction::Watch, .qt = {"tovu-headless"}},
        {.name = "everything",
         .args = {"--once", "--history", "h.csv", "--stale-after", "15m", "--metrics=t.prom"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .history = "h.csv",
         .stale_after = std::chrono::seconds{900},
         .metrics = "t.prom",
         .once = true},
        {.name = "help", .args = {"--help"}, .action = CommandAction::ShowHelp, .qt = {"tovu-headless"}},
        {.name = "version", .args = {"--version"}, .action = CommandAction::ShowVersion, .qt = {"tovu-headless"}},
        {.name = "Qt's option",
         .args = {"-platform", "offscreen"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "-platform is one of Qt's options for the window: tovu-headless has no window"},
        {.name = "Qt's option with two dashes",
         .args = {"--reverse"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "-reverse is one of Qt's options for the window: tovu-headless has no window"},
        {.name = "run",
         .args = {"--run"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--run is not an option of tovu-headless"},
        {.name = "unknown",
         .args = {"--bogus"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "unknown option --bogus"},
        {.name = "settings alone: show them",
         .args = {"--settings"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .settings = true},
        {.name = "settings with the four fields, in any order, negative numbers as the next argument",
         .args = {"--sampling", "-3", "--settings", "--idle", "-5", "--meas-dat=/srv/out", "--meas-txt", "/srv/in"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .settings = true,
         .typed = {"/srv/in", "/srv/out", "-5", "-3"}},
        {.name = "a field of the settings without --settings",
         .args = {"--idle", "5"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--idle is a field of --settings: give it after --settings"},
        {.name = "settings with an option of the watcher",
         .args = {"--settings", "--idle", "5", "--once"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--settings takes no other option than --meas-txt, --meas-dat, --idle and --sampling, not --once"},
        {.name = "a folder that looks like an option",
         .args = {"--settings", "--meas-txt", "--idle"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--meas-txt needs a DIR (use --meas-txt=DIR or ./-x for a name that starts with -)"},
        {.name = "a number field followed by an option",
         .args = {"--settings", "--idle", "--sampling"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--idle needs a MS (use --idle=MS for one that starts with -)"},

        // A station as a Windows service: one service command at a time, with the options it takes.
        {.name = "add a service with the options it runs with",
         .args = {"--add-service", "s1", "--station", "D:\\Lab\\S1", "--metrics", "t.prom", "--stale-after", "15m"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .stale_after = std::chrono::seconds{900},
         .metrics = "t.prom",
         .service = tovu::ServiceCommand::Add,
         .service_name = "s1",
         .station = "D:\\Lab\\S1"},
        {.name = "the service manager's start",
         .args = {"--service", "s1", "--station=D:\\S1", "--history", "h.csv"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .history = "h.csv",
         .service = tovu::ServiceCommand::Run,
         .service_name = "s1",
         .station = "D:\\S1"},
        {.name = "remove a service",
         .args = {"--remove-service", "s1"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .service = tovu::ServiceCommand::Remove,
         .service_name = "s1"},
        {.name = "remove them all",
         .args = {"--remove-all-services"},
         .action = CommandAction::Watch,
         .qt = {"tovu-headless"},
         .service = tovu::ServiceCommand::RemoveAll},
        {.name = "add without the station's folder",
         .args = {"--add-service", "s1"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--add-service needs --station DIR, the station's folder"},
        {.name = "the station's folder without a service",
         .args = {"--station", "D:\\S1"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--station goes with --add-service: --station DIR names the station's folder"},
        {.name = "two service commands",
         .args = {"--remove-service", "s1", "--add-service", "s2", "--station", "D:\\S2"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--remove-service and --add-service go alone: give one of them at a time"},
        {.name = "remove with an option of the run",
         .args = {"--remove-service", "s1", "--metrics", "t.prom"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--remove-service takes no --metrics"},
        {.name = "add with --once",
         .args = {"--add-service", "s1", "--station", "D:\\S1", "--once"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--add-service takes no --once, only --station, --history, --stale-after and --metrics"},
        {.name = "add without a name",
         .args = {"--add-service", "--station", "D:\\S1"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--add-service needs a NAME (use --add-service=NAME for one that starts with -)"},
        {.name = "settings with a service command",
         .args = {"--settings", "--add-service", "s1"},
         .action = CommandAction::UsageError,
         .qt = {},
         .error = "--settings takes no other option than --meas-txt, --meas-dat, --idle and --sampling, not "
                  "--add-service"},
    };
    // The same loop as for the window program, with the fields of the settings and the services in
    // place of run, platform_given and display_given.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The third argument chooses the set of options: --once is read here and refused for the
        // window, and with --run it is the other way round. The name must come back as the only
        // entry of qt_args, since none of Qt's options are let through.
        const tovu::CommandLine command = tovu::parse_command_line(row.args, "tovu-headless", tovu::Program::Headless);
        EXPECT_EQ(command.settings, row.settings);
        // Compares the four places one by one, including those that must hold no value. --settings
        // alone therefore expects four empty optionals, which is how showing the settings differs
        // from changing them.
        EXPECT_EQ(command.typed, row.typed);
        EXPECT_EQ(command.action, row.action);
        EXPECT_EQ(command.qt_args, row.qt);
        EXPECT_EQ(command.history, row.history);
        EXPECT_EQ(command.error, row.error);
        EXPECT_EQ(command.stale_after, row.stale_after);
        EXPECT_EQ(command.metrics, row.metrics);
        EXPECT_EQ(command.once, row.once);
        // Tells apart rows with the same action: --add-service s1 gives Add, --service s1 gives
        // Run, --remove-service s1 gives Remove. After two service commands on one line it must be
        // None, not the first or the last of them.
        EXPECT_EQ(command.service, row.service);
        EXPECT_EQ(command.service_name, row.service_name);
        EXPECT_EQ(command.station, row.station);
    }
}

// Checks the parser of durations by itself, at its edges. A duration is a whole number followed
// directly by a lowercase s, m, h or d, or the word off: 15m is 15 * 60 = 900 seconds. The range
// runs from 1s to 365d, which is 365 * 86400 = 31536000 seconds; 0s and 366d fall just outside it.
TEST(CommandLine, DurationsOfTheStaleLimit) {
    using std::chrono::seconds;
    const struct {
        const char* text;
        // No value means that the text is refused. Zero stands for "off" alone: "0s" is refused,
        // so a limit of zero cannot come about through a number.
        std::optional<seconds> expected;
    } rows[] = {
        {"90s", seconds{90}},   {"15m", seconds{900}},          {"2h", seconds{7200}}, {"1d", seconds{86400}},
        {"off", seconds{0}},    {"365d", seconds{31536000}},    {"1s", seconds{1}},    {"0s", std::nullopt},
        {"366d", std::nullopt}, {"90", std::nullopt},           {"s", std::nullopt},   {"1.5h", std::nullopt},
        {"-5m", std::nullopt},  {"5 m", std::nullopt},          {"5M", std::nullopt},  {"OFF", std::nullopt},
        {"", std::nullopt},     {"99999999999s", std::nullopt},
    };
    // The struct has no name, so the loop has to use auto.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // What is refused here becomes a usage error on the command line, as the row with
        // --stale-after soon shows.
        EXPECT_EQ(tovu::parse_duration(row.text), row.expected);
    }
}

// The overload that takes main's argc and argv: the first entry is the program's name, is never
// read as an option, and goes unchanged to the front of Qt's list.
TEST(CommandLine, SkipsTheProgramNameAndHandsItToQt) {
    // Ends with a null as main's array does. The count of 3 passed below leaves the null out.
    const char* argv[] = {"/opt/bin/tovu", "--run", "-reverse", nullptr};
    const tovu::CommandLine command = tovu::parse_command_line(3, argv);
    EXPECT_EQ(command.action, CommandAction::OpenWindow);
    EXPECT_TRUE(command.run);
    // The name keeps its full path and --run is gone. The extra parentheses are needed because the
    // preprocessor would otherwise take the comma inside the braces as the start of another macro
    // argument.
    EXPECT_EQ(command.qt_args, (std::vector<std::string>{"/opt/bin/tovu", "-reverse"}));
    const char* alone[] = {"--version", nullptr};  // argv[0] is the name, whatever it says
    // Read as an option, --version would give ShowVersion; with a count of 1 there are no
    // arguments after the name, so the window opens.
    EXPECT_EQ(tovu::parse_command_line(1, alone).action, CommandAction::OpenWindow);
    // The count decides, not the array: argv still starts with /opt/bin/tovu, but with a count of
    // 0 it must not be looked at, and the default name takes its place. Qt's list is thus never
    // without a name here.
    EXPECT_EQ(tovu::parse_command_line(0, argv).qt_args, std::vector<std::string>{"tovu"});  // no name at all
}

// What QApplication is given: main's form of the list, ended by a null.
TEST(CommandLine, ArgumentVectorIsTheListInMainsForm) {
    // Turns the list of strings that the parser gives as qt_args into the count and pointers that
    // QApplication expects. QApplication keeps using both after its constructor, so in a program
    // such an object has to outlive the application object.
    tovu::ArgumentVector args({"tovu", "-platform", "offscreen"});
    // ASSERT and not EXPECT: with a wrong count the reads of argv below could go past the end, so
    // the test has to stop here.
    ASSERT_EQ(args.argc(), 3);
    char** argv = args.argv();
    EXPECT_STREQ(argv[0], "tovu");
    EXPECT_STREQ(argv[1], "-platform");
    EXPECT_STREQ(argv[2], "offscreen");
    // The null comes on top of the count: three arguments, four pointers.
    EXPECT_EQ(argv[3], nullptr);
}

// Holds the help texts to the options that the parser takes. An option added to the parser has to
// be added to these lists by hand, since nothing here derives them from it.
TEST(CommandLine, HelpStartsWithTheUsageAndNamesEveryOption) {
    const std::string help = tovu::help_text();
    // The help must begin with the very text that usage_text gives, so the two cannot drift apart.
    EXPECT_TRUE(help.starts_with(tovu::usage_text()));
    for (const char* option : {"--run", "--history", "--history=FILE", "--stale-after", "--metrics", "--help", "-h",
                               "--version", "-platform"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Position 0 means that the text starts this way. The space after the name matters: "usage:
    // tovu-headless" would not match.
    EXPECT_EQ(tovu::usage_text().find("usage: tovu "), 0U);
    const std::string headless = tovu::help_text(tovu::Program::Headless);
    EXPECT_TRUE(headless.starts_with(tovu::usage_text(tovu::Program::Headless)));
    for (const char* option : {"--once", "--history", "--stale-after", "--metrics", "--help", "--version", "--settings",
                               "--meas-txt DIR", "--meas-dat DIR", "--idle MS", "--sampling N"}) {
        EXPECT_NE(headless.find(option), std::string::npos) << option;
    }
    // The search is for a piece of text, so the help of tovu-headless may not hold these even
    // inside a longer word; --platform would fail the check for -platform.
    for (const char* option : {"--run", "QT-OPTION", "-platform"}) {
        EXPECT_EQ(headless.find(option), std::string::npos) << option;
    }
    // The version text must start with the name of the program it is asked about, followed by a
    // space.
    EXPECT_EQ(tovu::version_text(tovu::Program::Headless).find("tovu-headless "), 0U);
    // The service commands where tovu-headless drives the service manager itself (Windows), and only there.
    for (const bool services : {false, true}) {
        // The flag is passed outright, so both forms of the help are checked on whatever platform
        // the test runs.
        SCOPED_TRACE(services ? "with the service commands" : "without them");
        const std::string help = tovu::help_text(tovu::Program::Headless, services);
        // usage_text gets the same flag as help_text, because the usage at the head of the help
        // has to be the one for the same set of commands.
        EXPECT_TRUE(help.starts_with(tovu::usage_text(tovu::Program::Headless, services)));
        for (const char* option : {"--add-service NAME", "--station DIR", "--remove-service NAME",
                                   "--remove-all-services", "--service NAME", "NT SERVICE\\tovu-NAME"})
            EXPECT_EQ(help.find(option) != std::string::npos, services) << option;
    }
}

}  // namespace
