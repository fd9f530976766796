// Tovu's command line: its own options, Qt's options passed over with their values, and the
// usage errors, one table row per kind of command line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace {

using tovu::CommandAction;

struct Row {
    const char* name;
    std::vector<std::string_view> args;
    CommandAction action;
    bool run = false;
    bool platform_given = false;
    const char* error = "";
    const char* history = "";
};

const Row kRows[] = {
    {"no arguments", {}, CommandAction::OpenWindow},
    {"help", {"--help"}, CommandAction::ShowHelp},
    {"short help", {"-h"}, CommandAction::ShowHelp},
    {"version", {"--version"}, CommandAction::ShowVersion},
    {"run", {"--run"}, CommandAction::OpenWindow, true},
    {"run given twice", {"--run", "--run"}, CommandAction::OpenWindow, true},
    {"help after other options", {"--run", "-style", "Fusion", "--help"}, CommandAction::ShowHelp, true},
    {"help ends the reading", {"--help", "--bogus"}, CommandAction::ShowHelp},
    {"Qt platform", {"-platform", "offscreen"}, CommandAction::OpenWindow, false, true},
    {"Qt platform with two dashes", {"--platform", "offscreen", "--run"}, CommandAction::OpenWindow, true, true},
    {"Qt platform with plugin options", {"-platform", "xcb:nograb"}, CommandAction::OpenWindow, false, true},
    {"Qt style and style sheet", {"-style", "Fusion", "-stylesheet=look.qss"}, CommandAction::OpenWindow},
    {"Qt style with equals", {"-style=Fusion"}, CommandAction::OpenWindow},
    {"Qt X11 options", {"-display", ":1", "-geometry", "300x200", "-name", "meas", "-sync"}, CommandAction::OpenWindow},
    {"Qt switches", {"-reverse", "-widgetcount"}, CommandAction::OpenWindow},
    {"value taken as it stands", {"-qwindowtitle", "--version"}, CommandAction::OpenWindow},
    {"unknown long option", {"--bogus"}, CommandAction::UsageError, false, false, "unknown option --bogus"},
    {"unknown short option", {"-x"}, CommandAction::UsageError, false, false, "unknown option -x"},
    {"own option with a value", {"--run=yes"}, CommandAction::UsageError, false, false, "unknown option --run=yes"},
    {"single dash for version", {"-version"}, CommandAction::UsageError, false, false, "unknown option -version"},
    {"unknown after good ones",
     {"--run", "-style", "Fusion", "--fast"},
     CommandAction::UsageError,
     false,
     false,
     "unknown option --fast"},
    {"error before version", {"--fast", "--version"}, CommandAction::UsageError, false, false, "unknown option --fast"},
    {"plain argument", {"Meas.txt"}, CommandAction::UsageError, false, false, "unexpected argument Meas.txt"},
    {"lone dash", {"-"}, CommandAction::UsageError, false, false, "unexpected argument -"},
    {"Qt option without its value", {"-platform"}, CommandAction::UsageError, false, false, "-platform needs a value"},
    {"Qt switch with a value", {"-reverse=1"}, CommandAction::UsageError, false, false, "-reverse takes no value"},
    {"history file", {"--history", "h.csv", "--run"}, CommandAction::OpenWindow, true, false, "", "h.csv"},
    {"history file with equals", {"--history=/data/h.csv"}, CommandAction::OpenWindow, false, false, "", "/data/h.csv"},
    {"history file that looks like an option",
     {"--history", "--run"},
     CommandAction::OpenWindow,
     false,
     false,
     "",
     "--run"},
    {"history without a file", {"--history"}, CommandAction::UsageError, false, false, "--history needs a FILE"},
    {"history with an empty file", {"--history="}, CommandAction::UsageError, false, false, "--history needs a FILE"},
};

TEST(CommandLine, ReadsEachKindOfCommandLine) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const tovu::CommandLine command = tovu::parse_command_line(row.args);
        EXPECT_EQ(command.action, row.action);
        EXPECT_EQ(command.run, row.run);
        EXPECT_EQ(command.platform_given, row.platform_given);
        EXPECT_EQ(command.error, row.error);
        EXPECT_EQ(command.history, row.history);
    }
}

TEST(CommandLine, SkipsTheProgramName) {
    const char* argv[] = {"tovu", "--run", nullptr};
    const tovu::CommandLine command = tovu::parse_command_line(2, argv);
    EXPECT_EQ(command.action, CommandAction::OpenWindow);
    EXPECT_TRUE(command.run);
    const char* alone[] = {"--version", nullptr};  // argv[0] is the name, whatever it says
    EXPECT_EQ(tovu::parse_command_line(1, alone).action, CommandAction::OpenWindow);
}

TEST(CommandLine, HelpStartsWithTheUsageAndNamesEveryOption) {
    const std::string help = tovu::help_text();
    EXPECT_TRUE(help.starts_with(tovu::usage_text()));
    for (const char* option : {"--run", "--history", "--help", "-h", "--version", "-platform"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(tovu::usage_text().find("usage: tovu "), 0U);
}

}  // namespace
