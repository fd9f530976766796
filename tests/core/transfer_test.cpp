/*
 * Runs transfer_meas on hand-written Meas.txt inputs and compares what a pass leaves behind: the
 * texts sent to the display, the 22-byte record in Meas.dat and the returned TransferResult. The
 * fixture tests use real files in a temporary directory, with in/ as source and out/ as target;
 * the last tests put FakeFiles in place of the file system, so that two readings of one file can
 * differ. Together the cases pin the order of a pass: fetch the needed fields and check the count,
 * set the date and then the value texts, and write the record last. An early failure therefore
 * leaves no texts, and a late one leaves texts without a new record.
 */
#include "transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fake_files.h"
#include "platform.h"
#include "temp_dir_test.h"

#include "windows_api.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "fifo_writer.h"
#endif

namespace tovu {
namespace {

using testing::bytes_of;
using testing::native;
using testing::path_text;
using testing::RecordingDisplay;
using testing::TempDirTest;

// The record is a 16-bit count, a 32-bit stamp and four 32-bit floats, little endian and without
// padding: 2 + 4 + 16 = 22 bytes. A plain memory copy of a struct with these members would usually
// have two padding bytes after the count, which this byte-for-byte comparison would catch.
TEST(MeasRecordLayout, MatchesHandMadeBytesAndRoundTrips) {
    // The two fractions, a zero and a negative number give each float slot its own bytes, so
    // swapped slots show. The expected string needs its explicit length of 22 because it contains
    // NULs; without it the string would end after the first byte.
    const MeasRecord r{2, 1234567890, {1.5f, 2.25f, 0.0f, -2.0f}};
    // 2 | 0x499602D2 | 1.5 = 0x3FC00000 | 2.25 = 0x40100000 | 0 | -2 = 0xC0000000
    const std::string expected(
        "\x02\x00"
        "\xD2\x02\x96\x49"
        "\x00\x00\xC0\x3F"
        "\x00\x00\x10\x40"
        "\x00\x00\x00\x00"
        "\x00\x00\x00\xC0",
        22);
    EXPECT_EQ(bytes_of(r), expected);
    // Encoding and decoding could share the same mistake and still agree here, which is why the
    // bytes are compared with the hand-made ones first.
    EXPECT_EQ(decode_meas(encode_meas(r)), r);
    // Negative numbers are stored in two's complement: -1 in 16 bits is FF FF, and -2 in 32 bits
    // is FE FF FF FF. The first six bytes hold just these two fields.
    EXPECT_EQ(bytes_of(MeasRecord{-1, -2, {}}).substr(0, 6), std::string("\xFF\xFF\xFE\xFF\xFF\xFF", 6));
}

// Fixture for passes over real files. Each test gets its own in/ and out/ directories, and run()
// does the usual write-then-transfer step; tests that need other directories call transfer_meas
// themselves.
class TransferPass : public TempDirTest {
protected:
    void SetUp() override {
        // The base class goes first: the relative names below and the paths built from dir() have
        // to mean the same temporary directory.
        TempDirTest::SetUp();
        std::filesystem::create_directory("in");
        std::filesystem::create_directory("out");
        meas_dir = path_text(dir() / "in");
    }
    // Writes meas_txt as the whole of in/Meas.txt and runs one pass. The existing out/Meas.dat is
    // left alone, so a test can prepare it beforehand.
    TransferResult run(const std::string& meas_txt, std::string_view separator = ".") {
        write_file("in/Meas.txt", meas_txt);
        // The target directory is passed with two spaces in front and one behind, while the tests
        // expect messages and files at the path without them. Each call of run() thus also checks
        // that the blanks around a directory are dropped.
        return transfer_meas(meas_dir, "  " + path_text(dir() / "out") + " ", display, separator);
    }
    std::string meas_dir;
    // Collects the display calls as texts such as "date=7890" or "m0=001.500", in the order they
    // arrive. It keeps them across passes, so a loop has to clear it before each row.
    RecordingDisplay display;
};

TEST_F(TransferPass, ReadingsBecomeTextsAndTheRecord) {
    const struct {
        const char* name;
        // A line end separates fields just as a comma does, whether it is LF, CR or CR LF, and CR
        // LF counts as one: "1\r1234567890\r\n7\r\n" reads as three fields. Spaces before a field
        // are dropped, and fields after the last one the count asks for are ignored.
        std::string meas_txt;
        // Up to four characters of the stamp's text, starting at the seventh: 1234567890 gives
        // 7890, 1234567 gives 7 and 123456 gives nothing. An unquoted number is first put in plain
        // decimal form, so 0012345678 becomes 12345678 and gives 78, while the quoted form keeps
        // its zeros and gives 5678. The text is taken before rounding: 1234567891.5 gives 7891
        // although the record stores 1234567892.
        std::string date;
        // Values are shown with at least three digits before the separator and exactly three after
        // it, with a minus sign on top of that: -2.5 becomes -002.500, 123.4567 becomes 123.457
        // and 1500 stays 1500.000. Slots past the count get an empty text, which clears what an
        // earlier reading left on the display.
        std::array<std::string, 4> values;
        // The stamp is rounded to a 32-bit integer, halves to the even neighbour: 1234567890.5
        // goes down to 1234567890 and 1234567891.5 up to 1234567892. An empty stamp is stored as
        // 0. With a count of 0 the pass stops after field 1, so the stamp is 0 even when the file
        // has one. Value slots past the count are 0 as well.
        MeasRecord record;
        // Affects the displayed texts alone. The file is read with "." as its decimal point even
        // when the display uses a comma, so 1.5 is shown as 001,500 and stored as 1.5.
        std::string separator = ".";
    } rows[] = {
        {"two values",
         "2,1234567890,1.5,2.25\r\n",
         "7890",
         {"001.500", "002.250", "", ""},
         {2, 1234567890, {1.5f, 2.25f, 0, 0}}},
        {"four values, a fifth ignored",
         "4,1234567890,1,2,3,4,99",
         "7890",
         {"001.000", "002.000", "003.000", "004.000"},
         {4, 1234567890, {1, 2, 3, 4}}},
        {"count 0 reads nothing more", "0,1234567890,5", "", {"", "", "", ""}, {0, 0, {}}},
        {"stamp of six characters", "1,123456,5", "", {"005.000", "", "", ""}, {1, 123456, {5, 0, 0, 0}}},
        {"stamp of seven characters", "1,1234567,5", "7", {"005.000", "", "", ""}, {1, 1234567, {5, 0, 0, 0}}},
        {"stamp of nine characters", "1,123456789,5", "789", {"005.000", "", "", ""}, {1, 123456789, {5, 0, 0, 0}}},
        {"fields spread over lines",
         "1\n1234567890,7\n",
         "7890",
         {"007.000", "", "", ""},
         {1, 1234567890, {7, 0, 0, 0}}},
        {"CR and CR LF line ends",
         "1\r1234567890\r\n7\r\n",
         "7890",
         {"007.000", "", "", ""},
         {1, 1234567890, {7, 0, 0, 0}}},
        {"spaces before fields",
         "3, 1234567890 ,  12.5 , 123.4567,-2.5",
         "7890",
         {"012.500", "123.457", "-002.500", ""},
         {3, 1234567890, {12.5f, 123.4567f, -2.5f, 0}}},
        {"leading zeros of a numeric stamp dropped",
         "1,0012345678,1",
         "78",
         {"001.000", "", "", ""},
         {1, 12345678, {1, 0, 0, 0}}},
        {"quoted stamp used as it stands",
         "1,\"0012345678\",1",
         "5678",
         {"001.000", "", "", ""},
         {1, 12345678, {1, 0, 0, 0}}},
        {"fractional stamp rounds half to even",
         "1,1234567890.5,1",
         "7890",
         {"001.000", "", "", ""},
         {1, 1234567890, {1, 0, 0, 0}}},
        {"odd fractional stamp rounds up",
         "1,1234567891.5,1",
         "7891",
         {"001.000", "", "", ""},
         {1, 1234567892, {1, 0, 0, 0}}},
        {"empty stamp gives 0", "1,,1", "", {"001.000", "", "", ""}, {1, 0, {1, 0, 0, 0}}},
        {"exponent value and large value",
         "2,1234567890,1.5E3,1234.5",
         "7890",
         {"1500.000", "1234.500", "", ""},
         {2, 1234567890, {1500, 1234.5f, 0, 0}}},
        {"locale decimal separator",
         "1,1234567890,1.5",
         "7890",
         {"001,500", "", "", ""},
         {1, 1234567890, {1.5f, 0, 0, 0}},
         ","},
        {"count written 2.0 is 2",
         "2.0,1234567890,1,2",
         "7890",
         {"001.000", "002.000", "", ""},
         {2, 1234567890, {1, 2, 0, 0}}},
        // Stamp 0x1A0D0A0D, and 10 = 0x0A: bytes a text-mode write would change.
        {"line-end and end-of-file bytes in the record",
         "2,437062157,-0.5,10",
         "157",
         {"-000.500", "010.000", "", ""},
         {2, 437062157, {-0.5f, 10, 0, 0}}},
        {"stamp 10", "1,10,26", "", {"026.000", "", "", ""}, {1, 10, {26, 0, 0, 0}}},
        // A stamp that rounds into 32 bits is taken however long its decimal form: 0.000...01.
        {"stamp 1e-4190 rounds to 0", "1,1e-4190,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 1e-4199 rounds to 0", "1,1e-4199,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 1e-5000 rounds to 0", "1,1e-5000,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp -1e-999999 rounds to 0", "1,-1e-999999,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 12345678.5e-4000 rounds to 0",
         "1,12345678.5e-4000,5",
         "0000",
         {"005.000", "", "", ""},
         {1, 0, {5, 0, 0, 0}}},
        {"stamp 2147483647.4999 written with an exponent",
         "1,21474836474999e-4,5",
         "3647",
         {"005.000", "", "", ""},
         {1, 2147483647, {5, 0, 0, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        // Without this, a pass that wrote nothing could go unnoticed when two neighbouring rows
        // expect the same record. It also makes each pass create the file anew.
        std::filesystem::remove("out/Meas.dat");
        const auto result = run(row.meas_txt, row.separator);
        ASSERT_TRUE(result.ok()) << result.status;
        EXPECT_EQ(result.status.text, "Reading transferred to " + path_text(dir() / "out" / "Meas.dat"));
        // Five calls are expected whatever the count: the date first, then all four value slots in
        // order. Comparing the whole list also catches a repeated or additional call.
        const std::vector<std::string> expected_calls{"date=" + row.date, "m0=" + row.values[0], "m1=" + row.values[1],
                                                      "m2=" + row.values[2], "m3=" + row.values[3]};
        EXPECT_EQ(display.calls, expected_calls);
        // The file and the returned record are compared separately, because a correct result
        // object does not prove that the same bytes reached the disk.
        EXPECT_EQ(read_file("out/Meas.dat"), bytes_of(row.record));
        EXPECT_EQ(result.record, row.record);
    }
}

TEST_F(TransferPass, RewritesOnlyTheFirst22BytesInPlace) {
    ASSERT_TRUE(run("1,1234567890,1").ok());
    // The second pass finds the 22 bytes of the first. A size that is still 22 rules out
    // appending.
    ASSERT_TRUE(run("1,1234567890,1").ok());
    EXPECT_EQ(std::filesystem::file_size("out/Meas.dat"), kMeasRecordSize);

    const std::string tail(100, 'T');
    // The file starts as 122 bytes: 22 to be replaced and 100 that belong to whatever follows the
    // record. Truncating on open would lose the T bytes, and a short write would leave some x
    // bytes.
    write_file("out/Meas.dat", std::string(22, 'x') + tail);
    ASSERT_TRUE(run("2,1234567890,1.5,2.25").ok());
    const auto bytes = read_file("out/Meas.dat");
    EXPECT_EQ(bytes, bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}) + tail);
}

// Bad input must leave Meas.dat as it was, whichever step fails. The texts already sent are not
// taken back, so each row lists exactly those calls that come before its failure.
TEST_F(TransferPass, FailuresWriteNothingAndKeepTheTextsAlreadySet) {
    // A complete old record plus a tail, so that truncation, a partial overwrite and a full
    // overwrite each change the comparison.
    const std::string previous = bytes_of({3, 42, {1, 2, 3, 0}}) + "tail";
    const struct {
        const char* name;
        std::string meas_txt;
        TransferError error;
        // All fields the count asks for are fetched before the first text is set, so a missing or
        // overlong field leaves the list empty. After that each text is set before its field is
        // converted: stamp "abcdefghij" still shows ghij, and a value "x" still shows m1=x. A
        // value of 1e39 is shown in full before it fails to fit a float.
        std::vector<std::string> calls;
        // Fields are numbered from 1 with the count first, so value n is field n + 2 and value 2
        // is field 4. Quoted input is kept to one readable line: a NUL appears as \0, line ends as
        // \r and \n, and a field of 30 characters is cut to 24 followed by "...". The limits are
        // judged after rounding: 2147483647.5 rounds to 2147483648 and is refused, while
        // 2147483647.4999 in the table of good input fits.
        std::string reason;  // the whole message up to the path, which follows it
    } rows[] = {
        {"empty file", "", TransferError::EndedEarly, {}, "Meas.txt ends before the count, field 1 of "},
        {"ends before a value",
         "2,1234567890,1.5\r\n",
         TransferError::EndedEarly,
         {},
         "Meas.txt ends before value 2, field 4 of "},
        {"ends before the stamp", "1", TransferError::EndedEarly, {}, "Meas.txt ends before the stamp, field 2 of "},
        {"quote left open",
         "1,\"123",
         TransferError::EndedEarly,
         {},
         "Meas.txt ends inside the quotes of the stamp, field 2 of "},
        {"count not a number",
         "abc,1,2",
         TransferError::CountNotNumber,
         {},
         "The count is not a number: \"abc\", field 1 of "},
        {"count beyond 16 bits",
         "40000,1",
         TransferError::CountOutOfRange,
         {},
         "The count does not fit in 16 bits: \"40000\", field 1 of "},
        {"count above four",
         "5,1234567890,1,2,3,4,5",
         TransferError::CountOutOfRange,
         {},
         "The count is outside 0 to 4: 5, field 1 of "},
        {"negative count",
         "-1,1234567890,1",
         TransferError::CountOutOfRange,
         {},
         "The count is outside 0 to 4: -1, field 1 of "},
        {"stamp not a number",
         "1,abcdefghij,5",
         TransferError::StampNotNumber,
         {"date=ghij"},
         "The stamp is not a number: \"abcdefghij\", field 2 of "},
        {"quoted stamp with a comma",
         "1,\"12,345,678\",5",
         TransferError::StampNotNumber,
         {"date=,678"},
         "The stamp is not a number: \"12,345,678\", field 2 of "},
        {"stamp beyond 32 bits",
         "1,99999999999,5",
         TransferError::StampOutOfRange,
         {"date=9999"},
         "The stamp does not fit in 32 bits: \"99999999999\", field 2 of "},
        {"value not a number",
         "2,1234567890,1.5,x",
         TransferError::ValueNotNumber,
         {"date=7890", "m0=001.500", "m1=x"},
         "Value 2 is not a number: \"x\", field 4 of "},
        {"stamp far beyond 32 bits",
         "1,1e5000,5",
         TransferError::StampOutOfRange,
         {"date=0000"},
         "The stamp does not fit in 32 bits: \"1e5000\", field 2 of "},
        {"stamp just beyond 32 bits",
         "1,2147483647.5,5",
         TransferError::StampOutOfRange,
         {"date=3647"},
         "The stamp does not fit in 32 bits: \"2147483647.5\", field 2 of "},
        {"a NUL inside a value is shown, not cut",
         std::string("1,1234567890,1\0x", 16),
         TransferError::ValueNotNumber,
         {"date=7890", std::string("m0=1\0x", 6)},
         "Value 1 is not a number: \"1\\0x\", field 3 of "},
        {"line ends inside a quoted stamp stay on one line",
         "1,\"12\r\n34\",5",
         TransferError::StampNotNumber,
         {"date="},
         "The stamp is not a number: \"12\\r\\n34\", field 2 of "},
        {"value beyond single precision",
         "1,1234567890,1e39",
         TransferError::ValueOutOfRange,
         {"date=7890", "m0=1" + std::string(39, '0') + ".000"},
         "Value 1 does not fit in single precision: \"1e39\", field 3 of "},
        {"field longer than 4096 bytes",
         "1,1234567890," + std::string(5000, '1'),
         TransferError::FieldTooLong,
         {},
         "Value 1 is longer than 4096 bytes, field 3 of "},
        {"a long field is quoted short",
         "1,1234567890," + std::string(30, 'x'),
         TransferError::ValueNotNumber,
         {"date=7890", "m0=" + std::string(30, 'x')},
         "Value 1 is not a number: \"" + std::string(24, 'x') + "...\", field 3 of "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        // Written anew for each row, so that damage done in one row is not reported again by the
        // rows after it.
        write_file("out/Meas.dat", previous);
        const auto result = run(row.meas_txt);
        EXPECT_EQ(result.error, row.error);
        // The message is kept in parts: the reason, the path of the file and what follows the
        // path. Checking them one by one keeps the temporary directory's name out of the table.
        EXPECT_EQ(result.status.lead(), row.reason);
        EXPECT_EQ(result.status.path(), path_text(dir() / "in" / "Meas.txt"));
        EXPECT_EQ(result.status.tail(), "");
        EXPECT_EQ(display.calls, row.calls);
        EXPECT_EQ(read_file("out/Meas.dat"), previous);
    }
}

// Covers sources that cannot be read as an ordinary file. Each must give an error before any text
// is set, and must not wait: a pass that blocked on a pipe or read an endless device would hang
// here instead of failing an expectation.
TEST_F(TransferPass, MissingOrUnusableFilesFailAtOnce) {
    const std::string previous = bytes_of({1, 1, {1, 0, 0, 0}});
    write_file("out/Meas.dat", previous);
    std::filesystem::create_directory("dir_is");
    std::filesystem::create_directory("dir_is/Meas.txt");
#ifdef _WIN32
    // A pipe never blocks a pass: a named pipe "Meas.txt", waiting for a client, in a pipe "directory".
    const std::wstring pipe_dir = L"\\\\.\\pipe\\tovu-" + std::to_wstring(GetCurrentProcessId());
    // The process id in the name keeps test programs running side by side apart. One instance is
    // allowed and the server never disconnects it, so once a client has opened the pipe, a second
    // open finds it busy.
    const HANDLE pipe = CreateNamedPipeW((pipe_dir + L"\\Meas.txt").c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string pipe_is = path_text(std::filesystem::path(pipe_dir));
#else
    std::filesystem::create_directory("fifo_is");
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does so here.
    ASSERT_EQ(mkfifo("fifo_is/Meas.txt", 0600), 0);
    std::filesystem::create_directory("dev_is");
    // /dev/zero can be opened and read without end, so neither a failed open nor an end of file
    // would stop a pass that accepted it. The link also shows that the target's kind counts, not
    // the link's.
    std::filesystem::create_symlink("/dev/zero", "dev_is/Meas.txt");
#endif
    const std::string out = path_text(dir() / "out");
    const struct {
        const char* name;
        std::string meas_dir;
        TransferError error;
    } rows[] = {
        {"missing Meas.txt", path_text(dir() / "nowhere"), TransferError::MeasTxtMissing},
        {"never-set directory", std::string(256, '\0'), TransferError::MeasTxtMissing},
        {"a directory named Meas.txt", path_text(dir() / "dir_is"), TransferError::MeasTxtUnreadable},
#ifdef _WIN32
        {"a named pipe Meas.txt never blocks", pipe_is, TransferError::MeasTxtUnreadable},
        {"a second client of the busy pipe fails at once", pipe_is, TransferError::MeasTxtUnreadable},
#else
        {"a FIFO named Meas.txt never blocks", path_text(dir() / "fifo_is"), TransferError::MeasTxtUnreadable},
        {"a character device named Meas.txt", path_text(dir() / "dev_is"), TransferError::MeasTxtUnreadable},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        // Calls the pass directly, since run() would write a Meas.txt into in/ and read from
        // there. The separator and file access are left at their defaults.
        const auto result = transfer_meas(row.meas_dir, out, display);
        EXPECT_EQ(result.error, row.error) << result.status;
        EXPECT_TRUE(display.calls.empty());
        EXPECT_EQ(read_file("out/Meas.dat"), previous);
    }
#ifdef _WIN32
    // The pipe has to exist until the loop is over, because both Windows rows use it.
    CloseHandle(pipe);
    // Windows words its error texts in the system's language, so the expected reason is looked up
    // by code rather than spelled out.
    const std::string missing_reason = platform::error_text(ERROR_FILE_NOT_FOUND);
    const std::string directory_reason = platform::error_text(ERROR_ACCESS_DENIED);
#else
    const std::string missing_reason = "No such file or directory";
    const std::string directory_reason = "not a regular file";
#endif
    // A directory of NULs, of spaces or of no characters at all counts as not set. The message
    // then asks for the setting instead of reporting a path made of blanks as missing.
    for (const std::string& blank : {std::string(256, '\0'), std::string(), std::string(10, ' ')}) {
        EXPECT_EQ(transfer_meas(blank, out, display).status, StatusText::of(kDirectoryNotSet));
    }
    // A missing folder (a share not mounted) is told apart from a missing Meas.txt in a folder that is there.
    EXPECT_EQ(transfer_meas(path_text(dir() / "nowhere"), out, display).status,
              StatusText::of(kMeasFolderMissing, path_text(dir() / "nowhere")));
    // The folder exists and is empty, so the message names the file itself and gives the system's
    // reason.
    std::filesystem::create_directory("empty_is");
    EXPECT_EQ(
        transfer_meas(path_text(dir() / "empty_is"), out, display).status,
        StatusText::of("Meas.txt not found (" + missing_reason + "): ", path_text(dir() / "empty_is" / "Meas.txt")));
    EXPECT_EQ(
        transfer_meas(path_text(dir() / "dir_is"), out, display).status,
        StatusText::of("Cannot read Meas.txt (" + directory_reason + "): ", path_text(dir() / "dir_is" / "Meas.txt")));
}

// A producer that writes Meas.txt through a FIFO waits at it for a reader. The pass looks at what
// Meas.txt is before it opens it: a FIFO, or a link to one, is never opened, so its writer keeps
// waiting and keeps its data for the reader it waits for.
TEST_F(TransferPass, AFifoAtMeasTxtIsNotOpenedAndItsWriterKeepsWaiting) {
#ifdef _WIN32
    // Skipping reports the test as not run on Windows, where passing silently would suggest it had
    // checked something.
    GTEST_SKIP() << "Windows file systems hold no FIFO";
#else
    const std::string previous = bytes_of({1, 1, {1, 0, 0, 0}});
    write_file("out/Meas.dat", previous);
    const std::string line = "2,1234567890,1.5,2.25\r\n";
    const struct {
        const char* name;
        const char* fifo;  // where the FIFO is made, in the test directory
        bool linked;       // in/Meas.txt is a link to it
    } rows[] = {
        {"a FIFO named Meas.txt", "in/Meas.txt", false},
        {"a link to a FIFO", "the-fifo", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The FIFO or link of the previous row has to go first: neither mkfifo nor a new link can
        // take a name that is in use. Removing "the-fifo" when it does not exist is no error.
        std::filesystem::remove_all("in");
        std::filesystem::remove("the-fifo");
        std::filesystem::create_directory("in");
        testing::FifoWriter writer(dir() / row.fifo, line);
        ASSERT_TRUE(writer.ok()) << writer.why_not();
        // The target is built from dir() because a relative link target is looked up from the
        // directory that holds the link: a bare "the-fifo" would mean in/the-fifo.
        if (row.linked) std::filesystem::create_symlink(dir() / row.fifo, "in/Meas.txt");

        const auto result = transfer_meas(path_text(dir() / "in"), path_text(dir() / "out"), display);
        EXPECT_EQ(result.status,
                  StatusText::of("Cannot read Meas.txt (not a regular file): ", path_text(dir() / "in" / "Meas.txt")));
        // Has to be checked before release_and_read(), which itself lets the writer go.
        EXPECT_FALSE(writer.released()) << "the pass opened the FIFO";
        EXPECT_EQ(read_file("out/Meas.dat"), previous);
        // Getting the complete line back shows that the pass took none of the writer's bytes.
        EXPECT_EQ(writer.release_and_read(), line);
    }
#endif
}

TEST_F(TransferPass, PathsLongerThan260CharactersWork) {
    std::filesystem::path deep = dir();
    // Each step adds a separator and 32 characters, 297 in all, so the path is longer than 280
    // characters however short the temporary directory is.
    for (int i = 0; i < 9; ++i) deep /= "a-directory-name-of-thirty-chars";
    const std::string deep_text = path_text(deep);
    // Guards the premise: with a shorter path the test would pass without reaching the classic
    // 260-character limit of Windows paths.
    ASSERT_GT(deep_text.size(), 280u);
#ifdef _WIN32
    // The test's own file calls take the \\?\ prefix, which every Windows accepts; the pass is
    // given the plain path.
    const std::filesystem::path reach(L"\\\\?\\" + deep.wstring());
#else
    const std::filesystem::path reach = deep;
#endif
    std::filesystem::create_directories(reach);
    ASSERT_TRUE(testing::write_file(reach / "Meas.txt", "1,1234567890,2.5"));
    const auto result = transfer_meas(deep_text, deep_text, display);
    ASSERT_TRUE(result.ok()) << result.status;
    EXPECT_EQ(read_file(reach / "Meas.dat"), bytes_of({1, 1234567890, {2.5f, 0, 0, 0}}));
}

// The target directory is not examined before the reading, so its absence shows up at the last
// step. By then the display already has the whole new reading, and the error tells that the file
// does not.
TEST_F(TransferPass, MissingMeasDatDirectoryFailsAfterTheTexts) {
    write_file("in/Meas.txt", "1,1234567890,2.5");
    const auto result = transfer_meas(meas_dir, path_text(dir() / "no-such-dir"), display);
    EXPECT_EQ(result.error, TransferError::MeasDatNotWritten);
#ifdef _WIN32
    // Windows has separate codes for a missing file and a missing directory on the way to it; here
    // the directory is what is missing.
    const std::string reason = platform::error_text(ERROR_PATH_NOT_FOUND);
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ(result.status, StatusText::of("Cannot write Meas.dat (" + reason + "): ",
                                            path_text(dir() / "no-such-dir" / "Meas.dat")));
    EXPECT_EQ(display.calls, (std::vector<std::string>{"date=7890", "m0=002.500", "m1=", "m2=", "m3="}));
    // The pass must not create the target directory: a mistyped path should stay an error rather
    // than collect records in a new place.
    EXPECT_FALSE(std::filesystem::exists("no-such-dir"));
}

// Through the Files seam: Meas.txt rewritten between the pass's two readings. (A Meas.dat whose
// writing fails at each step: faults_test.cpp.)
TEST(TransferPassFiles, ACountThatGrewBetweenTheTwoReadingsFails) {
    testing::FakeFiles files;
    // One entry for each reading, in order. The first reading finds a count of 1 and the second a
    // count of 3, so the second would need two values that the first never covered.
    files.contents = {"1,1234567890,5\n", "3,1234567890,5,6,7\n"};
    RecordingDisplay display;
    const auto result = transfer_meas("/in", "/out", display, ".", files);
    EXPECT_EQ(result.error, TransferError::MeasTxtChanged);
    EXPECT_EQ(result.status, StatusText::of("Meas.txt changed while it was read (the count went from 1 to 3): ",
                                            join_path("/in", "Meas.txt")));
    // Both openings are of the same file, and no third attempt follows once the change is noticed.
    EXPECT_EQ(files.opened, (std::vector<std::string>{"read " + join_path("/in", "Meas.txt"),
                                                      "read " + join_path("/in", "Meas.txt")}));
    EXPECT_TRUE(files.written.empty());
    EXPECT_TRUE(display.calls.empty());
}

TEST(TransferPassFiles, ACountThatShrankFollowsTheSecondReading) {
    // The first count decides how many fields are read; the record follows the second.
    testing::FakeFiles files;
    // The first reading asks for three values and the second for one. The result keeps 5 and
    // leaves the slots of 6 and 7 at 0, as for any record with a count of 1.
    files.contents = {"3,1234567890,5,6,7\n", "1,1234567890,5,6,7\n"};
    RecordingDisplay display;
    const auto result = transfer_meas("/in", "/out", display, ".", files);
    ASSERT_TRUE(result.ok()) << result.status;
    EXPECT_EQ(result.record, (MeasRecord{1, 1234567890, {5, 0, 0, 0}}));
    EXPECT_EQ(files.written, std::vector<std::string>{bytes_of(result.record)});
}

// What Windows programs write: a UTF-8 mark, UTF-16 with its mark; anything else that cannot be
// decoded fails, saying what was found, and writes nothing.
TEST(TransferPassFiles, ReadsTheEncodingsWindowsProgramsWriteAndNamesTheRest) {
    // Widens ASCII text to UTF-16 by adding a zero byte to each character: '2' becomes 32 00 in
    // little endian and 00 32 in big endian. The byte-order mark goes in front, and a row that
    // wants none cuts off the first two bytes.
    const auto utf16 = [](std::string_view ascii, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    const std::string line = "2,1234567890,1.5,2.25\r\n";
    const MeasRecord record{2, 1234567890, {1.5F, 2.25F, 0, 0}};
    const std::string in_path = join_path("/in", "Meas.txt");
    // The end shared by all decoding messages. What was found comes before it and the path after
    // it.
    const std::string reads = "; Tovu reads UTF-8, and UTF-16 with its byte-order mark): ";
    const struct {
        const char* name;
        std::string file;
        // Positions in the messages count bytes from 1. In "2,1234567890,1.5,2.2" there are 20
        // bytes before the 0xb5, so it is byte 21; in unmarked UTF-16 the zero half of the first
        // '2' is byte 2. The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the
        // longer one has to be recognised first.
        std::string message;  // empty: transferred
    } rows[] = {
        {"UTF-8", line, ""},
        {"UTF-8 with a byte-order mark (Notepad, .NET)", "\xEF\xBB\xBF" + line, ""},
        {"UTF-16 little endian (PowerShell's >)", utf16(line, true), ""},
        {"UTF-16 big endian", utf16(line, false), ""},
        {"a byte that is not UTF-8 in a value", "2,1234567890,1.5,2.2\xB5\r\n",
         "Meas.txt cannot be read as text (byte 21 is 0xb5, which is not UTF-8" + reads + in_path},
        {"UTF-16 without its mark", utf16(line, true).substr(2),
         "Meas.txt cannot be read as text (it looks like UTF-16 without a byte-order mark (byte 2 is a NUL)" + reads +
             in_path},
        {"UTF-32",
         std::string("\xFF\xFE\0\0"
                     "2\0\0\0",
                     8),
         "Meas.txt cannot be read as text (it starts with a UTF-32 byte-order mark" + reads + in_path},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeFiles files;
        // One entry is enough for both readings of a pass when the file does not change.
        files.contents = {row.file};
        RecordingDisplay display;
        const auto result = transfer_meas("/in", "/out", display, ".", files);
        if (row.message.empty()) {
            ASSERT_TRUE(result.ok()) << result.status;
            EXPECT_EQ(files.written, std::vector<std::string>{bytes_of(record)});
        } else {
            EXPECT_EQ(result.error, TransferError::MeasTxtNotText);
            EXPECT_EQ(result.status.text, row.message);
            EXPECT_TRUE(files.written.empty());
        }
    }
    // Bytes after the fields a reading needs are never looked at.
    testing::FakeFiles files;
    // 0xFF occurs in no valid UTF-8, so decoding the whole file would fail. With a count of 1 the
    // reading is over after 2.5, long before that byte.
    files.contents = {"1,1234567890,2.5\r\n" + std::string(2000, 'x') + "\xFF"};
    RecordingDisplay display;
    EXPECT_TRUE(transfer_meas("/in", "/out", display, ".", files).ok());
}

// A Meas.dat directory that is blank is not set: the pass opens nothing (the Meas.txt directory
// too), writes nothing, and says what to do.
TEST(TransferPassFiles, ABlankMeasDatDirectoryOpensAndWritesNothing) {
    for (const std::string& blank :
         {std::string(), std::string(256, '\0'), std::string(256, ' '), std::string("  \0\0  ", 6)}) {
        // printable_text makes the NULs visible, so the trace tells the four blanks apart.
        SCOPED_TRACE("\"" + printable_text(blank) + "\"");
        testing::FakeFiles files;
        // The source is a good reading, so the blank target is the sole reason for the pass to
        // fail.
        files.contents = {"1,1234567890,2.5\r\n"};
        RecordingDisplay display;
        const auto result = transfer_meas("/in", blank, display, ".", files);
        EXPECT_EQ(result.error, TransferError::MeasDatNotSet);
        EXPECT_EQ(result.status, StatusText::of(kDatDirectoryNotSet));
        // An empty list means that the target directory is checked before the first file is
        // opened.
        EXPECT_TRUE(files.opened.empty());
        EXPECT_TRUE(files.written.empty());
        EXPECT_TRUE(display.calls.empty());
    }
}

}  // namespace
}  // namespace tovu
