// The built tovu: --help, --version and bad command lines answer on the terminal without a display
// and leave nothing behind; Qt's -platform and Tovu's --run reach the window.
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
    const Row rows[] = {
        {"help", {"--help"}, 0, help, ""},
        {"short help", {"-h"}, 0, help, ""},
        {"version", {"--version"}, 0, version, ""},
        {"version after a Qt option", {"-platform", "xcb", "--version"}, 0, version, ""},
        {"unknown option", {"--bogus"}, 2, "", "tovu: unknown option --bogus\n" + usage},
        {"unknown option after --run", {"--run", "-q"}, 2, "", "tovu: unknown option -q\n" + usage},
        {"plain argument", {"Meas.txt"}, 2, "", "tovu: unexpected argument Meas.txt\n" + usage},
        {"Qt option without its value", {"-style"}, 2, "", "tovu: -style needs a value\n" + usage},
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
    std::filesystem::create_directories(dir() / "meas");
    tovu::ParmRecord parm;
    parm.PathMeas.assign((dir() / "meas").string());
    parm.PathDat.assign(dir().string());
    parm.Idle = 1500;
    parm.Sampling = 120;
    const auto bytes = tovu::encode_parm(parm);
    write_file(tovu::kParmFileName, std::string(bytes.begin(), bytes.end()));
    write_file(dir() / "meas" / "Meas.txt", "2,1234567890,1.5,2.25\r\n");
    const auto dat = dir() / "Meas.dat";
    const auto expected = tovu::encode_meas({2, 1234567890, {1.5F, 2.25F, 0, 0}});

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
    EXPECT_EQ(read_file(dat), std::string(expected.begin(), expected.end()));
}

}  // namespace
