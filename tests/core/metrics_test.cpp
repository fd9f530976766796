// The metrics file: its text, letter for letter (the names are fixed for the labs' alert rules),
// label values escaped, the file replaced whole and only when something changed or a minute
// passed, a failure logged once; and the session's counters it is made from.
#include "metrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "temp_dir_test.h"

namespace tovu {
namespace {

using namespace std::chrono_literals;
using testing::path_text;

// Sets a value for each metric, so that the full text has no sample left out, and picks values
// that are easy to print wrongly.
MetricsSample full_sample() {
    MetricsSample s;
    s.version = "1.0";
    // The raw string holds two quotes and a backslash, each of which must come out with a
    // backslash before it in the `meas_txt` label.
    s.meas_txt = R"(/data/in "A"\Meas.txt)";
    s.meas_dat = "/data/out/Meas.dat";
    s.watching = true;
    // Milliseconds must survive as a fraction of a second: this prints as 1780000123.456, while
    // the whole seconds of the next time print without a point.
    s.heartbeat = Moment{1'780'000'123'456ms};
    s.counts.last_transfer = Moment{1'780'000'100s};
    // Nanoseconds here, so 1'780'000'060'500'000'000 is 1780000060.5 seconds, printed without
    // trailing zeros.
    s.counts.meas_time = FileTime{1'780'000'060'500'000'000ns};
    s.counts.transfers = 12;
    s.counts.failed_passes = 3;
    s.counts.unreadable_checks = 1;
    s.stale = true;
    s.stale_limit = 300s;
    // The values are floats and print in their shortest form: 0.1f as 0.1 and not as the longer
    // digits of its widened double, -2.0f as -2, 3e20f as 3e+20.
    s.counts.latest = MeasRecord{4, 1234567890, {12.5f, 0.1f, -2.0f, 3e20f}};
    return s;
}

TEST(MetricsText, EveryMetricWithItsHelpAndType) {
    const std::string expected =
        "# HELP tovu_info Tovu's version and the files it bridges; always 1.\n"
        "# TYPE tovu_info gauge\n"
        "tovu_info{version=\"1.0\",meas_txt=\"/data/in \\\"A\\\"\\\\Meas.txt\",meas_dat=\"/data/out/Meas.dat\"} 1\n"
        "# HELP tovu_watching 1 while Tovu watches Meas.txt (Run pressed), else 0.\n"
        "# TYPE tovu_watching gauge\n"
        "tovu_watching 1\n"
        "# HELP tovu_heartbeat_timestamp_seconds When Tovu last wrote this file (at least once a minute while it "
        "runs).\n"
        "# TYPE tovu_heartbeat_timestamp_seconds gauge\n"
        "tovu_heartbeat_timestamp_seconds 1780000123.456\n"
        "# HELP tovu_last_transfer_timestamp_seconds When a reading was last written to Meas.dat; 0: never.\n"
        "# TYPE tovu_last_transfer_timestamp_seconds gauge\n"
        "tovu_last_transfer_timestamp_seconds 1780000100\n"
        "# HELP tovu_meas_txt_modified_timestamp_seconds Meas.txt's modification time as the watcher last read "
        "it; 0: not read yet.\n"
        "# TYPE tovu_meas_txt_modified_timestamp_seconds gauge\n"
        "tovu_meas_txt_modified_timestamp_seconds 1780000060.5\n"
        "# HELP tovu_transfers_total Passes that wrote a reading to Meas.dat.\n"
        "# TYPE tovu_transfers_total counter\n"
        "tovu_transfers_total 12\n"
        "# HELP tovu_failed_passes_total Passes that did not write Meas.dat.\n"
        "# TYPE tovu_failed_passes_total counter\n"
        "tovu_failed_passes_total 3\n"
        "# HELP tovu_unreadable_checks_total Checks of Meas.txt whose modification time could not be read.\n"
        "# TYPE tovu_unreadable_checks_total counter\n"
        "tovu_unreadable_checks_total 1\n"
        "# HELP tovu_stale 1 while no new reading has come for longer than the stale limit, else 0.\n"
        "# TYPE tovu_stale gauge\n"
        "tovu_stale 1\n"
        "# HELP tovu_stale_limit_seconds The stale limit in force; 0: none.\n"
        "# TYPE tovu_stale_limit_seconds gauge\n"
        "tovu_stale_limit_seconds 300\n"
        "# HELP tovu_reading_values The number of values in the reading last written to Meas.dat (its count).\n"
        "# TYPE tovu_reading_values gauge\n"
        "tovu_reading_values 4\n"
        "# HELP tovu_value The values of the reading last written to Meas.dat, by index 1 to 4.\n"
        "# TYPE tovu_value gauge\n"
        "tovu_value{index=\"1\"} 12.5\n"
        "tovu_value{index=\"2\"} 0.1\n"
        "tovu_value{index=\"3\"} -2\n"
        "tovu_value{index=\"4\"} 3e+20\n";
    EXPECT_EQ(metrics_text(full_sample()), expected);
}

// Before the first reading: times never known are 0, the reading's samples are left out (their
// HELP and TYPE stay), no limit is 0.
TEST(MetricsText, NothingKnownYet) {
    MetricsSample s;
    s.heartbeat = Moment{1'780'000'000s};
    const std::string text = metrics_text(s);
    // The line breaks at both ends make each search match a whole line. Without the last one, a
    // value such as 0.5 would pass for 0.
    for (const char* line :
         {"\ntovu_last_transfer_timestamp_seconds 0\n", "\ntovu_meas_txt_modified_timestamp_seconds 0\n",
          "\ntovu_stale_limit_seconds 0\n", "\ntovu_watching 0\n", "\ntovu_heartbeat_timestamp_seconds 1780000000\n",
          "\n# TYPE tovu_value gauge\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The leading line break matters here too: the HELP and TYPE lines also contain these names,
    // but after a space, so they are not taken for samples.
    EXPECT_EQ(text.find("\ntovu_value{"), std::string::npos);
    EXPECT_EQ(text.find("\ntovu_reading_values "), std::string::npos);
}

// Backslash, quote and line break are escaped, and other bytes pass unchanged. In the raw string
// of the `two lines` row, the expected result is a backslash and the letter n, not a line break.
TEST(MetricsText, LabelValuesEscaped) {
    const struct {
        const char* value;
        const char* escaped;
    } rows[] = {
        {"plain /path", "plain /path"},
        {R"(C:\Lab\Meas.txt)", R"(C:\\Lab\\Meas.txt)"},
        {"a \"quoted\" name", R"(a \"quoted\" name)"},
        {"two\nlines", R"(two\nlines)"},
        {"ünïcode stays", "ünïcode stays"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(escape_label_value(row.value), row.escaped);
    }
}

class MetricsFileTest : public testing::TempDirTest {};

TEST_F(MetricsFileTest, WrittenWhenSomethingChangedOrAMinutePassed) {
    const std::string path = path_text(dir() / "tovu.prom");
    MetricsFile file(path);
    MetricsSample s = full_sample();
    // The first update writes at once, having no earlier write to wait for, and a successful write
    // returns no log line.
    EXPECT_EQ(file.update(s), std::nullopt);
    EXPECT_EQ(read_file(path), metrics_text(s));
    const MetricsSample first = s;

    s.heartbeat += 59s;  // only the heartbeat: not yet
    file.update(s);
    EXPECT_EQ(read_file(path), metrics_text(first));
    s.counts.transfers = 13;  // a change: at once
    file.update(s);
    EXPECT_EQ(read_file(path), metrics_text(s));
    const MetricsSample changed = s;
    // The minute runs from the last write, not from the first. The heartbeat is now 118 s past the
    // first write but only 59 s past the change, so the file must stay as it was.
    s.heartbeat += 59s;
    file.update(s);
    EXPECT_EQ(read_file(path), metrics_text(changed));
    // 59 s + 1 s makes exactly 60 s since the last write, and that is already enough.
    s.heartbeat += 1s;  // a minute since the last write
    file.update(s);
    EXPECT_EQ(read_file(path), metrics_text(s));
    // Only the file itself is left: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator()), 1);
}

// A folder that is not there: one failure line, silence while it lasts, one line when it is back.
TEST_F(MetricsFileTest, AFailureIsLoggedOnceAndItsEndOnce) {
    const std::string path = path_text(dir() / "missing" / "tovu.prom");
    MetricsFile file(path);
    MetricsSample s = full_sample();
    // The parent folder does not exist and update() does not create it, so the write fails and the
    // log line comes back as the result.
    const std::optional<LogLine> failed = file.update(s);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->kind, StatusKind::Failure);
    EXPECT_TRUE(failed->text.text.starts_with("The metrics file could not be written (")) << failed->text;
    EXPECT_EQ(failed->text.path(), path);
    // Neither a later heartbeat nor, below, a changed count may repeat the failure line while the
    // folder is still absent.
    s.heartbeat += 2s;
    EXPECT_EQ(file.update(s), std::nullopt);
    s.counts.transfers = 99;
    EXPECT_EQ(file.update(s), std::nullopt);
    std::filesystem::create_directories(dir() / "missing");
    // Only 4 s after the first failure the file must be written again: a failed write does not
    // start a new minute of waiting.
    s.heartbeat += 2s;
    const std::optional<LogLine> back = file.update(s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, StatusKind::News);
    EXPECT_EQ(back->text, StatusText::of("The metrics file is written again: ", path));
    EXPECT_EQ(read_file(path), metrics_text(s));
}

// The session counts what the metrics file states: transfers, failed passes and unreadable checks,
// with the last transfer's time, record and Meas.txt's time.
class SessionCountsTest : public testing::TempDirTest {};

TEST_F(SessionCountsTest, CountsTransfersFailuresAndUnreadableChecks) {
    std::filesystem::create_directories(dir() / "meas");
    ParmRecord parm;
    parm.PathMeas.assign(path_text(dir() / "meas"));
    parm.PathDat.assign(path_text(dir()));
    const auto bytes = encode_parm(parm);
    // Written before the session is made, because the Meas.txt folder is not handed to the session
    // in any other way.
    write_file("Tovu.bin", std::string(bytes.begin(), bytes.end()));
    Moment now{1'780'000'000s};
    // The lambdas below capture `now` and `time` by reference, so assigning to these variables
    // steers the running session. They are declared before it and so outlive it. An empty `time`
    // stands for a modification time that cannot be read.
    std::optional<FileTime> time;
    SessionWorld world;
    world.now = [&] { return now; };
    world.file_time = [&](const std::string&) {
        FileTimeReading reading;
        reading.time = time;
        if (!time) reading.error = StatusText::of("Meas.txt not found");
        return reading;
    };
    Session session({}, world);
    session.start();
    const std::string dat = path_text(dir());

    // Pressing Run makes a pass at once. With no Meas.txt it counts as failed, and the time of the
    // last transfer stays empty.
    session.handle(RunStopPressed{}, dat);  // no Meas.txt
    const SessionView failed = session.view();
    EXPECT_EQ(failed.counts.failed_passes, 1U);
    EXPECT_EQ(failed.counts.transfers, 0U);
    EXPECT_EQ(failed.counts.last_transfer, std::nullopt);
    // A tick that cannot read the time raises only the count of unreadable checks. It is not a
    // failed pass, which is why `failed_passes` is still 1 further down.
    session.handle(SamplingTick{}, dat);
    EXPECT_EQ(session.view().counts.unreadable_checks, 1U);

    write_file(dir() / "meas" / "Meas.txt", "2,77,1.5,2.5\n");
    // The content comes from the file on disk but its time from this variable, so both have to be
    // set before the next tick can find a new reading.
    time = FileTime{1'780'000'000s};
    // Moves the clock to 1'780'000'010 s, 10 s past the file's time, so that the transfer time and
    // Meas.txt's time cannot be mixed up unnoticed.
    now += 10s;
    session.handle(SamplingTick{}, dat);  // Idle 0: the pass at once
    const SessionView ticked = session.view();
    EXPECT_EQ(ticked.counts.transfers, 1U);
    EXPECT_EQ(ticked.counts.failed_passes, 1U);
    EXPECT_EQ(ticked.counts.unreadable_checks, 1U);
    EXPECT_EQ(ticked.counts.last_transfer, now);
    EXPECT_EQ(ticked.counts.meas_time, time);
    // The line `2,77,1.5,2.5` gives the count 2, then 77, then two values. The two places beyond
    // the count are 0.
    EXPECT_EQ(ticked.counts.latest, (MeasRecord{2, 77, {1.5f, 2.5f, 0, 0}}));

    // Joins the session's state with the Meas.dat folder and the clock passed in. The folder comes
    // without a file name, and the sample must hold the full path.
    const MetricsSample sample = metrics_sample(session, ticked, dat, now);
    EXPECT_EQ(sample.meas_dat, path_text(dir() / "Meas.dat"));
    EXPECT_EQ(sample.meas_txt, path_text(dir() / "meas" / "Meas.txt"));
    // Still watching: the failed first pass did not undo the press of Run.
    EXPECT_TRUE(sample.watching);
    EXPECT_EQ(sample.counts.transfers, 1U);
    EXPECT_EQ(sample.counts.latest, ticked.counts.latest);
}

}  // namespace
}  // namespace tovu
