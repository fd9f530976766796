// tovu-producer as built: its argument errors, a missing directory, readings that the transfer
// pass accepts, and the modification times it gives with --mtime-step.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir_test.h"
#include "transfer.h"

namespace {

using tovu::testing::ProgramRun;
using tovu::testing::RecordingDisplay;
using tovu::testing::run_program;

#ifdef TOVU_PRODUCER_PATH
const std::string kProducer = TOVU_PRODUCER_PATH;
#else
// An empty path stands for a program that was not built; SetUp tests for it, so without the macro
// the tests of this fixture are skipped, not failed.
const std::string kProducer;
#endif

// Readings go to a subfolder, "meas", so a test can put other files in dir() itself and still
// check that the producer left its own folder empty.
class Producer : public tovu::testing::TempDirTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so neither the base's SetUp nor the create_directory
        // below runs. GoogleTest then leaves out the test body but still calls TearDown.
        if (kProducer.empty()) GTEST_SKIP() << "tovu-producer is not built";
        TempDirTest::SetUp();
        std::filesystem::create_directory(dir() / "meas");
    }
    std::string meas_dir() const { return (dir() / "meas").string(); }
};

// Empty parts between separators are kept, but a separator at the very end adds none: "a\nb\n"
// gives two parts, "3,,5" gives three, and an empty line gives no parts. Counting the lines of the
// program's output relies on this.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

TEST_F(Producer, RefusesBadArgumentsWithOneLineAndWritesNothing) {
    struct Row {
        const char* name;
        std::vector<std::string> args;  // "DIR" stands for the directory
        std::string message;
    };
    const Row rows[] = {
        {"no directory", {}, "no directory given"},
        {"two directories", {"DIR", "DIR"}, "more than one directory given"},
        {"values above four", {"DIR", "--values", "5"}, "--values needs a whole number from 1 to 4, not \"5\""},
        {"values not whole", {"DIR", "--values", "2.5"}, "--values needs a whole number from 1 to 4, not \"2.5\""},
        {"negative period", {"DIR", "--every", "-1"}, "--every needs a number of seconds from 0 to 86400, not \"-1\""},
        {"period not a number",
         {"DIR", "--every", "1s"},
         "--every needs a number of seconds from 0 to 86400, not \"1s\""},
        {"count without value", {"DIR", "--count"}, "--count needs a value"},
        {"zero mtime step",
         {"DIR", "--mtime-step", "0"},
         "--mtime-step needs a number of seconds from 1 to 86400, not \"0\""},
        {"unknown option", {"DIR", "--fast"}, "unknown option --fast"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // Only an argument that is exactly "DIR" is replaced, in a copy because the rows are
        // const; the row with two directories gets the same path twice.
        for (auto& arg : args)
            if (arg == "DIR") arg = meas_dir();
        const ProgramRun run = run_program(kProducer, args);
        EXPECT_EQ(run.exit_code, 2);
        // The whole of standard error is compared, so a second line or an added usage text fails
        // the row as much as a wrong message does.
        EXPECT_EQ(run.err, "tovu-producer: " + row.message + " (see tovu-producer --help)\n");
        EXPECT_EQ(run.out, "");
        // Hidden files count too, so a leftover temporary file would show. Passing here also means
        // that the next row starts with an empty folder.
        EXPECT_TRUE(std::filesystem::is_empty(meas_dir()));
    }
}

TEST_F(Producer, MissingDirectoryIsOneLineAndExitOne) {
    write_file(dir() / "plain", "not a directory");
    // A path that does not exist and a path that names a regular file must give the same message.
    // The arguments themselves are well formed, hence status 1 and not the 2 of a bad argument.
    for (const std::string& target : {(dir() / "none").string(), (dir() / "plain").string()}) {
        SCOPED_TRACE(target);
        const ProgramRun run = run_program(kProducer, {target, "--once"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "tovu-producer: no directory " + target + "\n");
        EXPECT_EQ(run.out, "");
    }
    // The producer must neither create the folder it was given nor touch a file that stands in its
    // place.
    EXPECT_FALSE(std::filesystem::exists(dir() / "none"));
    EXPECT_EQ(read_file(dir() / "plain"), "not a directory");
}

TEST_F(Producer, HelpGoesToStandardOutput) {
    const ProgramRun run = run_program(kProducer, {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with("usage: tovu-producer DIR")) << run.out;
    EXPECT_NE(run.out.find("--mtime-step SECONDS"), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run_program(kProducer, {"-h"}).out, run.out);
}

// One reading of three values, read back by the transfer pass itself.
TEST_F(Producer, WritesAReadingThatThePassAccepts) {
    const ProgramRun run = run_program(kProducer, {meas_dir(), "--once", "--values", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = read_file(dir() / "meas" / "Meas.txt");
    // This has to stop the test: the size() - 2 below would wrap round on a text shorter than two
    // characters.
    ASSERT_TRUE(text.ends_with("\r\n")) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    EXPECT_EQ(run.out, "Meas.txt: " + text.substr(0, text.size() - 2) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir() / "meas" / ".Meas.txt.tmp"));
    const auto fields = split(text.substr(0, text.size() - 2), ',');
    // A count, a stamp and then the values: with --values 3 that makes 2 + 3 = 5 fields.
    ASSERT_EQ(fields.size(), 5U) << text;
    EXPECT_EQ(fields[0], "3");

    RecordingDisplay display;
    const auto result = tovu::transfer_meas(meas_dir(), dir().string(), display);
    ASSERT_TRUE(result.ok()) << result.status;
    EXPECT_EQ(result.record.Count, 3);
    EXPECT_EQ(std::to_string(result.record.Stamp), fields[1]);
    for (std::size_t i = 0; i < 3; ++i) {
        // Exact equality is meant: the text read straight to a float must give the very value in
        // the record, so no tolerance is needed.
        EXPECT_EQ(result.record.M[i], std::strtof(fields[i + 2].c_str(), nullptr)) << fields[i + 2];
        EXPECT_FALSE(display.values[i].empty());
    }
    // The reading has three values, so the fourth place must stay at zero and its display text
    // empty.
    EXPECT_EQ(result.record.M[3], 0.0F);
    EXPECT_TRUE(display.values[3].empty());
}

TEST_F(Producer, SuccessiveReadingsMoveOn) {
    const ProgramRun run = run_program(kProducer, {meas_dir(), "--count", "3", "--every", "0"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::vector<std::string>> readings;
    for (const auto& line : split(run.out, '\n')) {
        ASSERT_TRUE(line.starts_with("Meas.txt: ")) << line;
        // "Meas.txt: " is 10 characters long, and the check above makes sure that they are there.
        readings.push_back(split(line.substr(10), ','));
        ASSERT_EQ(readings.back().size(), 6U) << "four values by default: " << line;
    }
    ASSERT_EQ(readings.size(), 3U) << run.out;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        // Compared as numbers, since as text "10" would sort before "9". With --every 0 the stamps
        // must still differ from one reading to the next.
        EXPECT_GT(std::stoll(readings[i][1]), std::stoll(readings[i - 1][1])) << "stamps increase";
        EXPECT_NE(readings[i][2], readings[i - 1][2]) << "values change";
    }
    // The file holds the last reading, not the first. The comma after the stamp keeps a stamp such
    // as 12 from matching one that begins with it, such as 123.
    EXPECT_TRUE(
        read_file(dir() / "meas" / "Meas.txt").starts_with(readings.back()[0] + "," + readings.back()[1] + ","));
}

// --mtime-step puts each Meas.txt's time that far after the one before, starting from now; the
// last file written shows the sum.
TEST_F(Producer, MtimeStepSpacesTheModificationTimes) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        // How far ahead of now the last file's time lies: the step times one less than the number
        // of readings. Three readings at 60 give 0, 60 and 120; two at 90.5 give 0 and 90.5.
        double seconds_ahead;
    };
    const Row rows[] = {
        {"without a step", {"--count", "2", "--every", "0"}, 0},
        {"one reading", {"--once", "--mtime-step", "60"}, 0},
        {"three readings a minute apart", {"--count", "3", "--every", "0", "--mtime-step", "60"}, 120},
        {"a fractional step", {"--count", "2", "--every", "0", "--mtime-step", "90.5"}, 90.5},
    };
    using Clock = std::filesystem::file_time_type::clock;
    // The rows share one folder, so from the second row on a Meas.txt is already there, dated up
    // to 120 seconds ahead. A sum that started from that old time and not from now would break the
    // upper bound.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {meas_dir()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The producer takes its "now" somewhere between these two readings of the clock, so the
        // expected time is a range: before + ahead to after + ahead.
        const auto before = Clock::now();
        const ProgramRun run = run_program(kProducer, args);
        const auto after = Clock::now();
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // A duration in double does not convert to the file clock's whole ticks by itself; the
        // cast keeps the half second of 90.5.
        const auto ahead =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(row.seconds_ahead));
        const auto mtime = std::filesystem::last_write_time(dir() / "meas" / "Meas.txt");
        // File systems may keep coarser times than the clock gives.
        EXPECT_GE(mtime, before + ahead - std::chrono::milliseconds(10));
        // The allowance for coarser times is on the early side only.
        EXPECT_LE(mtime, after + ahead);
    }
}

}  // namespace
