#include "history_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "clock_text.h"
#include "fault_files.h"
#include "recent_readings.h"
#include "temp_dir_test.h"
#include "windows_api.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::TempDirTest;

// 2026-03-15 14:39:07 UTC.
const ReadingTime kT0 = std::chrono::system_clock::from_time_t(1'773'585'547);

std::array<std::uint32_t, 4> bits(const std::array<float, 4>& values) {
    return {std::bit_cast<std::uint32_t>(values[0]), std::bit_cast<std::uint32_t>(values[1]),
            std::bit_cast<std::uint32_t>(values[2]), std::bit_cast<std::uint32_t>(values[3])};
}

void expect_same_reading(const Reading& got, const Reading& want) {
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.record.Count, want.record.Count);
    EXPECT_EQ(got.record.Stamp, want.record.Stamp);
    EXPECT_EQ(bits(got.record.M), bits(want.record.M));  // the same floats, -0 and all
}

TEST(HistoryLine, ValuesAreTheShortestTextsOfTheSameFloats) {
    // The date-time (tested above) in the system's zone, then the fields of the reading.
    const std::string time = format_iso8601(kT0) + ',';
    const struct {
        const char* name;
        Reading reading;
        const char* fields;
    } rows[] = {
        {"four values",
         {kT0, {4, 1234567890, {12.5f, -2.5f, 101.25f, 0.75f}}},
         "4,1234567890,12.5,-2.5,101.25,0.75\r\n"},
        {"values past the count are zero",
         {kT0, {2, 1234567890, {1.5f, 2.25f, 0, 0}}},
         "2,1234567890,1.5,2.25,0,0\r\n"},
        {"decimals that are not exact in binary",
         {kT0, {3, -7, {0.1f, 123456.79f, 1.0005f, 0}}},
         "3,-7,0.1,123456.79,1.0005,0\r\n"},
        {"extremes of single precision",
         {kT0,
          {4,
           std::numeric_limits<std::int32_t>::min(),
           {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::min(), -0.0f}}},
         "4,-2147483648,3.4028235e+38,1e-45,-1.1754944e-38,-0\r\n"},
        {"count 0", {kT0, {0, 0, {}}}, "0,0,0,0,0,0\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string expected = time + row.fields;
        EXPECT_EQ(format_history_line(row.reading), expected);
        std::string_view line(expected);
        line.remove_suffix(2);
        const auto back = parse_history_line(line);
        ASSERT_TRUE(back.has_value());
        expect_same_reading(*back, row.reading);
    }
}

TEST(HistoryLine, ReadsQuotedFieldsAndSkipsWhatIsNoReading) {
    const auto quoted = parse_history_line(R"("2026-03-15T14:39:07Z","2","12","1.5","2","0","0",extra)");
    ASSERT_TRUE(quoted.has_value());
    expect_same_reading(*quoted, {kT0, {2, 12, {1.5f, 2, 0, 0}}});

    const char* rejected[] = {
        "Time,Count,Stamp,M0,M1,M2,M3",
        "2026-03-15T14:39:07Z,5,12,1,2,3,4",  // count above four
        "2026-03-15T14:39:07Z,-1,12,1,2,3,4",
        "2026-03-15T14:39:07Z,x,12,1,2,3,4",
        "2026-03-15T14:39:07Z,2,2147483648,1,2,0,0",  // stamp beyond 32 bits
        "2026-03-15T14:39:07Z,2,12,1e39,2,0,0",       // beyond single precision
        "2026-03-15T14:39:07Z,2,12,nan,2,0,0",
        "2026-03-15T14:39:07Z,2,12,inf,2,0,0",
        "2026-03-15T14:39:07Z,2,12,1.5,2,0",  // a field short
        "2026-03-15T14:39:07Z,2,12, 1.5,2,0,0",
        "2026-03-15T14:39:07Z,2,12,1.5,2,0,0\"",
        "\"2026-03-15T14:39:07Z,2,12,1.5,2,0,0",  // unclosed quote
        "\"2026-03-15T14:39:07Z\"x,2,12,1.5,2,0,0",
        "2026-03-15T14:39:07,2,12,1.5,2,0,0",
        "",
    };
    for (const char* line : rejected) EXPECT_EQ(parse_history_line(line), std::nullopt) << line;
}

// Why a directory cannot be read as the history file: POSIX opens it and finds it is no regular
// file, Windows refuses to open it.
#ifdef _WIN32
const std::string kDirectoryNotRead = platform::error_text(ERROR_ACCESS_DENIED);
const std::string kDirectoryNotWritten = kDirectoryNotRead;
#else
const std::string kDirectoryNotRead = "not a regular file";
const std::string kDirectoryNotWritten = "Is a directory";
#endif

class HistoryFile : public TempDirTest {
protected:
    std::string path(const char* name) const { return (dir() / name).string(); }
};

TEST_F(HistoryFile, AppendsLinesAfterOneHeaderAndReadsThemBack) {
    const std::string earlier_line = "2026-03-14T10:00:00+00:00,1,5,9,0,0,0\r\n";
    const struct {
        const char* name;
        std::optional<std::string> before;  // the file's bytes before; nullopt: no file
        std::string kept;                   // what is in front of the first new line
        std::size_t earlier;                // readings the file held before
    } rows[] = {
        {"new file", std::nullopt, std::string(kHistoryHeader), 0},
        {"empty file", "", std::string(kHistoryHeader), 0},
        {"file of another run", std::string(kHistoryHeader) + earlier_line, std::string(kHistoryHeader) + earlier_line,
         1},
        {"lines ending in LF", "Time,Count,Stamp,M0,M1,M2,M3\n2026-03-14T10:00:00+00:00,1,5,9,0,0,0\n",
         "Time,Count,Stamp,M0,M1,M2,M3\n2026-03-14T10:00:00+00:00,1,5,9,0,0,0\n", 1},
    };
    const std::vector<Reading> readings = {
        {kT0, {4, 1234567890, {12.5f, -2.5f, 101.25f, 0.75f}}},
        {kT0 + 61s, {2, 1234567891, {0.1f, 3e-7f, 0, 0}}},
        {kT0 + 122s, {1, 1234567892, {-0.0f, 0, 0, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = path("history.csv");
        std::filesystem::remove(file);
        if (row.before) write_file(file, *row.before);

        std::string expected = row.kept;
        for (const Reading& reading : readings) {
            const HistoryAppend appended = append_history(file, reading);
            EXPECT_EQ(appended.error, "");
            EXPECT_EQ(appended.ended_line, "");
            expected += format_history_line(reading);
        }
        EXPECT_EQ(read_file(file), expected);

        const HistoryTail tail = read_history_tail(file, 10);
        EXPECT_EQ(tail.error, "");
        ASSERT_EQ(tail.readings.size(), readings.size() + row.earlier);
        if (row.earlier) {
            EXPECT_EQ(tail.readings[0].record.M[0], 9.0f);
        }
        for (std::size_t i = 0; i < readings.size(); ++i)
            expect_same_reading(tail.readings[row.earlier + i], readings[i]);
    }
}

TEST_F(HistoryFile, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
    std::filesystem::create_directories("gone");
    std::filesystem::create_directories("a-directory");
    write_file("unwritable.csv", std::string(kHistoryHeader));
    const std::string notes = "notes\n" + std::string(kMaxHistoryLineBytes + 1, 'x');
    write_file("notes.txt", notes);
#ifdef _WIN32
    // As when a spreadsheet program has the file open: another handle that shares it with readers only.
    const HANDLE held = CreateFileW((dir() / "unwritable.csv").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool root = false;
    const std::string missing = platform::error_text(ERROR_PATH_NOT_FOUND);
    const std::string unwritable = platform::error_text(ERROR_SHARING_VIOLATION);
#else
    std::filesystem::permissions("unwritable.csv", std::filesystem::perms::owner_read);
    const bool root = geteuid() == 0;  // root writes read-only files all the same
    const std::string missing = "No such file or directory";
    const std::string unwritable = "Permission denied";
#endif

    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } rows[] = {
        {"its directory vanished", path("gone/history.csv"), missing},
        {"a directory", path("a-directory"), kDirectoryNotWritten},
        {"a file that may not be written", path("unwritable.csv"), unwritable},
        {"a path holding a NUL", std::string("history\0.csv", 12), "the path holds a NUL character at byte 8"},
        {"no path", "", "the path is empty"},
        // Not the rest of a line of its own: nothing is written after it.
        {"a file whose last line is longer than any history line", path("notes.txt"),
         "its last line is unfinished and longer than any history line"},
    };
    std::filesystem::remove("gone");
    const Reading reading{kT0, {1, 5, {2.5f, 0, 0, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (root && row.path == path("unwritable.csv")) {
            std::cout << "[ SKIPPED  ] " << row.name << ": the tests run as root\n";
            continue;
        }
        EXPECT_EQ(append_history(row.path, reading).error, row.reason);
    }
#ifdef _WIN32
    CloseHandle(held);
#endif
    EXPECT_FALSE(std::filesystem::exists("gone"));
    if (!root) {
        EXPECT_EQ(read_file("unwritable.csv"), kHistoryHeader);
    }
    EXPECT_TRUE(std::filesystem::is_directory("a-directory"));
    EXPECT_EQ(read_file("notes.txt"), notes);
}

// A write that fails or is cut short leaves what it wrote, and nothing before it is cut; the next
// append, on a disk that works again, ends what is unfinished and follows it.
TEST_F(HistoryFile, AFailedAppendLeavesWhatItWroteAndTheNextAppendEndsIt) {
    using testing::WriteFault;
    const std::string earlier = std::string(kHistoryHeader) + "2026-03-14T10:00:00+00:00,1,5,9,0,0,0\r\n";
    const std::string unfinished = "2026-03-14T10:01:00+00:00,4,6,1,2,9.5,12";
    const Reading reading{kT0, {4, 1234567890, {1.5f, 2.25f, 9.5f, 123.25f}}};
    const std::string line = format_history_line(reading);
    const std::string first = std::string(kHistoryHeader) + line;  // what a new file gets in one write
    const Reading next{kT0 + 61s, {1, 1234567891, {7, 0, 0, 0}}};
    const std::string next_line = format_history_line(next);
    const auto short_write = [](const std::string& bytes) {
        return "only 10 of " + std::to_string(bytes.size()) + " bytes were written";
    };
    const struct {
        const char* name;
        WriteFault fault;
        std::optional<std::string> before;  // nullopt: no file
        std::string reason;
        std::string ended;                 // the unfinished line this append ended
        std::optional<std::string> after;  // nullopt: no file
        std::string then;                  // after the next append
        std::string then_ended;            // the unfinished line the next append ended
    } rows[] = {
        {"no fault", WriteFault::None, earlier, "", "", earlier + line, earlier + line + next_line, ""},
        {"no fault, an unfinished line ended first", WriteFault::None, earlier + unfinished, "", unfinished,
         earlier + unfinished + "\r\n" + line, earlier + unfinished + "\r\n" + line + next_line, ""},
        {"cannot be opened", WriteFault::OpenFails, std::nullopt, "Permission denied", "", std::nullopt, "", ""},
        {"cannot be opened, a file there", WriteFault::OpenFails, earlier + unfinished, "Permission denied", "",
         earlier + unfinished, earlier + unfinished + "\r\n" + next_line, unfinished},
        {"the write fails", WriteFault::WriteFails, earlier, "No space left on device", "", earlier,
         earlier + next_line, ""},
        {"the write fails, a new file", WriteFault::WriteFails, std::nullopt, "No space left on device", "", "",
         std::string(kHistoryHeader) + next_line, ""},
        {"the write fails before the unfinished line is ended", WriteFault::WriteFails, earlier + unfinished,
         "No space left on device", "", earlier + unfinished, earlier + unfinished + "\r\n" + next_line, unfinished},
        {"a short write", WriteFault::ShortWrite, earlier, short_write(line), "", earlier + line.substr(0, 10),
         earlier + line.substr(0, 10) + "\r\n" + next_line, line.substr(0, 10)},
        // Half a header: ended, and the header follows it, as no line end was there yet.
        {"a short write, a new file", WriteFault::ShortWrite, std::nullopt, short_write(first), "", first.substr(0, 10),
         first.substr(0, 10) + "\r\n" + std::string(kHistoryHeader) + next_line, first.substr(0, 10)},
        {"a short write after the unfinished line is ended", WriteFault::ShortWrite, earlier + unfinished,
         short_write("\r\n" + line), unfinished, earlier + unfinished + "\r\n" + line.substr(0, 8),
         earlier + unfinished + "\r\n" + line.substr(0, 8) + "\r\n" + next_line, line.substr(0, 8)},
        // The line is whole; only whether it reached the disk is in doubt.
        {"closing fails", WriteFault::CloseFails, earlier, "Input/output error", "", earlier + line,
         earlier + line + next_line, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = path("history.csv");
        std::filesystem::remove(file);
        if (row.before) write_file(file, *row.before);
        testing::FaultFiles files;
        files.write_fault = row.fault;
        const HistoryAppend appended = append_history(file, reading, files);
        EXPECT_EQ(appended.error, row.reason);
        EXPECT_EQ(appended.ended_line, row.ended);
        ASSERT_EQ(std::filesystem::exists(file), row.after.has_value());
        if (!row.after) continue;
        EXPECT_EQ(read_file(file), *row.after);

        const HistoryAppend then = append_history(file, next);
        EXPECT_EQ(then.error, "");
        EXPECT_EQ(then.ended_line, row.then_ended);
        EXPECT_EQ(read_file(file), row.then);
    }
}

// Every append of a run looks at the file's end again: what another program did to the file
// between two appends (cut it back, left half a line, removed it) is found, and the next line
// follows what is there, an unfinished last line ended first.
TEST_F(HistoryFile, EachAppendFindsWhatAnotherProgramDidToTheFile) {
    const auto reading = [](int n) { return Reading{kT0 + std::chrono::minutes(n), {1, n, {float(n), 0, 0, 0}}}; };
    const auto line = [&](int n) { return format_history_line(reading(n)); };
    const std::string earlier = std::string(kHistoryHeader) + line(0);
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;  // made to the file between the two appends
        std::string after;
    } rows[] = {
        {"left alone", [](const std::string&) {}, earlier + line(1) + line(2)},
        {"cut back to nothing", [](const std::string& file) { std::filesystem::resize_file(file, 0); },
         std::string(kHistoryHeader) + line(2)},
        {"cut inside the last line",
         [](const std::string& file) { std::filesystem::resize_file(file, std::filesystem::file_size(file) - 9); },
         earlier + line(1).substr(0, line(1).size() - 9) + "\r\n" + line(2)},
        {"half a line appended",
         [](const std::string& file) { std::ofstream(file, std::ios::app | std::ios::binary) << "2026-03-15T15:00"; },
         earlier + line(1) + "2026-03-15T15:00\r\n" + line(2)},
        {"removed", [](const std::string& file) { std::filesystem::remove(file); },
         std::string(kHistoryHeader) + line(2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = path("history.csv");
        write_file(file, earlier);
        RecentReadings run(file);
        EXPECT_EQ(run.add(reading(1)).failure.text, "");
        row.change(file);
        EXPECT_EQ(run.add(reading(2)).failure.text, "");
        EXPECT_EQ(read_file(file), row.after);
    }
}

// A last line without its line end is never cut: the next append keeps it byte for byte, ends it
// (a lone CR with the LF it lacks) and writes the new line after it, and the caller is told once.
// Until then it is no reading: the rest of a write that did not finish may read as one (here
// Meas4, 123.25, cut to "12").
TEST_F(HistoryFile, AnUnfinishedLastLineIsKeptEndedAndNamedOnce) {
    const std::string file = path("history.csv");
    const Reading first{kT0, {4, 1234567890, {1.5f, 2.25f, 9.5f, 123.25f}}};
    const std::string first_line = format_history_line(first);
    const std::string whole = std::string(kHistoryHeader) + first_line;
    const std::string cut = format_history_line({kT0 + 60s, first.record}).substr(0, 54);
    ASSERT_TRUE(cut.ends_with(",9.5,12")) << cut;
    const std::string other = "2026-03-15T14:41:00+00:00,2,1000000002,42,0,0,0";  // another program's line
    const std::string a_reading =
        "The history file's last line had no line end; it is kept, ended and read as a "
        "reading (a value at its end may have been cut short): " +
        file;
    const std::string no_reading =
        "The history file's last line was cut short (an append that did not finish); it "
        "is kept, ended and read as no reading: " +
        file;
    const struct {
        const char* name;
        std::string before;
        std::string kept;                         // the file up to the new line
        std::string message;                      // what the append says of it
        std::vector<std::int32_t> stamps_before;  // the tail read before the append
    } rows[] = {
        {"a reading without its line end", whole + other, whole + other + "\r\n", a_reading, {1234567890}},
        {"a value cut short", whole + cut, whole + cut + "\r\n", a_reading, {1234567890}},
        {"cut between CR and LF", whole + other + "\r", whole + other + "\r\n", a_reading, {1234567890}},
        {"cut inside the fields",
         whole + cut.substr(0, 30),
         whole + cut.substr(0, 30) + "\r\n",
         no_reading,
         {1234567890}},
        // Lines ending in LF alone get a CR LF all the same: the history's own line end.
        {"lines ending in LF",
         "Time,Count,Stamp,M0,M1,M2,M3\n" + other,
         "Time,Count,Stamp,M0,M1,M2,M3\n" + other + "\r\n",
         a_reading,
         {}},
        {"a CSV given by mistake keeps its last row",
         "name,value\r\nalpha,1\r\nbeta,2",
         "name,value\r\nalpha,1\r\nbeta,2\r\n",
         no_reading,
         {}},
        // No line end at all yet: the header follows it.
        {"half a header", "Time,Count,Sta", "Time,Count,Sta\r\n" + std::string(kHistoryHeader), no_reading, {}},
        {"ending in its line end: nothing to say", whole, whole, "", {1234567890}},
    };
    const Reading next{kT0 + 120s, {2, 1234567891, {3, 4, 0, 0}}};
    const Reading after{kT0 + 180s, {1, 1234567892, {5, 0, 0, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(file, row.before);
        RecentReadings recent(file);
        EXPECT_EQ(recent.load().text, "");
        std::vector<std::int32_t> stamps;
        for (std::size_t i = 0; i < recent.history().size(); ++i) stamps.push_back(recent.history()[i].record.Stamp);
        EXPECT_EQ(stamps, row.stamps_before);
        EXPECT_EQ(read_file(file), row.before);  // loading writes nothing

        const AddedReading added = recent.add(next);
        EXPECT_EQ(added.failure.text, "");
        EXPECT_EQ(added.ended_line.text, row.message);
        EXPECT_EQ(read_file(file), row.kept + format_history_line(next));
        // Said once: the line is ended now.
        const AddedReading again = recent.add(after);
        EXPECT_EQ(again.ended_line.text, "");
        EXPECT_EQ(read_file(file), row.kept + format_history_line(next) + format_history_line(after));
    }
}

TEST_F(HistoryFile, TailOfSmallFiles) {
    const std::string a = "2026-03-15T14:39:07+00:00,1,1,1,0,0,0\r\n";
    const std::string b = "2026-03-15T14:40:08+00:00,2,2,2,3,0,0\r\n";
    const std::string c = "2026-03-15T14:41:09+00:00,1,3,4,0,0,0\r\n";
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: no file
        std::size_t max;
        std::vector<std::int32_t> stamps;
    } rows[] = {
        {"no file", std::nullopt, 5, {}},
        {"empty file", "", 5, {}},
        {"header only", std::string(kHistoryHeader), 5, {}},
        {"fewer lines than asked for", std::string(kHistoryHeader) + a + b + c, 5, {1, 2, 3}},
        {"only the last ones", std::string(kHistoryHeader) + a + b + c, 2, {2, 3}},
        {"none asked for", std::string(kHistoryHeader) + a + b, 0, {}},
        {"damaged and blank lines skipped",
         a + "2026-03-15T14:39:07+00:00,1,9,\r\n\r\n\n" + "garbage\n" + b,
         5,
         {1, 2}},
        {"no header", a + b, 5, {1, 2}},
        // The rest of a write that did not finish is no reading, though it reads as one.
        {"unfinished last line", std::string(kHistoryHeader) + a + b + c.substr(0, c.size() - 2), 5, {1, 2}},
        {"unfinished last line, only the last ones", std::string(kHistoryHeader) + a + b + c.substr(0, 30), 1, {2}},
        {"only an unfinished line", c.substr(0, c.size() - 1), 5, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = path("history.csv");
        std::filesystem::remove(file);
        if (row.bytes) write_file(file, *row.bytes);
        const HistoryTail tail = read_history_tail(file, row.max);
        EXPECT_EQ(tail.error, "");
        std::vector<std::int32_t> stamps;
        for (const Reading& r : tail.readings) stamps.push_back(r.record.Stamp);
        EXPECT_EQ(stamps, row.stamps);
    }
    std::filesystem::create_directory("a-directory");
    EXPECT_EQ(read_history_tail(path("a-directory"), 5).error, kDirectoryNotRead);
}

// Bytes this process has read so far; nullopt without I/O accounting. Linux counts them in
// /proc/self/io, Windows in the process's I/O counters (which Wine leaves at zero).
std::optional<std::uint64_t> bytes_read_so_far() {
#ifdef _WIN32
    IO_COUNTERS counters{};
    if (GetProcessIoCounters(GetCurrentProcess(), &counters)) return counters.ReadTransferCount;
#else
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
#endif
    return std::nullopt;
}

TEST_F(HistoryFile, TailOfALargeFileReadsOnlyItsEnd) {
    // A year and more of readings at one a minute would be tens of MB; 80,000 lines make 4 MB.
    const std::string file = path("history.csv");
    {
        std::ofstream out(file, std::ios::binary);
        out << kHistoryHeader;
        for (int i = 0; i < 80'000; ++i)
            out << format_history_line({kT0 + std::chrono::minutes(i), {2, i, {float(i) / 8, -float(i), 0, 0}}});
        ASSERT_TRUE(out.good());
    }
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 4'000'000u);

    const auto before = bytes_read_so_far();
    const HistoryTail tail = read_history_tail(file, kTrendReadings);
    const auto after = bytes_read_so_far();

    EXPECT_EQ(tail.error, "");
    ASSERT_EQ(tail.readings.size(), kTrendReadings);
    for (std::size_t k = 0; k < kTrendReadings; ++k) {
        const int i = 80'000 - static_cast<int>(kTrendReadings) + static_cast<int>(k);
        expect_same_reading(tail.readings[k], {kT0 + std::chrono::minutes(i), {2, i, {float(i) / 8, -float(i), 0, 0}}});
    }
    if (!before || !after || *after == *before) GTEST_SKIP() << "the system does not count the bytes a process reads";
    // The tail read, and (Linux) the few hundred bytes of /proc/self/io read between the two counts.
    EXPECT_LE(*after - *before, (kTrendReadings + 1) * kMaxHistoryLineBytes + 4096);
}

TEST_F(HistoryFile, RecentReadingsLoadTheTailAndAppendEachReading) {
    const std::string file = path("history.csv");
    std::string before(kHistoryHeader);
    for (int i = 0; i < 5; ++i) before += format_history_line({kT0 + std::chrono::minutes(i), {1, i, {float(i)}}});
    write_file(file, before);

    RecentReadings recent(file, disk_files(), 3);
    EXPECT_EQ(recent.load().text, "");
    ASSERT_EQ(recent.history().size(), 3u);
    EXPECT_EQ(recent.history()[0].record.Stamp, 2);
    EXPECT_EQ(recent.history()[2].record.Stamp, 4);
    EXPECT_EQ(read_file(file), before);  // loading writes nothing

    const Reading next{kT0 + 10min, {1, 10, {10}}};
    EXPECT_EQ(recent.add(next).failure.text, "");
    EXPECT_EQ(read_file(file), before + format_history_line(next));
    EXPECT_EQ(recent.history()[2], next);

    // A history file that fails loses no reading from the ring.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const Reading last{kT0 + 11min, {1, 11, {11}}};
    EXPECT_EQ(recent.add(last).failure.text,
              "Reading transferred, but the history file could not be written (" + kDirectoryNotWritten + "): " + file);
    EXPECT_EQ(recent.history()[2], last);
    RecentReadings unreadable(file);
    EXPECT_EQ(unreadable.load().text, "The history file could not be read (" + kDirectoryNotRead + "): " + file);
    EXPECT_TRUE(unreadable.history().empty());

    RecentReadings without;
    EXPECT_EQ(without.load().text, "");
    const AddedReading added = without.add(next);
    EXPECT_EQ(added.failure.text, "");
    EXPECT_EQ(added.ended_line.text, "");
    EXPECT_EQ(without.history().size(), 1u);
}

}  // namespace
}  // namespace tovu
