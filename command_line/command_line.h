// Tovu's command line: its own options, and Qt's, which are left for Qt to take. Parsing needs no
// Qt and never throws; a command line it cannot accept gives UsageError with one line saying why.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tovu {

enum class CommandAction { OpenWindow, ShowHelp, ShowVersion, UsageError };

struct CommandLine {
    CommandAction action = CommandAction::OpenWindow;
    bool run = false;             // --run: press Run as soon as the window is open
    bool platform_given = false;  // Qt's -platform names where the window goes
    std::string history;          // --history FILE: the history file; empty: none
    std::string error;            // UsageError: what is wrong, e.g. "unknown option --x"
};

// Reads the arguments that follow the program's name, from left to right: --help and --version
// end the reading; the first argument that is not accepted gives UsageError.
CommandLine parse_command_line(std::span<const std::string_view> args);
CommandLine parse_command_line(int argc, const char* const* argv);

// The two usage lines, printed after a usage error and at the top of the help.
std::string usage_text();
// What --help prints.
std::string help_text();
// What --version prints: "tovu " and the version, one line.
std::string version_text();

}  // namespace tovu
