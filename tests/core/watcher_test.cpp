/*
 * Checks when a ChangeWatcher reports that Meas.txt has changed, and how stat_file_time reads the
 * time it relies on. Each check() looks up the file's time once and compares it with the last
 * recorded one; the recorded time moves when the caller reports a successful pass through
 * acted_on(). The table test feeds made-up times through FakeTimes, while the StatFileTime tests
 * use real files, the last of them with a real watcher on top. Throughout, a change means that the
 * time moved more than 59.9616 s forward or moved back at all.
 */
#include "watcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "scoped_time_zone.h"
#include "temp_dir_test.h"

#include "windows_api.h"
#include "zone_rules.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::native;
using testing::path_text;
using testing::TempDirTest;

// File times as microseconds after an arbitrary moment in 2026.
FileTime at(std::int64_t micros) {
    return FileTime{std::chrono::seconds{1'780'000'000} + std::chrono::microseconds{micros}};
}

// The step table counts in microseconds, fine enough to place times exactly on and just past the
// threshold.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::optional<std::int64_t> kMissing = std::nullopt;

// One tick: the file's time then, whether the session's pass of a change succeeded (so that it
// calls acted_on), what the check found and LastFileTime afterwards.
struct Step {
    std::optional<std::int64_t> file_time;  // nullopt: the time cannot be read
    // Looked at when the check reports Changed; for other outcomes no pass runs and the value has
    // no effect.
    bool pass_ok;
    TickOutcome outcome;
    // Empty until a first pass has succeeded; an unreadable time or a failed pass leaves it as it
    // was.
    std::optional<std::int64_t> last_after;
};

// A watcher over fake file times that notes each look.
struct FakeTimes {
    std::optional<FileTime> file_time;
    std::vector<std::string> looks;

    ChangeWatcher watcher() {
        ParmRecord parm;
        parm.PathMeas.assign(native("/data/in"));
        // The lookup captures this, so the FakeTimes object has to outlive the watcher and stay
        // where it is. In return a test can change file_time between two checks and the watcher
        // sees the new value at once.
        return ChangeWatcher(parm, [this](const std::string& path) {
            looks.push_back(path);
            FileTimeReading r;
            r.time = file_time;
            // A reading carries either a time or the reason why there is none.
            if (!file_time) r.error = StatusText::of("Meas.txt not found: ", path);
            return r;
        });
    }
};

TEST(ChangeWatcher, TicksActOnlyWhenTheTimeMovedFarEnough) {
    using enum TickOutcome;
    const struct {
        const char* name;
        // The steps of a row run on one watcher and build on each other. A change has to exceed
        // 59'961'600 microseconds: exactly that is Unchanged, one more is Changed. A step back,
        // from 100 s to 0, is acted on at once and becomes the new base, so 50 s is then too close
        // and 61 s is far enough. This also keeps a time set a year ahead from blocking later
        // readings.
        std::vector<Step> steps;
    } rows[] = {
        {"the first tick of the program acts", {{1000, true, Changed, 1000}}},
        {"exactly 60 s later acts", {{0, true, Changed, 0}, {60 * kSecond, true, Changed, 60 * kSecond}}},
        {"59.96 s later does not", {{0, true, Changed, 0}, {59'960'000, true, Unchanged, 0}}},
        {"the threshold itself does not, a microsecond more does",
         {{0, true, Changed, 0}, {59'961'600, true, Unchanged, 0}, {59'961'601, true, Changed, 59'961'601}}},
        {"an unchanged time never acts", {{5, true, Changed, 5}, {5, true, Unchanged, 5}, {5, true, Unchanged, 5}}},
        {"a time that moves backwards is acted on and recorded, once",
         {{100 * kSecond, true, Changed, 100 * kSecond},
          {0, true, Changed, 0},
          {0, true, Unchanged, 0},
          {50 * kSecond, true, Unchanged, 0},
          {61 * kSecond, true, Changed, 61 * kSecond}}},
        {"a time a year ahead does not hold back the readings after it",
         {{365LL * 86400 * kSecond, true, Changed, 365LL * 86400 * kSecond},
          {60 * kSecond, true, Changed, 60 * kSecond},
          {120 * kSecond, true, Changed, 120 * kSecond}}},
        {"a file rewritten every 30 s is acted on every 60 s",
         {{0, true, Changed, 0},
          {30 * kSecond, true, Unchanged, 0},
          {60 * kSecond, true, Changed, 60 * kSecond},
          {90 * kSecond, true, Unchanged, 60 * kSecond},
          {120 * kSecond, true, Changed, 120 * kSecond}}},
        {"a failed pass is not recorded, so the next tick tries again",
         {{0, true, Changed, 0}, {70 * kSecond, false, Changed, 0}, {70 * kSecond, true, Changed, 70 * kSecond}}},
        {"a failed first pass leaves the time empty", {{9, false, Changed, std::nullopt}}},
        {"a missing file changes nothing; its return is said once",
         {{0, true, Changed, 0},
          {kMissing, true, TimeUnreadable, 0},
          {0, true, Unchanged, 0},
          {0, true, Unchanged, 0}}},
        {"a time that cannot be read before any pass leaves the time empty",
         {{kMissing, true, TimeUnreadable, std::nullopt}, {0, false, Changed, std::nullopt}, {0, true, Changed, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new watcher for each row, so that its recorded time starts out empty.
        FakeTimes times;
        auto watcher = times.watcher();
        int step_number = 0;
        // Follows what the watcher has to remember between ticks: the first Unchanged after an
        // unreadable time carries a message, the next one none.
        bool time_was_unreadable = false;
        for (const auto& step : row.steps) {
            SCOPED_TRACE("step " + std::to_string(++step_number));
            times.file_time = step.file_time ? std::optional(at(*step.file_time)) : std::nullopt;
            times.looks.clear();
            const TickCheck checked = watcher.check();
            EXPECT_EQ(checked.outcome, step.outcome);
            if (checked.outcome == Changed) {
                EXPECT_EQ(checked.time, times.file_time);
                // check() does not record the time by itself. Leaving out this call after a failed
                // pass is what makes the next tick report the same change again.
                if (step.pass_ok) watcher.acted_on(checked.time);
            }
            EXPECT_EQ(watcher.last_file_time(), step.last_after ? std::optional(at(*step.last_after)) : std::nullopt);
            // Exactly one look for each check, at the file name joined to the directory. A second
            // look could see a different time from the one that was judged.
            EXPECT_EQ(times.looks, std::vector<std::string>{native("/data/in/Meas.txt")});
            // A failure says why; an unchanged time says nothing, unless the time could not be read before.
            const bool back = step.outcome == Unchanged && time_was_unreadable;
            // Expected to be empty for Changed, filled for TimeUnreadable, and for Unchanged empty
            // unless the file has just come back.
            EXPECT_EQ(checked.status.empty(), step.outcome == Unchanged ? !back : step.outcome == Changed);
            if (back) {
                EXPECT_EQ(checked.status.text, kMeasTxtBack);
            }
            // A Changed tick also ends the unreadable spell, so an Unchanged tick after it has
            // nothing to announce.
            time_was_unreadable = step.outcome == TimeUnreadable;
        }
    }
}

TEST(ChangeWatcher, ANeverSetDirectorySaysWhatToDoWithoutLookingAtTheTime) {
    int lookups = 0;
    ChangeWatcher watcher(ParmRecord{}, [&](const std::string&) {
        ++lookups;
        return FileTimeReading{};
    });
    // A field that was never assigned keeps its 256 NULs in front of the file name, unlike an
    // assigned one, which is joined without padding.
    EXPECT_EQ(watcher.meas_path(), std::string(256, '\0') + native("/Meas.txt"));
    EXPECT_FALSE(watcher.directory_set());
    const TickCheck checked = watcher.check();
    EXPECT_EQ(checked.outcome, TickOutcome::TimeUnreadable);
    EXPECT_EQ(checked.status, StatusText::of(kDirectoryNotSet));
    // The unset directory is noticed before the lookup, which would otherwise be asked for a path
    // starting with NULs.
    EXPECT_EQ(lookups, 0);
}

class StatFileTime : public TempDirTest {};

TEST_F(StatFileTime, ReadsTheExactTimeOrSaysWhyNot) {
    // As fine as the file system keeps it: 1 ns on Linux, 100 ns on Windows.
    const std::chrono::nanoseconds written{1'780'000'000'123'456'789};
    // Rounds down to the step of the file system: with 100 ns the last digits 789 become 700, with
    // 1 ns they stay.
    const auto expected = written - written % testing::kFileTimeStep;
    write_file("Meas.txt", "1,1,1");
    ASSERT_TRUE(testing::set_modification_time("Meas.txt", written));
    const auto reading = stat_file_time(path_text(dir() / "Meas.txt"));
    ASSERT_TRUE(reading.time);
    EXPECT_EQ(reading.time->time_since_epoch(), expected);
    // Makes sure that the rounded time still has a part below a microsecond; otherwise a reading
    // cut to microseconds would pass unnoticed.
    EXPECT_NE(expected % 1'000ns, 0ns);                        // finer than microseconds
    EXPECT_EQ(reading.size, std::optional<std::uint64_t>(5));  // the same look gives the size

    // A missing Meas.txt in a folder that is there, and a missing folder (a share not mounted).
    std::filesystem::create_directory(dir() / "empty");
    const std::string none = path_text(dir() / "empty" / "Meas.txt");
    const auto missing = stat_file_time(none);
    EXPECT_FALSE(missing.time);
#ifdef _WIN32
    const std::string missing_reason = platform::error_text(ERROR_FILE_NOT_FOUND);
#else
    const std::string missing_reason = "No such file or directory";
#endif
    EXPECT_EQ(missing.error, StatusText::of("Meas.txt not found (" + missing_reason + "): ", none));
    const auto no_folder = stat_file_time(path_text(dir() / "none" / "Meas.txt"));
    EXPECT_FALSE(no_folder.time);
    EXPECT_EQ(no_folder.error, StatusText::of(kMeasFolderMissing, path_text(dir() / "none")));

    // The directory is 12 bytes long with the NUL as its ninth. A C call would stop there and look
    // at /data/in, so the reading has to refuse the path and say where the NUL is.
    const auto with_nul = stat_file_time(std::string("/data/in\0xyz", 12) + native("/Meas.txt"));
    EXPECT_FALSE(with_nul.time);
    EXPECT_EQ(with_nul.error.lead(), "Meas.txt not found (the directory holds a NUL character at byte 9): ");
}

TEST_F(StatFileTime, DaylightSavingChangeNeitherStallsNorTriggers) {
#ifndef _WIN32
    // The process runs in the zone too (Windows file times are UTC whatever the zone).
    // The same zone as the process's local time, spelled out so no zone files are needed.
    const testing::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
#endif
    // 25 October 2026, 00:59:30 UTC is 02:59:30 summer time; 61 s later the local clock reads 02:00:31.
    const std::time_t first = 1'792'889'970;
    // The 61 s are just over the threshold in UTC, while local clock time runs back by 3539 s.
    const std::time_t second = first + 61;
    const std::tm first_local = testing::zone_local_time(first, testing::kCentralEuropean);
    const std::tm second_local = testing::zone_local_time(second, testing::kCentralEuropean);
    // Compares seconds of the day, which is enough because both moments fall on the same local
    // date: 7231 against 10770.
    ASSERT_LT(second_local.tm_hour * 3600 + second_local.tm_min * 60 + second_local.tm_sec,
              first_local.tm_hour * 3600 + first_local.tm_min * 60 + first_local.tm_sec)
        << "the local clock must go back for this test to mean anything";

    ParmRecord parm;
    parm.PathMeas.assign(path_text(dir()));
    // Uses the real lookup, so the file system's time goes through the same conversion as in the
    // program.
    ChangeWatcher watcher(parm, stat_file_time);
    // The session's pass succeeds after each change: LastFileTime follows.
    const auto tick = [&watcher] {
        const TickCheck checked = watcher.check();
        if (checked.outcome == TickOutcome::Changed) watcher.acted_on(checked.time);
        return checked.outcome;
    };
    write_file("Meas.txt", "1,1,1");
    ASSERT_TRUE(testing::set_modification_time("Meas.txt", std::chrono::seconds{first}));
    EXPECT_EQ(tick(), TickOutcome::Changed);
    ASSERT_TRUE(testing::set_modification_time("Meas.txt", std::chrono::seconds{second}));
    EXPECT_EQ(tick(), TickOutcome::Changed);
    // The same time once more: after the clock change has been acted on, nothing may be left that
    // triggers again.
    EXPECT_EQ(tick(), TickOutcome::Unchanged);
}

}  // namespace
}  // namespace tovu
