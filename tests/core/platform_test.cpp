#include "platform.h"
#include "scoped_time_zone.h"

#include "history_file.h"
#include "instance_lock.h"
#include "meas_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "temp_dir_test.h"
#include "zone_rules.h"

#include "windows_api.h"

namespace tovu {
namespace {

using platform::PathKind;
using testing::kCentralEuropean;
using testing::kUtc;
using testing::native;
using testing::path_text;
using testing::TempDirTest;
using testing::zone_local_time;
using testing::ZoneRules;

// A device every system has, which is not a regular file.
#ifdef _WIN32
const std::string kDevice = "NUL";
#else
const std::string kDevice = "/dev/null";
#endif

std::string shown(const std::tm& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst > 0 ? " DST" : "");
    return text;
}

// The zones the tests give as rules, to stand for the system's time zone where a test needs one:
// the calculation they use agrees with the system's own.
// Southern hemisphere: summer time from the first Sunday of October to the first Sunday of April.
constexpr ZoneRules kSydney{600, 660, {10, 1, 0, 2}, {4, 1, 0, 3}};
// Second Sunday of March to the first Sunday of November.
constexpr ZoneRules kUsEastern{-300, -240, {3, 2, 0, 2}, {11, 1, 0, 2}};

TEST(PlatformLocalTime, ZoneRulesGiveTheLocalClock) {
    const struct {
        const char* name;
        std::time_t utc;
        const ZoneRules& zone;
        const char* local;
    } rows[] = {
        {"UTC", 1'773'585'547, kUtc, "2026-03-15 14:39:07"},
        {"CET in winter", 1'773'585'547, kCentralEuropean, "2026-03-15 15:39:07"},
        {"CET a second before summer time", 1'774'745'999, kCentralEuropean, "2026-03-29 01:59:59"},
        {"CET summer time begins", 1'774'746'000, kCentralEuropean, "2026-03-29 03:00:00 DST"},
        {"CET last second of summer time", 1'792'889'999, kCentralEuropean, "2026-10-25 02:59:59 DST"},
        {"CET back to 02:00", 1'792'890'000, kCentralEuropean, "2026-10-25 02:00:00"},
        {"Sydney summer, new year", 1'767'225'600, kSydney, "2026-01-01 11:00:00 DST"},
        {"Sydney winter", 1'782'864'000, kSydney, "2026-07-01 10:00:00"},
        {"Sydney summer time ends", 1'775'318'400, kSydney, "2026-04-05 02:00:00"},
        {"US Eastern before the second Sunday of March", 1'772'953'199, kUsEastern, "2026-03-08 01:59:59"},
        {"US Eastern summer time", 1'772'953'200, kUsEastern, "2026-03-08 03:00:00 DST"},
        {"US Eastern across the year's end", 1'767'225'600, kUsEastern, "2025-12-31 19:00:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(zone_local_time(row.utc, row.zone)), row.local);
    }
}

#ifdef _WIN32
TEST(PlatformLocalTime, TheSystemZoneIsTheOneWindowsReports) {
    const auto zone = testing::system_zone();
    ASSERT_TRUE(zone.has_value());
    for (std::time_t t = 1'767'225'600; t < 1'798'761'600; t += 7 * 86'400 + 3'607) {
        SCOPED_TRACE(t);
        EXPECT_EQ(shown(platform::local_time(t)), shown(zone_local_time(t, *zone)));
    }
}
#else
TEST(PlatformLocalTime, ZoneRulesAgreeWithTheCLibrary) {
    const struct {
        const char* tz;
        const ZoneRules& zone;
    } rows[] = {
        {"UTC0", kUtc},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kCentralEuropean},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", kSydney},
        {"EST5EDT,M3.2.0,M11.1.0", kUsEastern},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tz);
        const testing::ScopedTimeZone zone(row.tz);
        // Every 15 minutes and 7 seconds through 2024 to 2027, which meets every switch's hour.
        int differences = 0;
        for (std::time_t t = 1'704'067'200; t < 1'830'297'600 && differences < 5; t += 907) {
            const std::string expected = shown(platform::local_time(t));
            const std::string got = shown(zone_local_time(t, row.zone));
            if (got != expected) {
                ++differences;
                ADD_FAILURE() << "at " << t << ": " << got << " instead of " << expected;
            }
        }
    }
}
#endif

class PlatformFiles : public TempDirTest {};

TEST_F(PlatformFiles, PathKindsFollowWhatIsThere) {
    write_file("file", "x");
    std::filesystem::create_directory("dir");
    const struct {
        const char* name;
        std::string path;
        PathKind kind;
    } rows[] = {
        {"regular file", "file", PathKind::RegularFile},
        {"directory", "dir", PathKind::Directory},
        {"directory and separator and dot", native("dir/."), PathKind::Directory},
        {"missing", "none", PathKind::Missing},
        {"missing directory on the way", native("none/file"), PathKind::Missing},
        {"absolute path", path_text(dir() / "dir"), PathKind::Directory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::path_kind(row.path), row.kind);
    }
    // Save PARM's directory test: Linux says "not a directory", Windows drops the "\.".
    EXPECT_NE(platform::path_kind(native("file/.")), PathKind::Directory);
}

// An opening for a regular file only looks at what the path names first: nothing else is opened.
TEST_F(PlatformFiles, OpenReadRegularOpensOnlyARegularFile) {
    write_file("file", "x");
    std::filesystem::create_directory("dir");
    const struct {
        const char* name;
        std::string path;
        bool opens;
        platform::ErrorCode error;  // when it does not; 0: the path names nothing
    } rows[] = {
        {"regular file", "file", true, 0},
#ifdef _WIN32
        {"directory", "dir", false, ERROR_ACCESS_DENIED},  // Windows opens no directory for reading
#else
        {"directory", "dir", false, platform::kNotRegularFile},
#endif
        {"a device", kDevice, false, platform::kNotRegularFile},
        {"missing", "none", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::File file;
        EXPECT_EQ(file.open_read_regular(row.path), row.opens);
        if (row.opens) {
            char byte = 0;
            EXPECT_EQ(file.read(&byte, 1), 1);
            EXPECT_EQ(byte, 'x');
        } else if (row.error != 0) {
            EXPECT_EQ(file.error(), row.error);
        } else {
            EXPECT_TRUE(platform::is_missing(file.error())) << platform::error_text(file.error());
        }
    }
    EXPECT_EQ(platform::error_text(platform::kNotRegularFile), "not a regular file");
}

#ifndef _WIN32
// What Meas.txt is may change while it is opened (a producer that swaps a FIFO, a link and a file
// into its place): an opening succeeds only with a regular file, and otherwise says that it found
// none or that the kind changed, never following what was put in place.
TEST_F(PlatformFiles, OpenReadRegularRefusesAKindThatChangesWhileItOpens) {
    write_file("target", "x");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::filesystem::create_symlink(dir() / "target", "link");
    write_file("Meas.txt", "x");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Each kind in turn, put in place in one step (rename), so the path always names something.
        const char* kinds[] = {"fifo", "link", "file"};
        for (int i = 0; !stop; ++i) {
            const std::string spare = std::string("spare-") + kinds[i % 3];
            if (i % 3 == 0) ::mkfifo(spare.c_str(), 0600);
            if (i % 3 == 1) ::symlink((dir() / "target").c_str(), spare.c_str());
            if (i % 3 == 2) write_file(spare, "x");
            ::rename(spare.c_str(), "Meas.txt");
        }
    });
    for (int i = 0; i < 3000; ++i) {
        platform::File file;
        if (file.open_read_regular("Meas.txt")) {
            ASSERT_TRUE(file.is_regular());
        } else {
            ASSERT_TRUE(file.error() == platform::kNotRegularFile || file.error() == platform::kChangedKind)
                << platform::error_text(file.error());
        }
    }
    stop = true;
    swapper.join();
    // Once the swaps are over, a regular file in place opens (on a busy machine the loop above may
    // never have caught one still).
    write_file("spare", "x");
    ASSERT_EQ(::rename("spare", "Meas.txt"), 0);
    platform::File file;
    EXPECT_TRUE(file.open_read_regular("Meas.txt")) << platform::error_text(file.error());
}
#endif

TEST_F(PlatformFiles, BytesGoThroughUnchangedAndWritesStayInPlace) {
    // Every byte a text mode would touch: LF, CR LF, Ctrl-Z in the middle, and a lone CR at the end.
    const std::string record("\x0A\x0D\x0A\x1A\x00\x7F\xFF\x0D", 8);
    const std::string tail = "\x1A tail kept\n";
    write_file("data", std::string(8, '.') + tail);

    platform::File file;
    ASSERT_TRUE(file.open_write("data"));
    ASSERT_EQ(file.write_at_start(reinterpret_cast<const unsigned char*>(record.data()), record.size()), 8);
    ASSERT_EQ(file.write_at_start(reinterpret_cast<const unsigned char*>(record.data()), record.size()), 8);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_file("data"), record + tail);

    ASSERT_TRUE(file.open_read("data"));
    EXPECT_TRUE(file.is_regular());
    std::string back(64, '?');
    const std::ptrdiff_t n = file.read(back.data(), back.size());
    ASSERT_EQ(n, static_cast<std::ptrdiff_t>(record.size() + tail.size()));
    EXPECT_EQ(back.substr(0, static_cast<std::size_t>(n)), record + tail);
    EXPECT_EQ(file.read(back.data(), back.size()), 0);
    EXPECT_TRUE(file.close());

    // Created when missing, with nothing but the record.
    ASSERT_TRUE(file.open_write("new"));
    EXPECT_EQ(file.write_at_start(reinterpret_cast<const unsigned char*>(record.data()), record.size()), 8);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(read_file("new"), record);
}

TEST_F(PlatformFiles, AppendsLandAtTheEndWhoeverWritesAndReadsAtAnOffset) {
    // Two appending openings of one file, as two Tovu windows sharing a history file would be:
    // neither overwrites the other, whatever its own position.
    platform::File first;
    platform::File second;
    ASSERT_TRUE(first.open_append("log"));  // created
    ASSERT_TRUE(second.open_append("log"));
    const std::string a("a\r\n\x1A", 4);
    const std::string b = "bb\n";
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(first.append(a.data(), a.size()), 4);
        ASSERT_EQ(second.append(b.data(), b.size()), 3);
    }
    const std::string expected = a + b + a + b + a + b;
    EXPECT_EQ(first.size(), expected.size());

    // Reading from an offset, at the end and past it; the appending opening reads too.
    char part[8] = {};
    EXPECT_EQ(second.read_at(part, 3, 4), 3);
    EXPECT_EQ(std::string(part, 3), b);
    EXPECT_EQ(first.read_at(part, sizeof part, expected.size() - 2), 2);
    EXPECT_EQ(std::string(part, 2), expected.substr(expected.size() - 2));
    EXPECT_EQ(first.read_at(part, sizeof part, expected.size()), 0);
    EXPECT_EQ(first.read_at(part, sizeof part, expected.size() + 100), 0);
    EXPECT_TRUE(first.close());
    EXPECT_TRUE(second.close());
    EXPECT_EQ(read_file("log"), expected);

    // An existing file keeps its bytes.
    ASSERT_TRUE(first.open_append("log"));
    ASSERT_EQ(first.append("z", 1), 1);
    EXPECT_TRUE(first.close());
    EXPECT_EQ(read_file("log"), expected + "z");

    // Cut back, the file ends there, and the next append lands at the new end for both openings.
    ASSERT_TRUE(first.open_append("log"));
    ASSERT_TRUE(second.open_append("log"));
    ASSERT_TRUE(first.truncate(5));
    EXPECT_EQ(first.size(), 5u);
    ASSERT_EQ(second.append(b.data(), b.size()), 3);
    ASSERT_EQ(first.append("z", 1), 1);
    EXPECT_TRUE(first.close());
    EXPECT_TRUE(second.close());
    EXPECT_EQ(read_file("log"), expected.substr(0, 5) + b + "z");
}

TEST_F(PlatformFiles, FailuresNameTheirCause) {
    platform::File file;
    EXPECT_FALSE(file.open_read("none"));
    EXPECT_TRUE(platform::is_missing(file.error()));
    EXPECT_FALSE(file.open_read(native("none/file")));
    EXPECT_TRUE(platform::is_missing(file.error()));
    EXPECT_FALSE(file.open_write(native("none/file")));
    EXPECT_TRUE(platform::is_missing(file.error()));
    const std::string text = platform::error_text(file.error());
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');

    std::filesystem::create_directory("dir");
    EXPECT_FALSE(file.open_write("dir"));
    EXPECT_FALSE(platform::is_missing(file.error()));
    EXPECT_FALSE(file.is_open());

    ASSERT_TRUE(file.open_read(kDevice));
    EXPECT_FALSE(file.is_regular());
    EXPECT_TRUE(file.close());

    platform::ErrorCode error = 0;
    EXPECT_FALSE(platform::modification_time("none", error));
    EXPECT_TRUE(platform::is_missing(error));
}

bool is_link(const std::filesystem::path& path);

// A symbolic link at `link` to `target` (a folder: a folder link); empty, or why not. On Windows
// with CreateSymbolicLinkW, which needs developer mode or a privilege (libstdc++ makes none
// there); Wine's says it made one and makes nothing.
std::string make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder = false) {
#ifdef _WIN32
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (!CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags))
        return platform::error_text(GetLastError());
    return is_link(link) ? std::string() : "CreateSymbolicLinkW succeeded, but no link is there (Wine's does nothing)";
#else
    std::error_code made;
    if (folder)
        std::filesystem::create_directory_symlink(target, link, made);
    else
        std::filesystem::create_symlink(target, link, made);
    return made ? made.message() : std::string();
#endif
}

// Whether a link (not what it names) stands at `path`.
bool is_link(const std::filesystem::path& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return std::filesystem::is_symlink(path);
#endif
}

// Removes a file or a link to a file or folder (not what it names).
void remove_entry(const std::filesystem::path& path) {
#ifdef _WIN32
    if (!DeleteFileW(path.wstring().c_str())) RemoveDirectoryW(path.wstring().c_str());
#else
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
#endif
}

// No file kind Tovu writes in place is written through a link at its last path component: the
// link is refused, its target keeps its bytes (or is not made), and the reason says so. A link
// among the folders on the way is followed.
TEST_F(PlatformFiles, NoFileIsWrittenThroughALinkAtItsName) {
    namespace fs = std::filesystem;
    fs::create_directory("share");
    const Reading reading{std::chrono::system_clock::time_point{}, {1, 2, {3, 0, 0, 0}}};
    const struct {
        const char* name;
        const char* file;                                           // its name in share/
        std::function<std::string(const std::string& path)> write;  // empty, or why not
    } rows[] = {
        {"Meas.dat", "Meas.dat",
         [](const std::string& path) {
             return write_meas_record(path, {1, 2, {}});
         }},
        {"the history file", "history.csv",
         [&](const std::string& path) { return append_history(path, reading).error; }},
        {"the lock file", "Tovu.lock",
         [](const std::string& path) {
             InstanceLock lock;
             std::string why;
             return lock.acquire(path_text(fs::path(path).parent_path()), "test", why) ? std::string() : why;
         }},
    };
    const std::string victim_bytes = "not Tovu's to write\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path at = dir() / "share" / row.file;
        for (const bool target_exists : {true, false}) {
            SCOPED_TRACE(target_exists ? "a link to a file" : "a link to nothing");
            remove_entry(at);
            remove_entry(dir() / "victim");
            if (target_exists) write_file("victim", victim_bytes);
            if (const std::string why_not = make_link(dir() / "victim", at); !why_not.empty())
                GTEST_SKIP() << "symbolic links cannot be made here: " << why_not;
            const std::string why = row.write(path_text(at));
            EXPECT_NE(why.find("symbolic link; Tovu writes no file through a link"), std::string::npos) << why;
            if (target_exists)
                EXPECT_EQ(read_file("victim"), victim_bytes);
            else
                EXPECT_FALSE(fs::exists("victim"));
            EXPECT_TRUE(is_link(at));
        }
        // The same write through a folder link: followed.
        remove_entry(at);
        ASSERT_EQ(make_link(dir() / "share", dir() / "via", true), "");
        EXPECT_EQ(row.write(path_text(dir() / "via" / row.file)), "");
        remove_entry(dir() / "via");
    }
    platform::File file;
    write_file("victim", victim_bytes);
    ASSERT_EQ(make_link(dir() / "victim", dir() / "link"), "");
    EXPECT_FALSE(file.open_write("link"));
    EXPECT_EQ(file.error(), platform::kRefusedLink);
    EXPECT_EQ(platform::error_text(file.error()), platform::kRefusedLinkText);
    EXPECT_FALSE(file.open_append("link"));
    EXPECT_EQ(file.error(), platform::kRefusedLink);
    // Reading follows a link: Meas.txt and Tovu.bin may be links.
    EXPECT_TRUE(file.open_read("link"));
    EXPECT_TRUE(file.close());
}

// A file written under another name and put in place of the old one in one step.
TEST_F(PlatformFiles, ReplaceFilePutsTheNewFileInPlace) {
    write_file("target", "old contents");
    write_file("new", "new");
    platform::ErrorCode error = 0;
    EXPECT_TRUE(platform::replace_file("new", "target", error)) << platform::error_text(error);
    EXPECT_EQ(read_file("target"), "new");
    EXPECT_FALSE(std::filesystem::exists("new"));
    EXPECT_FALSE(platform::replace_file("missing", "target", error));
    EXPECT_TRUE(platform::is_missing(error)) << platform::error_text(error);
    EXPECT_EQ(read_file("target"), "new");
}

#ifndef _WIN32
// A SIGTERM that comes while the program works (a pass) neither ends it nor is lost: the next wait
// returns at once, and so does every later one. Without a request, a wait lasts its time.
TEST(PlatformStop, ASignalDuringWorkIsTakenByTheNextWait) {
    using namespace std::chrono;
    platform::install_stop_handler();
    auto start = steady_clock::now();
    EXPECT_FALSE(platform::wait_for_stop(milliseconds{50}));
    EXPECT_GE(steady_clock::now() - start, milliseconds{50});
    std::raise(SIGTERM);  // blocked: pending until the wait takes it
    start = steady_clock::now();
    EXPECT_TRUE(platform::wait_for_stop(seconds{10}));
    EXPECT_TRUE(platform::wait_for_stop(seconds{10}));
    EXPECT_LT(steady_clock::now() - start, seconds{5});
}
#endif

}  // namespace
}  // namespace tovu
