// Tovu's command line, read once: Tovu's own options, and Qt's, which are handed on to Qt in the
// form Qt takes and are all Qt ever sees. The same table serves tovu-headless, the program without a
// window, which takes the options that make sense there and refuses Qt's. Parsing needs no Qt and
// never throws; a command line it cannot accept gives UsageError with one line saying why.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

// The program whose command line is read: tovu (the window) or tovu-headless.
enum class Program { Window, Headless };

// OpenWindow for tovu and Watch for tovu-headless when neither help nor version was asked for.
enum class CommandAction { OpenWindow, Watch, ShowHelp, ShowVersion, UsageError };

// What tovu-headless does with the system's service manager, if anything.
enum class ServiceCommand { None, Add, Remove, RemoveAll, Run };

struct CommandLine {
    CommandAction action = CommandAction::OpenWindow;
    bool run = false;             // --run: press Run as soon as the window is open
    bool platform_given = false;  // Qt gets -platform NAME: it chooses where the window goes
    bool display_given = false;   // Qt gets -display NAME: the X display its xcb platform opens
    std::string history;          // --history FILE: the history file; empty: none
    // --stale-after DURATION: the stale alarm's limit; empty: not given (adaptive); zero: off.
    std::optional<std::chrono::seconds> stale_after;
    std::string metrics;  // --metrics FILE: the file kept for Prometheus; empty: none
    bool once = false;    // --once (tovu-headless): one pass, then exit
    // --settings (tovu-headless): show the settings, or save them with the fields given here typed
    // over the boxes: --meas-txt DIR, --meas-dat DIR, --idle MS, --sampling N, in the boxes' order.
    bool settings = false;
    std::array<std::optional<std::string>, 4> typed;
    // A station as a Windows service (tovu-headless): --add-service NAME --station DIR (with the
    // options the service runs with), --remove-service NAME, --remove-all-services, and
    // --service NAME --station DIR, which the service manager starts it with.
    ServiceCommand service = ServiceCommand::None;
    std::string service_name;  // NAME, the station's name
    std::string station;       // --station DIR: the station's folder
    // What the application object is built from: the program's name, then Qt's options with their
    // values, in the order given, each as Qt takes it ("-platform=x" becomes "-platform", "x").
    std::vector<std::string> qt_args;
    std::string error;  // UsageError: what is wrong, e.g. "unknown option --x"
};

// Reads the arguments that follow the program's name, from left to right: --help and --version
// end the reading; the first argument that is not accepted gives UsageError. `program` is the
// first of qt_args. For Program::Headless, Qt's options and --run are usage errors, and
// --settings takes no option but the four fields, which need it.
CommandLine parse_command_line(std::span<const std::string_view> args, std::string_view program = "tovu",
                               Program which = Program::Window);
// The same for main's arguments: argv[0] is the program's name.
CommandLine parse_command_line(int argc, const char* const* argv, Program which = Program::Window);

// A length of time as --stale-after takes it: a whole number followed by s, m, h or d ("90s",
// "15m", "2h"), from 1 s to 365 d; "off" is zero. Empty when the text is none of these.
std::optional<std::chrono::seconds> parse_duration(std::string_view text);

// A list of arguments in the form main receives them, for a constructor that takes `int&` and
// `char**` and keeps them (QApplication): it must outlive that object. The constructor may take
// arguments out of the list; the texts stay here.
class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<std::string> args);
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;  // one to each of args_, then a null
    int argc_ = 0;
};

// The program's name as it prints it: "tovu" or "tovu-headless".
std::string_view program_name(Program which);
// The usage lines, printed after a usage error and at the top of the help. tovu-headless's name
// the service commands where it drives the system's service manager itself (Windows), or with
// `service_commands`.
std::string usage_text(Program which = Program::Window);
std::string usage_text(Program which, bool service_commands);
// What --help prints; the same for the service commands.
std::string help_text(Program which = Program::Window);
std::string help_text(Program which, bool service_commands);
// What --version prints: the program's name and the version, one line.
std::string version_text(Program which = Program::Window);

}  // namespace tovu
