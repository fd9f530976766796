// tovu-dump as built: a record as text and as JSON, its errors (one line each, nothing on standard
// output), and --follow printing again when the record changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "meas_record.h"
#include "run_program.h"
#include "temp_dir_test.h"

namespace {

using namespace std::chrono_literals;
using tovu::testing::ProgramRun;
using tovu::testing::run_program;
using tovu::testing::RunningProgram;

#ifdef TOVU_DUMP_PATH
const std::string kDump = TOVU_DUMP_PATH;
#else
// With no path built in, the name stays empty, which SetUp takes as the sign to skip each test of
// this fixture.
const std::string kDump;
#endif

// Gives each test a temporary directory with a Meas.dat path in it, and turns a MeasRecord into
// the bytes the program is to read. The tests run the built program and judge it by its exit code
// and its two output streams.
class Dump : public tovu::testing::TempDirTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the base class sets nothing up and the test
        // body does not run.
        if (kDump.empty()) GTEST_SKIP() << "tovu-dump is not built";
        TempDirTest::SetUp();
    }
    std::string dat() const { return (dir() / "Meas.dat").string(); }
    // Replaces Meas.dat whole, as a rename, so that a follower never sees it half written.
    void replace_dat(const std::string& bytes) const {
        // The new bytes go to a name beside Meas.dat, so the rename stays within one directory and
        // replaces the old file in a single step.
        write_file(dat() + ".new", bytes);
        std::filesystem::rename(dat() + ".new", dat());
    }
    // Built from a pair of iterators, so the NUL bytes that most records hold stay in the string
    // and its size is the record's size.
    static std::string record(const tovu::MeasRecord& r) {
        const auto bytes = tovu::encode_meas(r);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(Dump, PrintsTheRecordAsTextOrJson) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        tovu::MeasRecord record;
        std::vector<std::string> options;
        std::string out;
    };
    // The expected bytes are little-endian: 2 of count, 4 of stamp, then four 4-byte floats, 22 in
    // all. In the first row, stamp 1234567890 is 0x499602D2 and gives d2 02 96 49; 12.5 is
    // 0x41480000 and gives 00 00 48 41. Time is the stamp's text from its 7th character, so -7
    // gives an empty one. Not-a-number becomes null in "m", while "bytes" still shows its bits.
    const Row rows[] = {
        {"text",
         {4, 1234567890, {12.5F, 0.75F, 101.25F, -2.5F}},
         {},
         "Count  4\n"
         "Stamp  1234567890\n"
         "Time   7890\n"
         "Meas1  12.5\n"
         "Meas2  0.75\n"
         "Meas3  101.25\n"
         "Meas4  -2.5\n"
         "Bytes  04 00 d2 02 96 49 00 00 48 41 00 00 40 3f 00 80 ca 42 00 00 20 c0\n"},
        {"text: a stamp of 8 characters gives the Time text from its 7th on",
         {1, 12345678, {1, 0, 0, 0}},
         {},
         "Count  1\n"
         "Stamp  12345678\n"
         "Time   78\n"
         "Meas1  1\n"
         "Meas2  0\n"
         "Meas3  0\n"
         "Meas4  0\n"
         "Bytes  01 00 4e 61 bc 00 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00\n"},
        {"json",
         {2, 1234567890, {1.5F, 2.25F, 0, 0}},
         {"--json"},
         "{\"count\":2,\"stamp\":1234567890,\"time\":\"7890\",\"m\":[1.5,2.25,0,0],"
         "\"bytes\":\"0200d20296490000c03f000010400000000000000000\"}\n"},
        {"json, negative and shortest forms",
         {-1, -7, {0.1F, -0.0F, 1e-40F, 3.4028235e38F}},
         {"--json"},
         "{\"count\":-1,\"stamp\":-7,\"time\":\"\",\"m\":[0.1,-0,1e-40,3.4028235e+38],"
         "\"bytes\":\"fffff9ffffffcdcccc3d00000080c2160100ffff7f7f\"}\n"},
        {"json without not-a-number",
         {1, 5, {nan, 0, 0, 0}},
         {"--json"},
         "{\"count\":1,\"stamp\":5,\"time\":\"\",\"m\":[null,0,0,0],\"bytes\":"
         "\"0100050000000000c07f000000000000000000000000\"}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Bytes after the 22nd are not part of the record.
        write_file(dat(), record(row.record) + "trailing bytes");
        // A copy, since the rows are const; the file name goes after the options.
        std::vector<std::string> args = row.options;
        args.push_back(dat());
        const ProgramRun run = run_program(kDump, args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(Dump, EachErrorIsOneLineAndNothingOnStandardOutput) {
    // The record is cut to 21 bytes, one below the 22 needed, to test the limit itself.
    write_file(dir() / "short.dat", record({1, 2, {3, 4, 5, 6}}).substr(0, 21));
    write_file(dir() / "empty.dat", "");
    const std::string missing = (dir() / "none.dat").string();
    const std::string folder = dir().string();
    const std::string short_file = (dir() / "short.dat").string();
    const std::string empty = (dir() / "empty.dat").string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    };
    // Exit code 1 stands for a file that cannot be read or is too short, 2 for a command line that
    // is wrong in itself. The last rows name existing files, so that the arguments alone cause the
    // error.
    const Row rows[] = {
        {"missing file", {missing}, 1, "tovu-dump: cannot read " + missing + ": No such file or directory\n"},
        {"missing file, followed",
         {"--follow", missing},
         1,
         "tovu-dump: cannot read " + missing + ": No such file or directory\n"},
        {"missing directory",
         {missing + "/Meas.dat"},
         1,
         "tovu-dump: cannot read " + missing + "/Meas.dat: No such file or directory\n"},
        {"a directory", {folder}, 1, "tovu-dump: cannot read " + folder + ": not a regular file\n"},
        {"one byte short",
         {short_file},
         1,
         "tovu-dump: " + short_file + " holds 21 bytes; a Meas.dat record needs 22\n"},
        {"empty file", {"--json", empty}, 1, "tovu-dump: " + empty + " holds 0 bytes; a Meas.dat record needs 22\n"},
        {"no file", {"--json"}, 2, "tovu-dump: no file given (see tovu-dump --help)\n"},
        {"two files", {short_file, empty}, 2, "tovu-dump: more than one file given (see tovu-dump --help)\n"},
        {"unknown option", {"--hex", short_file}, 2, "tovu-dump: unknown option --hex (see tovu-dump --help)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = run_program(kDump, row.args);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Dump, HelpGoesToStandardOutput) {
    const ProgramRun run = run_program(kDump, {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    // Only the usage line is fixed here; the help below it can change without breaking the test.
    EXPECT_TRUE(run.out.starts_with("usage: tovu-dump [--json] [--follow] FILE\n")) << run.out;
    EXPECT_EQ(run.err, "");
}

// --follow prints the record once, then again only when its bytes change; a file that turns short
// is reported once and following goes on.
TEST_F(Dump, FollowPrintsAgainWhenTheRecordChanges) {
    // A JSON record takes one line, so the count of newlines is the count of records printed
    // whole.
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // The file has to be there before the program starts: --follow on a missing file ends with
    // exit code 1.
    replace_dat(record({1, 100, {1.5F, 0, 0, 0}}));
    RunningProgram follow(kDump, {"--json", "--follow", dat()});
    ASSERT_TRUE(follow.wait_until([&] { return lines(follow.out()) == 1; }, 5s)) << follow.err();

    replace_dat(record({1, 100, {1.5F, 0, 0, 0}}));  // rewritten, unchanged
    // No output is expected here, so there is nothing to wait for. The pause gives the follower
    // time to meet the rewritten file before the next record replaces it.
    std::this_thread::sleep_for(700ms);
    replace_dat(record({2, 101, {2.5F, 3.5F, 0, 0}}));
    // With >= a surplus line does not stall the wait; it shows up in the comparison of the whole
    // output at the end.
    ASSERT_TRUE(follow.wait_until([&] { return lines(follow.out()) >= 2; }, 5s)) << follow.err();

    replace_dat("short");
    ASSERT_TRUE(follow.wait_until([&] { return !follow.err().empty(); }, 5s));
    // Time for a second report of the same short file to appear, which the exact comparison of
    // standard error would then catch.
    std::this_thread::sleep_for(700ms);
    replace_dat(record({3, 102, {0, 0, 0, 0}}));
    ASSERT_TRUE(follow.wait_until([&] { return lines(follow.out()) >= 3; }, 5s)) << follow.err();

    const ProgramRun run = follow.stop();
    // Three lines exactly: the unchanged rewrite and the short file added none. Stamps of three
    // characters leave "time" empty.
    EXPECT_EQ(run.out,
              "{\"count\":1,\"stamp\":100,\"time\":\"\",\"m\":[1.5,0,0,0],\"bytes\":"
              "\"0100640000000000c03f000000000000000000000000\"}\n"
              "{\"count\":2,\"stamp\":101,\"time\":\"\",\"m\":[2.5,3.5,0,0],\"bytes\":"
              "\"02006500000000002040000060400000000000000000\"}\n"
              "{\"count\":3,\"stamp\":102,\"time\":\"\",\"m\":[0,0,0,0],\"bytes\":"
              "\"03006600000000000000000000000000000000000000\"}\n");
    EXPECT_EQ(run.err, "tovu-dump: " + dat() + " holds 5 bytes; a Meas.dat record needs 22\n");
}

TEST_F(Dump, FollowInTextSeparatesRecordsWithABlankLine) {
    // Counts text records by their last line, the one that starts with "Bytes ".
    const auto blocks = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("Bytes "); at != std::string::npos; at = text.find("Bytes ", at + 1)) ++n;
        return n;
    };
    replace_dat(record({0, 1, {0, 0, 0, 0}}));
    RunningProgram follow(kDump, {"--follow", dat()});
    ASSERT_TRUE(follow.wait_until([&] { return blocks(follow.out()) == 1; }, 5s)) << follow.err();
    replace_dat(record({0, 2, {0, 0, 0, 0}}));
    // The label can arrive before the rest of its line. Once the second label is there, a newline
    // at the end means that its line is complete, so stopping cannot cut it.
    ASSERT_TRUE(follow.wait_until([&] { return blocks(follow.out()) == 2 && follow.out().ends_with("\n"); }, 5s));
    // An empty Time keeps the padding after its label, hence the spaces before the newline.
    const std::string zeros = "Time   \nMeas1  0\nMeas2  0\nMeas3  0\nMeas4  0\n";
    // The 19 bytes after the first three: the upper 3 of the stamp and 16 of the floats. The
    // stamp's lowest byte is the third of the record, after the two of count.
    const std::string rest = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    // The blank line stands between the records only; none follows the last.
    EXPECT_EQ(follow.stop().out, "Count  0\nStamp  1\n" + zeros + "Bytes  00 00 01" + rest + "\n" +
                                     "Count  0\nStamp  2\n" + zeros + "Bytes  00 00 02" + rest);
}

}  // namespace
