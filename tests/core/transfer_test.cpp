#include "transfer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "temp_dir_test.h"

namespace tovu {
namespace {

using testing::RecordingDisplay;
using testing::TempDirTest;

std::string bytes_of(const MeasRecord& r) {
    const auto b = encode_meas(r);
    return std::string(b.begin(), b.end());
}

TEST(MeasRecordLayout, MatchesHandMadeBytesAndRoundTrips) {
    const MeasRecord r{2, 1234567890, {1.5f, 2.25f, 0.0f, -2.0f}};
    // 2 | 0x499602D2 | 1.5 = 0x3FC00000 | 2.25 = 0x40100000 | 0 | -2 = 0xC0000000
    const std::string expected("\x02\x00"
                               "\xD2\x02\x96\x49"
                               "\x00\x00\xC0\x3F"
                               "\x00\x00\x10\x40"
                               "\x00\x00\x00\x00"
                               "\x00\x00\x00\xC0",
                               22);
    EXPECT_EQ(bytes_of(r), expected);
    EXPECT_EQ(decode_meas(encode_meas(r)), r);
    EXPECT_EQ(bytes_of(MeasRecord{-1, -2, {}}).substr(0, 6), std::string("\xFF\xFF\xFE\xFF\xFF\xFF", 6));
}

class TransferPass : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directory("in");
        std::filesystem::create_directory("out");
        meas_dir = (dir() / "in").string();
    }
    TransferResult run(const std::string& meas_txt, std::string_view separator = ".") {
        write_file("in/Meas.txt", meas_txt);
        return transfer_meas(meas_dir, "  " + (dir() / "out").string() + " ", display, separator);
    }
    std::string meas_dir;
    RecordingDisplay display;
};

TEST_F(TransferPass, ReadingsBecomeTextsAndTheRecord) {
    const struct {
        const char* name;
        std::string meas_txt;
        std::string date;
        std::array<std::string, 4> values;
        MeasRecord record;
        std::string separator = ".";
    } rows[] = {
        {"two values", "2,1234567890,1.5,2.25\r\n", "7890", {"001.500", "002.250", "", ""},
         {2, 1234567890, {1.5f, 2.25f, 0, 0}}},
        {"four values, a fifth ignored", "4,1234567890,1,2,3,4,99", "7890", {"001.000", "002.000", "003.000", "004.000"},
         {4, 1234567890, {1, 2, 3, 4}}},
        {"count 0 reads nothing more", "0,1234567890,5", "", {"", "", "", ""}, {0, 0, {}}},
        {"stamp of six characters", "1,123456,5", "", {"005.000", "", "", ""}, {1, 123456, {5, 0, 0, 0}}},
        {"stamp of seven characters", "1,1234567,5", "7", {"005.000", "", "", ""}, {1, 1234567, {5, 0, 0, 0}}},
        {"stamp of nine characters", "1,123456789,5", "789", {"005.000", "", "", ""}, {1, 123456789, {5, 0, 0, 0}}},
        {"fields spread over lines", "1\n1234567890,7\n", "7890", {"007.000", "", "", ""},
         {1, 1234567890, {7, 0, 0, 0}}},
        {"CR and CR LF line ends", "1\r1234567890\r\n7\r\n", "7890", {"007.000", "", "", ""},
         {1, 1234567890, {7, 0, 0, 0}}},
        {"spaces before fields", "3, 1234567890 ,  12.5 , 123.4567,-2.5", "7890", {"012.500", "123.457", "-002.500", ""},
         {3, 1234567890, {12.5f, 123.4567f, -2.5f, 0}}},
        {"leading zeros of a numeric stamp dropped", "1,0012345678,1", "78", {"001.000", "", "", ""},
         {1, 12345678, {1, 0, 0, 0}}},
        {"quoted stamp used as it stands", "1,\"0012345678\",1", "5678", {"001.000", "", "", ""},
         {1, 12345678, {1, 0, 0, 0}}},
        {"fractional stamp rounds half to even", "1,1234567890.5,1", "7890", {"001.000", "", "", ""},
         {1, 1234567890, {1, 0, 0, 0}}},
        {"odd fractional stamp rounds up", "1,1234567891.5,1", "7891", {"001.000", "", "", ""},
         {1, 1234567892, {1, 0, 0, 0}}},
        {"empty stamp gives 0", "1,,1", "", {"001.000", "", "", ""}, {1, 0, {1, 0, 0, 0}}},
        {"exponent value and large value", "2,1234567890,1.5E3,1234.5", "7890", {"1500.000", "1234.500", "", ""},
         {2, 1234567890, {1500, 1234.5f, 0, 0}}},
        {"locale decimal separator", "1,1234567890,1.5", "7890", {"001,500", "", "", ""},
         {1, 1234567890, {1.5f, 0, 0, 0}}, ","},
        {"count written 2.0 is 2", "2.0,1234567890,1,2", "7890", {"001.000", "002.000", "", ""},
         {2, 1234567890, {1, 2, 0, 0}}},
        // A stamp that rounds into 32 bits is taken however long its decimal form: 0.000...01.
        {"stamp 1e-4190 rounds to 0", "1,1e-4190,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 1e-4199 rounds to 0", "1,1e-4199,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 1e-5000 rounds to 0", "1,1e-5000,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp -1e-999999 rounds to 0", "1,-1e-999999,5", "0000", {"005.000", "", "", ""}, {1, 0, {5, 0, 0, 0}}},
        {"stamp 12345678.5e-4000 rounds to 0", "1,12345678.5e-4000,5", "0000", {"005.000", "", "", ""},
         {1, 0, {5, 0, 0, 0}}},
        {"stamp 2147483647.4999 written with an exponent", "1,21474836474999e-4,5", "3647", {"005.000", "", "", ""},
         {1, 2147483647, {5, 0, 0, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        std::filesystem::remove("out/Meas.dat");
        const auto result = run(row.meas_txt, row.separator);
        ASSERT_TRUE(result.ok()) << result.message;
        const std::vector<std::string> expected_calls{"date=" + row.date, "m0=" + row.values[0], "m1=" + row.values[1],
                                                      "m2=" + row.values[2], "m3=" + row.values[3]};
        EXPECT_EQ(display.calls, expected_calls);
        EXPECT_EQ(read_file("out/Meas.dat"), bytes_of(row.record));
        EXPECT_EQ(result.record, row.record);
    }
}

TEST_F(TransferPass, RewritesOnlyTheFirst22BytesInPlace) {
    ASSERT_TRUE(run("1,1234567890,1").ok());
    ASSERT_TRUE(run("1,1234567890,1").ok());
    EXPECT_EQ(std::filesystem::file_size("out/Meas.dat"), kMeasRecordSize);

    const std::string tail(100, 'T');
    write_file("out/Meas.dat", std::string(22, 'x') + tail);
    ASSERT_TRUE(run("2,1234567890,1.5,2.25").ok());
    const auto bytes = read_file("out/Meas.dat");
    EXPECT_EQ(bytes, bytes_of({2, 1234567890, {1.5f, 2.25f, 0, 0}}) + tail);
}

TEST_F(TransferPass, FailuresWriteNothingAndKeepTheTextsAlreadySet) {
    const std::string previous = bytes_of({3, 42, {1, 2, 3, 0}}) + "tail";
    const struct {
        const char* name;
        std::string meas_txt;
        TransferError error;
        std::vector<std::string> calls;
        std::string message_part;
    } rows[] = {
        {"empty file", "", TransferError::EndedEarly, {}, "ends before the count (field 1)"},
        {"ends before a value", "2,1234567890,1.5\r\n", TransferError::EndedEarly, {}, "ends before value 2 (field 4)"},
        {"ends before the stamp", "1", TransferError::EndedEarly, {}, "ends before the stamp (field 2)"},
        {"quote left open", "1,\"123", TransferError::EndedEarly, {}, "quotes of the stamp"},
        {"count not a number", "abc,1,2", TransferError::CountNotNumber, {}, "The count \"abc\" (field 1)"},
        {"count beyond 16 bits", "40000,1", TransferError::CountOutOfRange, {}, "does not fit in 16 bits"},
        {"count above four", "5,1234567890,1,2,3,4,5", TransferError::CountOutOfRange, {}, "The count 5 (field 1)"},
        {"negative count", "-1,1234567890,1", TransferError::CountOutOfRange, {}, "outside 0 to 4"},
        {"stamp not a number", "1,abcdefghij,5", TransferError::StampNotNumber, {"date=ghij"}, "The stamp \"abcdefghij\" (field 2)"},
        {"quoted stamp with a comma", "1,\"12,345,678\",5", TransferError::StampNotNumber, {"date=,678"}, "not a number"},
        {"stamp beyond 32 bits", "1,99999999999,5", TransferError::StampOutOfRange, {"date=9999"}, "does not fit in 32 bits"},
        {"stamp far beyond 32 bits", "1,1e5000,5", TransferError::StampOutOfRange, {"date=0000"}, "does not fit in 32 bits"},
        {"stamp just beyond 32 bits", "1,2147483647.5,5", TransferError::StampOutOfRange, {"date=3647"},
         "does not fit in 32 bits"},
        {"value not a number", "2,1234567890,1.5,x", TransferError::ValueNotNumber, {"date=7890", "m0=001.500", "m1=x"},
         "Value 2 \"x\" (field 4)"},
        {"a NUL inside a value is shown, not cut", std::string("1,1234567890,1\0x", 16), TransferError::ValueNotNumber,
         {"date=7890", std::string("m0=1\0x", 6)}, "Value 1 \"1\\0x\" (field 3) of "},
        {"line ends inside a quoted stamp stay on one line", "1,\"12\r\n34\",5", TransferError::StampNotNumber, {"date="},
         "The stamp \"12\\r\\n34\" (field 2) of "},
        {"value beyond single precision", "1,1234567890,1e39", TransferError::ValueOutOfRange,
         {"date=7890", "m0=1" + std::string(39, '0') + ".000"}, "does not fit in single precision"},
        {"field longer than 4096 bytes", "1,1234567890," + std::string(5000, '1'), TransferError::FieldTooLong, {},
         "value 1 (field 3)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        write_file("out/Meas.dat", previous);
        const auto result = run(row.meas_txt);
        EXPECT_EQ(result.error, row.error);
        EXPECT_NE(result.message.find(row.message_part), std::string::npos) << result.message;
        EXPECT_NE(result.message.find((dir() / "in/Meas.txt").string()), std::string::npos) << result.message;
        EXPECT_EQ(display.calls, row.calls);
        EXPECT_EQ(read_file("out/Meas.dat"), previous);
    }
}

TEST_F(TransferPass, MissingOrUnusableFilesFailAtOnce) {
    const std::string previous = bytes_of({1, 1, {1, 0, 0, 0}});
    write_file("out/Meas.dat", previous);
    std::filesystem::create_directory("dir_is");
    std::filesystem::create_directory("dir_is/Meas.txt");
    std::filesystem::create_directory("fifo_is");
    ASSERT_EQ(mkfifo("fifo_is/Meas.txt", 0600), 0);
    std::filesystem::create_directory("dev_is");
    std::filesystem::create_symlink("/dev/zero", "dev_is/Meas.txt");
    const std::string out = (dir() / "out").string();
    const struct {
        const char* name;
        std::string meas_dir;
        TransferError error;
    } rows[] = {
        {"missing Meas.txt", (dir() / "nowhere").string(), TransferError::MeasTxtMissing},
        {"never-set directory", std::string(256, '\0'), TransferError::MeasTxtMissing},
        {"a directory named Meas.txt", (dir() / "dir_is").string(), TransferError::MeasTxtUnreadable},
        {"a FIFO named Meas.txt never blocks", (dir() / "fifo_is").string(), TransferError::MeasTxtUnreadable},
        {"a character device named Meas.txt", (dir() / "dev_is").string(), TransferError::MeasTxtUnreadable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        display.calls.clear();
        const auto result = transfer_meas(row.meas_dir, out, display);
        EXPECT_EQ(result.error, row.error) << result.message;
        EXPECT_TRUE(display.calls.empty());
        EXPECT_EQ(read_file("out/Meas.dat"), previous);
    }
    const auto blank = transfer_meas(std::string(256, '\0'), out, display);
    EXPECT_NE(blank.message.find("(directory not set)/Meas.txt"), std::string::npos) << blank.message;
}

TEST_F(TransferPass, MissingMeasDatDirectoryFailsAfterTheTexts) {
    write_file("in/Meas.txt", "1,1234567890,2.5");
    const auto result = transfer_meas(meas_dir, (dir() / "no-such-dir").string(), display);
    EXPECT_EQ(result.error, TransferError::MeasDatNotWritten);
    EXPECT_EQ(result.message,
              "Cannot write " + (dir() / "no-such-dir/Meas.dat").string() + ": No such file or directory");
    EXPECT_EQ(display.calls, (std::vector<std::string>{"date=7890", "m0=002.500", "m1=", "m2=", "m3="}));
    EXPECT_FALSE(std::filesystem::exists("no-such-dir"));
}

}  // namespace
}  // namespace tovu
