#include "parm_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir_test.h"

namespace tovu {
namespace {

using testing::TempDirTest;

std::string bytes_of(const ParmBytes& b) { return std::string(b.begin(), b.end()); }

// Hand-made record: "/m" and "/data" space-padded, Reserved zero, Idle -5, Sampling 3000.
std::string hand_made_record() {
    std::string b;
    b += "/m" + std::string(254, ' ');
    b += "/data" + std::string(251, ' ');
    b += std::string(256, '\0');
    b += std::string("\xFB\xFF\xFF\xFF", 4);  // -5
    b += std::string("\xB8\x0B", 2);          // 3000
    return b;
}

TEST(ParmRecordLayout, MatchesHandMadeBytesAndRoundTrips) {
    ParmRecord r;
    r.PathMeas.assign("/m");
    r.PathDat.assign("/data");
    r.Idle = -5;
    r.Sampling = 3000;
    const auto expected = hand_made_record();
    ASSERT_EQ(expected.size(), kParmRecordSize);
    EXPECT_EQ(bytes_of(encode_parm(r)), expected);

    const auto decoded = decode_parm(encode_parm(r));
    EXPECT_EQ(decoded, r);
    EXPECT_EQ(decoded.PathMeas.text(), "/m");
    EXPECT_EQ(decoded.Idle, -5);

    ParmRecord numbers;
    numbers.Idle = 0x01020304;
    numbers.Sampling = -2;
    const auto b = encode_parm(numbers);
    EXPECT_EQ(bytes_of(b).substr(768), std::string("\x04\x03\x02\x01\xFE\xFF", 6));
    EXPECT_EQ(bytes_of(b).substr(0, 768), std::string(768, '\0'));
}

TEST(FixedTextRules, AssignPadsOrCutsAndReadingTrimsSpacesOnly) {
    const std::string full(256, 'x');
    const std::string two_byte_at_end = std::string(255, 'a') + "\xC3\xA9";  // "é" would straddle byte 256
    const struct {
        const char* name;
        std::string assigned;
        std::string stored_prefix;  // the bytes before the space padding
        std::string read_back;
    } rows[] = {
        {"empty text is all spaces", "", "", ""},
        {"seven characters then 249 spaces", "/a/bcde", "/a/bcde", "/a/bcde"},
        {"surrounding spaces trimmed on reading", "  x y  ", "  x y", "x y"},
        {"exactly full", full, full, full},
        {"one over is cut", full + "z", full, full},
        {"a character is never split", two_byte_at_end, std::string(255, 'a'), std::string(255, 'a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FixedText t;
        t.assign(row.assigned);
        const std::string stored(t.bytes.begin(), t.bytes.end());
        EXPECT_EQ(stored, row.stored_prefix + std::string(256 - row.stored_prefix.size(), ' '));
        EXPECT_EQ(t.text(), row.read_back);
    }
}

TEST(FixedTextRules, NulsStayAndEightBitTextReadsAsWindows1252) {
    const FixedText fresh;
    EXPECT_EQ(fresh.text(), std::string(256, '\0'));

    FixedText t;
    t.assign("/data/caf\xC3\xA9");
    EXPECT_EQ(t.text(), "/data/caf\xC3\xA9");  // valid UTF-8 kept as it is

    FixedText legacy;
    legacy.bytes.fill(' ');
    const std::string cp1252 = "C:\\M\xE9sures \x80";
    std::copy(cp1252.begin(), cp1252.end(), legacy.bytes.begin());
    EXPECT_EQ(legacy.text(), "C:\\M\xC3\xA9sures \xE2\x82\xAC");
}

class LoadParm : public TempDirTest {};

TEST_F(LoadParm, MissingFileGivesDefaultsAndAFreshRecord) {
    const auto loaded = load_parm();
    EXPECT_EQ(loaded.parm, ParmRecord{});
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(loaded.texts, (ParmTexts{here, here, "1500", "120"}));
    EXPECT_TRUE(loaded.error.empty());
}

TEST_F(LoadParm, ReadsRecordOneOfAFullOrLongerFile) {
    write_file("Tovu.bin", hand_made_record() + std::string(100, 'T'));
    const auto loaded = load_parm();
    EXPECT_EQ(loaded.texts, (ParmTexts{"/m", "/data", "-5", "3000"}));
    EXPECT_EQ(loaded.parm.Reserved, FixedText{});
    EXPECT_TRUE(loaded.error.empty());
}

TEST_F(LoadParm, ShortFileGivesWhatItHoldsAndTheRestFresh) {
    write_file("Tovu.bin", hand_made_record().substr(0, 300));
    const auto loaded = load_parm();
    EXPECT_EQ(loaded.texts[0], "/m");
    // 44 bytes of PathDat are held: "/data" and 39 spaces; the rest stays NUL.
    EXPECT_EQ(loaded.texts[1], "/data" + std::string(39, ' ') + std::string(212, '\0'));
    EXPECT_EQ(loaded.texts[2], "0");
    EXPECT_EQ(loaded.texts[3], "0");
    EXPECT_TRUE(loaded.error.empty());

    write_file("Tovu.bin", "");
    EXPECT_EQ(load_parm().parm, ParmRecord{});
}

TEST_F(LoadParm, WhatStandsThereButCannotBeReadIsReportedAndDefaultsOffered) {
    std::filesystem::create_directory("a_directory");
    std::filesystem::create_symlink("nothing_here", "a_link_to_nothing");
    std::filesystem::create_symlink("../no_dir/Tovu.bin", "a_link_through_nothing");
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string error;  // empty: quietly missing
    } rows[] = {
        {"nothing by that name", "Tovu.bin", ""},
        {"a directory", "a_directory", "Cannot read " + here + "/a_directory: not a regular file"},
        {"a link to nothing", "a_link_to_nothing",
         "Cannot read " + here + "/a_link_to_nothing: it is a symbolic link to a file that does not exist"},
        {"a link into a missing directory", "a_link_through_nothing",
         "Cannot read " + here + "/a_link_through_nothing: it is a symbolic link to a file that does not exist"},
        // A regular file whose first bytes cannot be read, whoever runs the test.
        {"a file that fails to read", "/proc/self/mem", "Cannot read /proc/self/mem: Input/output error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto loaded = load_parm(row.file);
        EXPECT_EQ(loaded.error, row.error);
        EXPECT_EQ(loaded.parm, ParmRecord{});
        EXPECT_EQ(loaded.texts, (ParmTexts{here, here, "1500", "120"}));
    }
}

class SaveParm : public TempDirTest {
protected:
    // Runs save_parm and returns the messages it reported, in order.
    std::vector<std::string> save(const ParmTexts& texts) {
        std::vector<std::string> messages;
        save_parm(texts, [&](const std::string& m) { messages.push_back(m); });
        return messages;
    }
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directory("meas123");
        std::filesystem::create_directory("dat");
    }
};

TEST_F(SaveParm, FieldsAreTestedAndStoredOneByOne) {
    const std::string here = std::filesystem::current_path().string();
    const std::string long_dir = [] {
        std::string s;
        while (s.size() < 260) s += "./";
        return s + "dat";
    }();
    const struct {
        const char* name;
        ParmTexts texts;
        std::vector<std::string> messages;
        ParmTexts reloaded;  // the texts load_parm gives afterwards
    } rows[] = {
        {"all accepted, spaces trimmed", {"  meas123 ", here, " 1500 ", "120"}, {}, {"meas123", here, "1500", "120"}},
        {"Sampling bounds are accepted", {"meas123", "dat", "1", "100"}, {}, {"meas123", "dat", "1", "100"}},
        {"Sampling upper bound", {"meas123", "dat", "1", "3000"}, {}, {"meas123", "dat", "1", "3000"}},
        {"missing directories", {"nowhere", " no/such ", "5", "200"},
         {"Not found directory for Meas.txt\r\nnowhere", "Not found directory for Meas.dat\r\nno/such"},
         {std::string(256, '\0'), std::string(256, '\0'), "5", "200"}},
        {"Idle 0 and Sampling 99", {"meas123", "dat", "0", "99"}, {"Ilegal number: 0", "Ilegal number: 99"},
         {"meas123", "dat", "0", "0"}},
        {"Idle -5 and Sampling 3001", {"meas123", "dat", "-5", "3001"}, {"Ilegal number: -5", "Ilegal number: 3001"},
         {"meas123", "dat", "0", "0"}},
        {"halves round to even", {"meas123", "dat", "2.5", "99.5"}, {}, {"meas123", "dat", "2", "100"}},
        {"rounding to a rejected value shows the rounded number", {"meas123", "dat", "0.5", "3001.5"},
         {"Ilegal number: 0", "Ilegal number: 3002"}, {"meas123", "dat", "0", "0"}},
        {"not numbers are shown as typed", {"meas123", "dat", " 12x ", ""}, {"Ilegal number: 12x", "Ilegal number: "},
         {"meas123", "dat", "0", "0"}},
        {"numbers too wide for the field", {"meas123", "dat", "2147483648", "40000"},
         {"Ilegal number: 2147483648", "Ilegal number: 40000"}, {"meas123", "dat", "0", "0"}},
        {"exponents are not plain numbers", {"meas123", "dat", "1e3", "1,5"},
         {"Ilegal number: 1e3", "Ilegal number: 1,5"}, {"meas123", "dat", "0", "0"}},
        {"a long directory text is cut to 256", {long_dir, "dat", "1", "100"}, {},
         {long_dir.substr(0, 256), "dat", "1", "100"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("Tovu.bin");
        EXPECT_EQ(save(row.texts), row.messages);
        EXPECT_EQ(std::filesystem::file_size("Tovu.bin"), kParmRecordSize);
        EXPECT_EQ(load_parm().texts, row.reloaded);
    }
}

TEST_F(SaveParm, OnlyIdleAcceptedStoresZeroDirectoriesAndSampling) {
    write_file("Tovu.bin", hand_made_record());
    const auto messages = save({"nowhere", "nowhere", "1500", "5"});
    EXPECT_EQ(messages.size(), 3u);
    const auto bytes = read_file("Tovu.bin");
    ParmRecord expected;
    expected.Idle = 1500;
    EXPECT_EQ(bytes, bytes_of(encode_parm(expected)));
    EXPECT_EQ(load_parm().texts, (ParmTexts{std::string(256, '\0'), std::string(256, '\0'), "1500", "0"}));
}

TEST_F(SaveParm, ReservedIsZeroedAndALongerFileKeepsItsLengthAndTail) {
    const std::string old(1000, '\xAA');
    write_file("Tovu.bin", old);
    EXPECT_TRUE(save({"meas123", "dat", "7", "120"}).empty());
    const auto bytes = read_file("Tovu.bin");
    ASSERT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(512, 256), std::string(256, '\0'));
    EXPECT_EQ(bytes.substr(774), old.substr(774));
    EXPECT_EQ(decode_parm(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), 774)).Idle, 7);
}

TEST_F(SaveParm, NothingAcceptedLeavesTheFileAlone) {
    const ParmTexts rejected{"nowhere", "nowhere", "0", "0"};
    write_file("Tovu.bin", hand_made_record());
    EXPECT_EQ(save(rejected).size(), 4u);
    EXPECT_EQ(read_file("Tovu.bin"), hand_made_record());

    std::filesystem::remove("Tovu.bin");
    EXPECT_EQ(save(rejected).size(), 4u);
    ASSERT_TRUE(std::filesystem::exists("Tovu.bin"));
    EXPECT_EQ(std::filesystem::file_size("Tovu.bin"), 0u);
}

TEST_F(SaveParm, EachMessageComesAfterTheFieldsBeforeItWereWritten) {
    std::vector<std::string> seen;
    save_parm({"meas123", "nowhere", "-1", "150"}, [&](const std::string& message) {
        const auto loaded = load_parm();
        seen.push_back(message.substr(0, 24) + " | " + loaded.texts[0] + " " + loaded.texts[2]);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Not found directory for  | meas123 0", "Ilegal number: -1 | meas123 0"}));
    EXPECT_EQ(load_parm().texts[3], "150");
}

TEST_F(SaveParm, AFileThatCannotBeWrittenIsReportedAndFieldsStillTested) {
    std::filesystem::create_directory("Tovu.bin");
    const auto messages = save({"meas123", "dat", "0", "120"});
    const std::string expected_start = "Cannot write " + (dir() / "Tovu.bin").string() + ": Is a directory";
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], expected_start);
    EXPECT_EQ(messages[1], "Ilegal number: 0");
    EXPECT_TRUE(std::filesystem::is_directory("Tovu.bin"));
}

}  // namespace
}  // namespace tovu
