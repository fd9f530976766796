#include "parm_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_files.h"
#include "fault_files.h"
#include "platform.h"
#include "temp_dir_test.h"

#include "windows_api.h"

namespace tovu {
namespace {

using testing::path_text;
using testing::TempDirTest;

std::string bytes_of(const ParmBytes& b) { return std::string(b.begin(), b.end()); }

// Hand-made record: "/m" and "/data" space-padded, Reserved zero, Idle -5, Sampling 3000
// (or the little-endian bytes given for them).
std::string hand_made_record(const std::string& idle = std::string("\xFB\xFF\xFF\xFF", 4),
                             const std::string& sampling = std::string("\xB8\x0B", 2)) {
    std::string b;
    b += "/m" + std::string(254, ' ');
    b += "/data" + std::string(251, ' ');
    b += std::string(256, '\0');
    b += idle;
    b += sampling;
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
    const std::string a255(255, 'a');
    const std::string e_acute = "\xC3\xA9";  // "é" in UTF-8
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
#ifdef _WIN32
        // Windows-1252 holds "é" in one byte: it fits as the 256th.
        {"an 8-bit character fills the last byte", a255 + e_acute, a255 + "\xE9", a255 + e_acute},
        {"an 8-bit character one over is cut", a255 + "b" + e_acute, a255 + "b", a255 + "b"},
#else
        // UTF-8 needs two bytes for "é": it would straddle byte 256.
        {"a character is never split", a255 + e_acute, a255, a255},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FixedText t;
        EXPECT_TRUE(t.assign(row.assigned));
        const std::string stored(t.bytes.begin(), t.bytes.end());
        EXPECT_EQ(stored, row.stored_prefix + std::string(256 - row.stored_prefix.size(), ' '));
        EXPECT_EQ(t.text(), row.read_back);
    }
}

// Stores `text` in a field and gives the field's bytes before the space padding.
std::string stored_form(const std::string& text) {
    FixedText t;
    if (!t.assign(text)) return "(refused)";
    const std::string stored(t.bytes.begin(), t.bytes.end());
    return stored.substr(0, stored.find_last_not_of(' ') + 1);
}

// A field holding `bytes`, space-padded, as a file written elsewhere would hold it.
FixedText field_of(const std::string& bytes) {
    FixedText t;
    t.bytes.fill(' ');
    std::copy(bytes.begin(), bytes.end(), t.bytes.begin());
    return t;
}

TEST(FixedTextRules, PathTextsAreStoredInThePlatformsEncoding) {
    const FixedText fresh;
    EXPECT_EQ(fresh.text(), std::string(256, '\0'));

    const std::string cafe = "C:\\data\\caf\xC3\xA9";  // "C:\data\café"
    const std::string omega = "/data/\xCE\xA9";        // "/data/Ω"
#ifdef _WIN32
    ASSERT_EQ(GetACP(), 1252u) << "these rows are for a Western system (under Wine: LC_ALL=C.UTF-8)";
    // Windows-1252, as earlier Windows tools wrote the file.
    EXPECT_EQ(stored_form(cafe), "C:\\data\\caf\xE9");
    EXPECT_EQ(field_of("C:\\data\\caf\xE9").text(), cafe);
    // Bytes that are valid UTF-8 are still Windows-1252 text here.
    EXPECT_EQ(field_of("caf\xC3\xA9").text(), "caf\xC3\x83\xC2\xA9");
    // A character the code page cannot hold is refused, the field left as it was.
    EXPECT_EQ(stored_form(omega), "(refused)");
    FixedText kept = field_of("old");
    EXPECT_FALSE(kept.assign(omega));
    EXPECT_EQ(kept.text(), "old");
#else
    // UTF-8 as it stands; other bytes, from an 8-bit code page, read as Windows-1252.
    EXPECT_EQ(stored_form(cafe), cafe);
    EXPECT_EQ(field_of(cafe).text(), cafe);
    EXPECT_EQ(stored_form(omega), omega);
    EXPECT_EQ(field_of("C:\\data\\caf\xE9").text(), cafe);
#endif
    // On both: Windows-1252's euro sign and a byte it leaves unassigned.
    EXPECT_EQ(field_of("\x80 \x81").text(), "\xE2\x82\xAC \xC2\x81");
}

class LoadParm : public TempDirTest {};

TEST_F(LoadParm, EachKindOfFileGivesItsTextsAndRecord) {
    const std::string here = path_text(dir());
    const ParmTexts defaults{here, here, "1500", "120"};
    const std::string never_set(256, '\0');
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // Tovu.bin's contents; nullopt: no such file
        ParmTexts texts;
        bool fresh;    // the record stays fresh
        bool damaged;  // a message names Tovu.bin as damaged (DamagedFilesAreNamed)
    } rows[] = {
        {"missing file", std::nullopt, defaults, true, false},
        {"a whole record", hand_made_record(), {"/m", "/data", "-5", "3000"}, false, false},
        // A file of more records, as other programs may keep it: record 1 is read, and nothing is wrong.
        {"record one of a longer file",
         hand_made_record() + std::string(100, 'T'),
         {"/m", "/data", "-5", "3000"},
         false,
         false},
        // 44 bytes of PathDat are held: "/data" and 39 spaces; the rest stays NUL.
        {"a short file gives what it holds",
         hand_made_record().substr(0, 300),
         {"/m", "/data" + std::string(39, ' ') + std::string(212, '\0'), "0", "0"},
         false,
         true},
        {"an empty file gives a fresh record", "", {never_set, never_set, "0", "0"}, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all("Tovu.bin");
        if (row.bytes) write_file("Tovu.bin", *row.bytes);
        const auto loaded = load_parm();
        EXPECT_EQ(loaded.texts, row.texts);
        EXPECT_EQ(loaded.parm == ParmRecord{}, row.fresh);
        EXPECT_EQ(loaded.parm.Reserved, FixedText{});
        EXPECT_EQ(loaded.error.text.starts_with("Tovu.bin is damaged"), row.damaged) << loaded.error;
        if (!row.damaged) {
            EXPECT_TRUE(loaded.error.empty()) << loaded.error;
        }
    }
}

// A Tovu.bin that Tovu did not write whole is named in one message: what is wrong, what to do,
// the file; what it holds is read all the same, and no byte of it reaches the message raw.
TEST_F(LoadParm, DamagedFilesAreNamed) {
    const std::string record = hand_made_record();
    const std::string fake_line = "/m\n12:00:00 fake line";
    const std::string with_nuls = "/m" + std::string(254, '\0') + record.substr(256);
    const std::string nul_in_dat = record.substr(0, 256) + std::string("/da\0ta", 6) + record.substr(256 + 6);
    const struct {
        const char* name;
        std::string bytes;
        std::string what;      // what the message says is wrong
        std::string meas_txt;  // the Meas.txt directory as read
    } rows[] = {
        {"six bytes", "hello!", "it holds 6 bytes, not 774", "hello!" + std::string(250, '\0')},
        {"NULs after the text", with_nuls, "the Meas.txt directory holds a NUL character at byte 3",
         "/m" + std::string(254, '\0')},
        {"a NUL inside the Meas.dat directory", nul_in_dat, "the Meas.dat directory holds a NUL character at byte 260",
         "/m"},
        // The bytes beyond its end are no NULs of the file's own: its size says what is wrong.
        {"short", "/m\n12:00:00 fake line", "it holds 21 bytes, not 774", fake_line + std::string(235, '\0')},
        {"short, and a NUL before its end", std::string("/m\0x", 4),
         "it holds 4 bytes, not 774; the Meas.txt directory holds a NUL "
         "character at byte 3",
         std::string("/m\0x", 4) + std::string(252, '\0')},
    };
    const std::string where = path_text(dir() / "Tovu.bin");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("Tovu.bin", row.bytes);
        const auto loaded = load_parm();
        EXPECT_EQ(loaded.error.text, "Tovu.bin is damaged (" + row.what +
                                         "): check the settings, save them again with Save PARM and start Tovu "
                                         "again; until then it is read as it stands: " +
                                         where);
        EXPECT_EQ(loaded.error.path(), where);
        EXPECT_EQ(loaded.texts[0], row.meas_txt);
        EXPECT_EQ(loaded.parm.PathMeas.text(), row.meas_txt);
        EXPECT_EQ(loaded.error.text.find_first_of(std::string("\0\n\x1b\x07", 4)), std::string::npos);
    }
}

TEST_F(LoadParm, NumbersWithLineEndAndEndOfFileBytesLoadAsStored) {
    // 0x0A, 0x0D and 0x1A are what a text-mode read would change or stop at.
    const struct {
        const char* name;
        std::string idle;
        std::string sampling;
        std::string idle_text;
        std::string sampling_text;
    } rows[] = {
        {"Idle 26 is byte 0x1A", std::string("\x1A\x00\x00\x00", 4), std::string("\x78\x00", 2), "26", "120"},
        {"CR LF inside Idle", std::string("\x0D\x0A\x1A\x00", 4), std::string("\x0A\x0D", 2), "1706509", "3338"},
        {"CR LF as Sampling", std::string("\x0A\x00\x00\x00", 4), std::string("\x0D\x0A", 2), "10", "2573"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("Tovu.bin", hand_made_record(row.idle, row.sampling));
        const auto loaded = load_parm();
        EXPECT_EQ(loaded.texts, (ParmTexts{"/m", "/data", row.idle_text, row.sampling_text}));
        EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    }
}

#ifdef _WIN32
TEST_F(LoadParm, AFileHeldWithoutSharingIsReportedAndDefaultsOffered) {
    // A regular file another program holds open without sharing it.
    write_file("Tovu.bin", hand_made_record());
    const HANDLE held = CreateFileW(L"Tovu.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto loaded = load_parm();
    CloseHandle(held);
    EXPECT_EQ(loaded.error, StatusText::of("Cannot read Tovu.bin (" + platform::error_text(ERROR_SHARING_VIOLATION) +
                                               "); defaults offered: ",
                                           path_text(dir() / "Tovu.bin")));
    EXPECT_EQ(loaded.parm, ParmRecord{});
    EXPECT_EQ(loaded.texts[3], "120");
}
#endif

#ifndef _WIN32
TEST_F(LoadParm, WhatStandsThereButCannotBeReadIsReportedAndDefaultsOffered) {
    std::filesystem::create_directory("a_directory");
    std::filesystem::create_symlink("nothing_here", "a_link_to_nothing");
    std::filesystem::create_symlink("../no_dir/Tovu.bin", "a_link_through_nothing");
    std::filesystem::create_symlink("a_loop", "a_loop");
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string reason;  // empty: quietly missing
    } rows[] = {
        {"nothing by that name", "Tovu.bin", ""},
        {"a directory", "a_directory", "not a regular file"},
        {"a link to nothing", "a_link_to_nothing", "it is a symbolic link to a file that does not exist"},
        {"a link into a missing directory", "a_link_through_nothing",
         "it is a symbolic link to a file that does not exist"},
        {"a link to itself", "a_loop", "Too many levels of symbolic links"},
        // A regular file whose first bytes cannot be read, whoever runs the test.
        {"a file that fails to read", "/proc/self/mem", "Input/output error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto loaded = load_parm(row.file);
        const std::string where = row.file.is_absolute() ? row.file.string() : here + "/" + row.file.string();
        EXPECT_EQ(loaded.error,
                  row.reason.empty()
                      ? StatusText{}
                      : StatusText::of("Cannot read Tovu.bin (" + row.reason + "); defaults offered: ", where));
        EXPECT_EQ(loaded.parm, ParmRecord{});
        EXPECT_EQ(loaded.texts, (ParmTexts{here, here, "1500", "120"}));
    }
}
#endif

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
    const std::string here = path_text(std::filesystem::current_path());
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
        {"missing directories",
         {"nowhere", " no/such ", "5", "200"},
         {"Not found directory for Meas.txt\r\nnowhere", "Not found directory for Meas.dat\r\nno/such"},
         {std::string(256, '\0'), std::string(256, '\0'), "5", "200"}},
        {"Idle 0 and Sampling 99",
         {"meas123", "dat", "0", "99"},
         {"Ilegal number: 0", "Ilegal number: 99"},
         {"meas123", "dat", "0", "0"}},
        {"Idle -5 and Sampling 3001",
         {"meas123", "dat", "-5", "3001"},
         {"Ilegal number: -5", "Ilegal number: 3001"},
         {"meas123", "dat", "0", "0"}},
        {"halves round to even", {"meas123", "dat", "2.5", "99.5"}, {}, {"meas123", "dat", "2", "100"}},
        {"rounding to a rejected value shows the rounded number",
         {"meas123", "dat", "0.5", "3001.5"},
         {"Ilegal number: 0", "Ilegal number: 3002"},
         {"meas123", "dat", "0", "0"}},
        {"not numbers are shown as typed",
         {"meas123", "dat", " 12x ", ""},
         {"Ilegal number: 12x", "Ilegal number: "},
         {"meas123", "dat", "0", "0"}},
        {"numbers too wide for the field",
         {"meas123", "dat", "2147483648", "40000"},
         {"Ilegal number: 2147483648", "Ilegal number: 40000"},
         {"meas123", "dat", "0", "0"}},
        {"exponents are not plain numbers",
         {"meas123", "dat", "1e3", "1,5"},
         {"Ilegal number: 1e3", "Ilegal number: 1,5"},
         {"meas123", "dat", "0", "0"}},
        {"a long directory text is cut to 256",
         {long_dir, "dat", "1", "100"},
         {},
         {long_dir.substr(0, 256), "dat", "1", "100"}},
        // Idle 0x001A0D0A and Sampling 0x0A0D: bytes a text-mode write or read would change.
        {"line-end and end-of-file bytes in the numbers",
         {"meas123", "dat", "1707274", "2573"},
         {},
         {"meas123", "dat", "1707274", "2573"}},
        {"Idle 10, Sampling 0x0A1A", {"meas123", "dat", "10", "2586"}, {}, {"meas123", "dat", "10", "2586"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("Tovu.bin");
        EXPECT_EQ(save(row.texts), row.messages);
        EXPECT_EQ(std::filesystem::file_size("Tovu.bin"), kParmRecordSize);
        EXPECT_EQ(load_parm().texts, row.reloaded);
    }
}

// The summary names each rejected field with its rule and the value its message shows; the status
// line names the first (its value where a path goes, so a short line shortens it) and counts the rest.
TEST_F(SaveParm, TheSummaryNamesEachRejectedFieldWithItsRule) {
    const std::string bin = path_text(dir() / "Tovu.bin");
    const struct {
        const char* name;
        ParmTexts texts;
        std::vector<Rejection> rejected;
        StatusText status;
    } rows[] = {
        {"all saved",
         {"meas123", "dat", "1", "3000"},
         {},
         StatusText::of("Settings saved in ", bin, "; they take effect when Tovu starts again")},
        {"Sampling above its range",
         {"meas123", "dat", "1500", "5000"},
         {{"Sampling", kSamplingRule, "5000", "Ilegal number: 5000"}},
         StatusText::of("Sampling must be from 100 to 3000; not saved: ", "5000", "; 3 of 4 saved")},
        {"Idle rounded to 0, Sampling not a number",
         {"meas123", "dat", "0.4", " 12x "},
         {{"Idle", kIdleRule, "0", "Ilegal number: 0"}, {"Sampling", kSamplingRule, "12x", "Ilegal number: 12x"}},
         StatusText::of("Idle must be a number above 0; not saved: ", "0", "; also not saved: Sampling; 2 of 4 saved")},
        {"nothing saved",
         {" nowhere ", "no/such", "-5", "99"},
         {{"Meas.txt folder", kFolderRule, "nowhere", "Not found directory for Meas.txt\r\nnowhere"},
          {"Meas.dat folder", kFolderRule, "no/such", "Not found directory for Meas.dat\r\nno/such"},
          {"Idle", kIdleRule, "-5", "Ilegal number: -5"},
          {"Sampling", kSamplingRule, "99", "Ilegal number: 99"}},
         StatusText::of("Meas.txt folder must be an existing folder; not saved: ", "nowhere",
                        "; also not saved: Meas.dat folder, Idle, Sampling; nothing saved")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> messages;
        const SaveSummary saved = save_parm(row.texts, [&](const std::string& m) { messages.push_back(m); });
        EXPECT_EQ(saved.rejected, row.rejected);
        EXPECT_EQ(saved.status, row.status);
        EXPECT_EQ(saved.accepted, 4 - static_cast<int>(row.rejected.size()));
        std::vector<std::string> rejected_messages;
        for (const Rejection& r : saved.rejected) rejected_messages.push_back(r.message);
        EXPECT_EQ(messages, rejected_messages);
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

// One rule for a folder's name, at saving and at loading: any character its file system allows,
// control characters included, is saved and loads again without a word (the messages write them
// out); a NUL is never one (tested above). A longer file is record 1 and more: saving writes record
// 1 in place, and loading reads it as other programs do, without calling it damaged.
TEST_F(SaveParm, WhatSavingAcceptsLoadsWithoutComplaint) {
    const struct {
        const char* name;
        std::string folder;
        std::string before;  // Tovu.bin before the save, empty: none
    } rows[] = {
        {"plain", "meas123", ""},
        {"a longer file", "meas123", std::string(1000, '\xAA')},
#ifndef _WIN32  // names Windows does not allow
        {"a tab", "in\tx", ""},
        {"a line end", "in\n12:00:00 fake line", ""},
        {"an escape sequence", "in\x1b[2Jx", ""},
        {"DEL and a C1 control", "in\x7f\xc2\x9bx", ""},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("Tovu.bin");
        if (!row.before.empty()) write_file("Tovu.bin", row.before);
        std::filesystem::create_directory(row.folder);
        for (const SaveRule rule : {SaveRule::FieldByField, SaveRule::AllOrNothing}) {
            const SaveSummary saved = save_parm(
                {row.folder, row.folder, "1500", "120"}, [](const std::string&) {}, kParmFileName, disk_files(), rule);
            EXPECT_TRUE(saved.rejected.empty()) << saved.status;
            EXPECT_EQ(saved.saved, 4);
            const LoadedParmResult loaded = load_parm();
            EXPECT_EQ(loaded.error, StatusText{});
            EXPECT_EQ(loaded.texts, (ParmTexts{row.folder, row.folder, "1500", "120"}));
            EXPECT_EQ(std::filesystem::file_size("Tovu.bin"), std::max<std::size_t>(row.before.size(), 774));
        }
    }
}

// The settings command's rule: the four fields are tested first, and Tovu.bin is written once with
// all four, or not at all (not even made) when one is rejected.
TEST_F(SaveParm, AllOrNothingSavesEveryFieldOrNone) {
    const std::string bin = path_text(dir() / "Tovu.bin");
    ParmRecord working;
    working.PathMeas.assign("meas123");
    working.PathDat.assign("dat");
    working.Idle = 1500;
    working.Sampling = 120;
    const std::string working_bytes = bytes_of(encode_parm(working));
    const struct {
        const char* name;
        std::optional<std::string> before;  // nullopt: no Tovu.bin
        ParmTexts texts;
        std::vector<std::string> messages;
        std::optional<std::string> after;  // nullopt: no Tovu.bin
        StatusText status;
    } rows[] = {
        {"all four accepted",
         std::nullopt,
         {"meas123", "dat", "1500", "120"},
         {},
         working_bytes,
         StatusText::of("Settings saved in ", bin, "; they take effect when Tovu starts again")},
        {"an Idle with a unit keeps the Idle that works",
         working_bytes,
         {"meas123", "dat", "1.5s", "120"},
         {"Ilegal number: 1.5s"},
         working_bytes,
         StatusText::of("Idle must be a number above 0; not saved: ", "1.5s", "; nothing saved")},
        {"two rejected, each reported",
         working_bytes,
         {"nowhere", "dat", "1500", "99"},
         {"Not found directory for Meas.txt\r\nnowhere", "Ilegal number: 99"},
         working_bytes,
         StatusText::of("Meas.txt folder must be an existing folder; not saved: ", "nowhere",
                        "; also not saved: Sampling; nothing saved")},
        {"no Tovu.bin: none is made",
         std::nullopt,
         {"meas123", "dat", "0", "120"},
         {"Ilegal number: 0"},
         std::nullopt,
         StatusText::of("Idle must be a number above 0; not saved: ", "0", "; nothing saved")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove("Tovu.bin");
        if (row.before) write_file("Tovu.bin", *row.before);
        std::vector<std::string> messages;
        const SaveSummary saved = save_parm(
            row.texts, [&](const std::string& m) { messages.push_back(m); }, kParmFileName, disk_files(),
            SaveRule::AllOrNothing);
        EXPECT_EQ(messages, row.messages);
        EXPECT_EQ(saved.status, row.status);
        ASSERT_EQ(std::filesystem::exists("Tovu.bin"), row.after.has_value());
        if (row.after) {
            EXPECT_EQ(read_file("Tovu.bin"), *row.after);
        }
    }

    // A file that cannot be written is reported once, after the fields were tested.
    testing::FakeFiles disk;
    testing::FaultFiles files(disk);
    files.write_fault = testing::WriteFault::WriteFails;
    std::vector<std::string> messages;
    const SaveSummary failed = save_parm(
        {"meas123", "dat", "1500", "120"}, [&](const std::string& m) { messages.push_back(m); }, "Tovu.bin", files,
        SaveRule::AllOrNothing);
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot write " + bin + ": No space left on device"});
    EXPECT_EQ(failed.saved, 0);
    EXPECT_EQ(failed.status, StatusText::of("Settings not saved (No space left on device): ", bin));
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
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Not found directory for  | meas123 0", "Ilegal number: -1 | meas123 0"}));
    EXPECT_EQ(load_parm().texts[3], "150");
}

TEST_F(SaveParm, NonAsciiDirectoriesAreStoredInThePlatformsEncoding) {
    const std::string cafe = "caf\xC3\xA9";    // "café"
    const std::string omega = "\xCE\xA9mega";  // "Ωmega"
    std::filesystem::create_directory(std::filesystem::path(std::u8string(u8"caf\u00E9")));
    std::filesystem::create_directory(std::filesystem::path(std::u8string(u8"\u03A9mega")));
    const auto messages = save({omega, cafe, "1", "100"});
    const auto bytes = read_file("Tovu.bin");
    ASSERT_EQ(bytes.size(), kParmRecordSize);
#ifdef _WIN32
    // Windows-1252 cannot hold "Ω": the field is refused as a missing directory would be.
    EXPECT_EQ(messages, (std::vector<std::string>{"Not found directory for Meas.txt\r\n" + omega}));
    EXPECT_EQ(bytes.substr(0, 256), std::string(256, '\0'));
    EXPECT_EQ(bytes.substr(256, 5), "caf\xE9 ");
    EXPECT_EQ(load_parm().texts, (ParmTexts{std::string(256, '\0'), cafe, "1", "100"}));
#else
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(bytes.substr(0, 7), omega + " ");
    EXPECT_EQ(bytes.substr(256, 6), cafe + " ");
    EXPECT_EQ(load_parm().texts, (ParmTexts{omega, cafe, "1", "100"}));
#endif
}

TEST_F(SaveParm, AFileThatCannotBeWrittenIsReportedAndFieldsStillTested) {
    std::filesystem::create_directory("Tovu.bin");
    const auto messages = save({"meas123", "dat", "0", "120"});
#ifdef _WIN32
    const std::string reason = platform::error_text(ERROR_ACCESS_DENIED);
#else
    const std::string reason = "Is a directory";
#endif
    const std::string expected_start = "Cannot write " + path_text(dir() / "Tovu.bin") + ": " + reason;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], expected_start);
    EXPECT_EQ(messages[1], "Ilegal number: 0");
    EXPECT_TRUE(std::filesystem::is_directory("Tovu.bin"));
}

TEST_F(SaveParm, AFailingWriteOrCloseIsReportedOnceAndTheSaveSaysSo) {
    using testing::WriteFault;
    std::filesystem::create_directory("meas");
    const std::string bin = (dir() / "Tovu.bin").string();
    const struct {
        WriteFault fault;
        std::string reason;
        std::size_t records_written;  // what reached the disk, whole or (a short write) in part
    } rows[] = {
        {WriteFault::OpenFails, "Permission denied", 0},
        {WriteFault::WriteFails, "No space left on device", 0},
        {WriteFault::ShortWrite, "only 10 of 774 bytes were written", 1},
        {WriteFault::CloseFails, "Input/output error", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        testing::FakeFiles disk;
        testing::FaultFiles files(disk);
        files.write_fault = row.fault;
        std::vector<std::string> messages;
        const SaveSummary saved = save_parm(
            {"meas", "nowhere", "1500", "120"}, [&](const std::string& m) { messages.push_back(m); }, "Tovu.bin",
            files);
        // A file that cannot be opened or written is reported at once; a failing close at the end.
        const std::string cannot_write = "Cannot write " + bin + ": " + row.reason;
        const std::string not_found = "Not found directory for Meas.dat\r\nnowhere";
        const auto expected = row.fault == WriteFault::CloseFails ? std::vector<std::string>{not_found, cannot_write}
                                                                  : std::vector<std::string>{cannot_write, not_found};
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(disk.written.size(), row.records_written);
        EXPECT_TRUE(saved.write_failed);
        EXPECT_EQ(saved.status, StatusText::of("Settings not saved (" + row.reason + "): ", bin));
    }
}

}  // namespace
}  // namespace tovu
