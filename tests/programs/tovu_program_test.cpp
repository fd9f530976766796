// The built tovu: --help, --version and bad command lines answer on the terminal without a display
// and leave nothing behind; Qt's -platform and Tovu's --run reach the window, and Qt gets only
// its own options.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "command_line.h"
#include "meas_record.h"
#include "parm_record.h"
#include "run_program.h"
#include "temp_dir_test.h"

namespace {

using namespace std::chrono_literals;
using tovu::testing::ProgramRun;
using tovu::testing::run_program;
using tovu::testing::RunningProgram;

#ifdef TOVU_PATH
const std::string kTovu = TOVU_PATH;
#else
const std::string kTovu;
#endif

// No display of any kind: a tovu that tried to open its window would fail with the display hint.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

class TovuProgram : public tovu::testing::TempDirTest {
protected:
    void SetUp() override {
        if (kTovu.empty()) GTEST_SKIP() << "tovu is not built";
        TempDirTest::SetUp();
    }

    // Settings in Tovu.bin that watch meas/ and write Meas.dat here, and a reading in
    // meas/Meas.txt; gives the record that reading becomes.
    std::string write_settings_and_reading() {
        std::filesystem::create_directories(dir() / "meas");
        tovu::ParmRecord parm;
        parm.PathMeas.assign((dir() / "meas").string());
        parm.PathDat.assign(dir().string());
        parm.Idle = 1500;
        parm.Sampling = 120;
        const auto bytes = tovu::encode_parm(parm);
        write_file(tovu::kParmFileName, std::string(bytes.begin(), bytes.end()));
        write_file(dir() / "meas" / "Meas.txt", "2,1234567890,1.5,2.25\r\n");
        const auto expected = tovu::encode_meas({2, 1234567890, {1.5F, 2.25F, 0, 0}});
        return std::string(expected.begin(), expected.end());
    }
};

struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
};

TEST_F(TovuProgram, AnswersOnTheTerminalWithoutOpeningItsWindow) {
    const std::string usage = tovu::usage_text();
    const std::string help = tovu::help_text();
    const std::string version = tovu::version_text();
    const std::string history_needs_file =
        "--history needs a FILE (use --history=FILE or ./-x for a name that starts with -)\n";
    const Row rows[] = {
        {"help", {"--help"}, 0, help, ""},
        {"short help", {"-h"}, 0, help, ""},
        {"version", {"--version"}, 0, version, ""},
        {"version after a Qt option", {"-platform", "xcb", "--version"}, 0, version, ""},
        {"unknown option", {"--bogus"}, 2, "", "tovu: unknown option --bogus\n" + usage},
        {"unknown option after --run", {"--run", "-q"}, 2, "", "tovu: unknown option -q\n" + usage},
        {"plain argument", {"Meas.txt"}, 2, "", "tovu: unexpected argument Meas.txt\n" + usage},
        {"Qt option without its value", {"-style"}, 2, "", "tovu: -style needs a value\n" + usage},
        {"Qt platform with an empty value", {"-platform="}, 2, "", "tovu: -platform needs a value\n" + usage},
        // No file named -reverse or --run is made, and Qt never sees -reverse.
        {"history followed by Qt's option", {"--history", "-reverse"}, 2, "", "tovu: " + history_needs_file + usage},
        {"history followed by Tovu's option", {"--history", "--run"}, 2, "", "tovu: " + history_needs_file + usage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = run_program(kTovu, row.args, kNoDisplay);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_TRUE(std::filesystem::is_empty(dir())) << "files were left in the current directory";
    }
    EXPECT_TRUE(version.starts_with("tovu ")) << version;
    EXPECT_GT(version.size(), 6U) << "no version number";
}

// A window on Qt's offscreen platform, chosen with -platform alone: with --run the reading is
// transferred at once; without it nothing is.
TEST_F(TovuProgram, PlatformOptionAndRunReachTheWindow) {
    const std::string expected = write_settings_and_reading();
    const auto dat = dir() / "Meas.dat";

    {
        RunningProgram waiting(kTovu, {"-platform", "offscreen"}, kNoDisplay);
        waiting.wait_until([] { return false; }, 1500ms);
        EXPECT_TRUE(waiting.running()) << "tovu ended: " << waiting.err();
        EXPECT_FALSE(std::filesystem::exists(dat)) << "a reading was transferred before Run was pressed";
    }
    RunningProgram running(kTovu, {"-platform", "offscreen", "--run"}, kNoDisplay);
    const bool written =
        running.wait_until([&] { return std::filesystem::exists(dat) && std::filesystem::file_size(dat) == 22; }, 10s);
    ASSERT_TRUE(written) << "no Meas.dat; tovu said: " << running.err();
    EXPECT_EQ(read_file(dat), expected);
}

// Qt is handed its options in the form it reads, and none of Tovu's: -platform=offscreen (which
// Qt 6.4 alone would not read, and with no display would end on) opens the window offscreen, Qt
// reads -style=NAME (an unknown style is named in Qt's own warning), and --history=-h.csv is
// Tovu's file, not an option.
TEST_F(TovuProgram, QtGetsItsOptionsInTheFormItReads) {
    const std::string expected = write_settings_and_reading();
    const auto dat = dir() / "Meas.dat";
    const auto history = dir() / "-h.csv";
    RunningProgram running(kTovu, {"-platform=offscreen", "--history=-h.csv", "-style=nosuchstyle", "--run"},
                           kNoDisplay);
    const bool written = running.wait_until(
        [&] {
            return std::filesystem::exists(dat) && std::filesystem::file_size(dat) == 22 &&
                   std::filesystem::exists(history) && std::filesystem::file_size(history) > 0;
        },
        10s);
    ASSERT_TRUE(written) << "no Meas.dat or no history line; tovu said: " << running.err();
    EXPECT_EQ(read_file(dat), expected);
    EXPECT_NE(read_file(history).find("1234567890"), std::string::npos) << read_file(history);
    EXPECT_NE(running.err().find("invalid style override 'nosuchstyle'"), std::string::npos) << running.err();
    EXPECT_TRUE(running.running()) << "tovu ended: " << running.err();
}

}  // namespace
