// The window's whole pass over a long run: what the real window (frmTovu on the offscreen platform,
// shown, with the real clock and real files on tmpfs) holds after many new readings, each taken
// from the watcher's tick to the repaint: the tick that notices the change and starts the settle
// wait, the settle timer's pass, the view copied into the controls, the trend strip, the history
// file (on the "whole_history" side), the status line and its log line. Before each run, Meas.txt
// gets a new reading (new values, its modification time 61 s on), so that every run is a new
// reading and the window does all its work. The status log's lines are not printed: a long run
// would print one a reading.
//   window_pass_bench --memory RUNS           RUNS whole passes with the history file, the window
//                                             repainted after each; prints "rss <peak KiB>
//                                             <current KiB>"
//   window_pass_bench --smoke                 the checks, and the memory mode briefly (the ctest run)
// Every mode first checks that the whole pass writes the same 22 bytes as the bare pass (one
// transfer_meas over the same files), shows the reading and adds it to the strip and the history
// file.
#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "frm_tovu.h"
#include "bench_util.h"
#include "parm_record.h"
#include "scratch_dir.h"
#include "transfer.h"
#include "trend_strip.h"

namespace {

using tovu::bench::count_arg;
using tovu::bench::fail;
using tovu::bench::KeptDisplay;

enum class Side { Whole, WholeHistory, Bare };

const char* name_of(Side side) {
    switch (side) {
    case Side::Whole:
        return "whole";
    case Side::WholeHistory:
        return "whole_history";
    case Side::Bare:
        return "bare";
    }
    return "?";
}

// The readings' modification times start this far back and move on 61 s a reading, so that even
// a long run stays behind this PC's clock (a time far ahead is a message of its own).
constexpr std::chrono::hours kFirstReadingBack{24 * 60};
constexpr std::chrono::seconds kReadingStep{61};

// A station in a scratch directory on tmpfs: Tovu.bin naming meas/ and dat/ (Idle 1500), and two
// windows on it, one without and one with a history file. The current directory is the station's.
class Station {
public:
    Station() {
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "meas");
        fs::create_directories(dir_ / "dat");
        tovu::ParmRecord parm;
        parm.PathMeas.assign(meas_dir_);
        parm.PathDat.assign(dat_dir_);
        parm.Idle = 1500;
        parm.Sampling = 120;
        const auto bytes = tovu::encode_parm(parm);
        if (!tovu::testing::write_file(dir_ / tovu::kParmFileName, std::string(bytes.begin(), bytes.end())))
            fail("cannot write Tovu.bin");
        if (::chdir(dir_.path().c_str()) != 0) fail("cannot enter " + dir_.path().string());
        first_time_ = std::chrono::system_clock::now() - kFirstReadingBack;
        next_reading();
        // The windows' steady clock is the bench's: a settle wait is over when the bench moves it on.
        tovu::WindowSeams seams;
        seams.steady = [this] { return steady_; };
        whole_ = std::make_unique<frmTovu>(seams);
        whole_history_ = std::make_unique<frmTovu>(seams, tovu::WindowOptions((dir_ / "history.csv").string()));
        for (frmTovu* w : {whole_.get(), whole_history_.get()}) {
            w->show();
            w->cmdRun_Click();  // Run: watching, and the first reading at once
            // The bench's runs are its ticks: neither the window's watcher nor its clock ticks meanwhile.
            w->tmrSampling->stop();
            w->tmrClock->stop();
            QApplication::processEvents();
        }
    }

    frmTovu& window(Side side) { return side == Side::WholeHistory ? *whole_history_ : *whole_; }
    std::string dat_file() const { return (dir_ / "dat" / tovu::kMeasDatName).string(); }
    std::string history_file() const { return (dir_ / "history.csv").string(); }
    const KeptDisplay& bare_display() const { return bare_display_; }
    long readings() const { return readings_; }

    // Before a run, not measured: the window repaints what the last run asked for, and Meas.txt
    // gets the next reading.
    void prepare() {
        QApplication::processEvents();
        next_reading();
    }

    // One run of a side on the reading prepared.
    void run(Side side) {
        if (side == Side::Bare) {
            if (!tovu::transfer_meas(meas_dir_, dat_dir_, bare_display_).ok()) fail("the bare pass failed");
            return;
        }
        frmTovu& w = window(side);
        w.tmrSampling_Timer();  // the tick notices the change and starts the settle wait
        if (!w.tmrSettle->isActive()) fail("the tick did not notice the new reading");
        w.tmrSettle->stop();  // its end, as the single-shot timer's once its time has passed
        steady_ += std::chrono::milliseconds(w.tmrSettle->interval());
        w.tmrSettle_Timer();
    }

    // The values of the reading now in Meas.txt.
    std::array<double, 4> values() const { return values_of(readings_); }

private:
    static std::array<double, 4> values_of(long n) {
        return {12.5 + static_cast<double>(n % 1000) / 8, 0.75 - static_cast<double>(n % 7),
                101.25 + static_cast<double>(n % 13) / 4, -2.5 - static_cast<double>(n % 97) / 2};
    }

    void next_reading() {
        ++readings_;
        const auto v = values_of(readings_);
        char text[160];
        std::snprintf(text, sizeof text, "4,%ld,%.3f,%.3f,%.3f,%.3f\r\n", 1234567890L + readings_ % 1000000, v[0], v[1],
                      v[2], v[3]);
        const auto file = dir_ / "meas" / tovu::kMeasTxtName;
        if (!tovu::testing::write_file(file, text)) fail("cannot write Meas.txt");
        const auto time = first_time_ + kReadingStep * readings_;
        if (time > std::chrono::system_clock::now()) fail("too many readings for the times kept behind the clock");
        if (!tovu::testing::set_modification_time(file, time.time_since_epoch()))
            fail("cannot set Meas.txt's modification time");
    }

    tovu::testing::ScratchDir dir_{tovu::testing::ScratchDir::Where::RamBacked};
    std::string meas_dir_ = (dir_ / "meas").string();
    std::string dat_dir_ = (dir_ / "dat").string();
    std::chrono::system_clock::time_point first_time_;
    long readings_ = 0;
    tovu::SteadyTime steady_ = std::chrono::steady_clock::now();  // the windows' steady clock
    KeptDisplay bare_display_;
    std::unique_ptr<frmTovu> whole_;
    std::unique_ptr<frmTovu> whole_history_;
};

Station* station = nullptr;

// VmHWM and VmRSS of this process, in KiB.
std::pair<long, long> resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long peak = -1;
    long now = -1;
    while (status >> key) {
        if (key == "VmHWM:") status >> peak;
        if (key == "VmRSS:") status >> now;
    }
    if (peak < 0 || now < 0) fail("no VmHWM or VmRSS in /proc/self/status");
    return {peak, now};
}

int memory(long runs) {
    frmTovu& w = station->window(Side::WholeHistory);
    for (long i = 0; i < runs; ++i) {
        station->prepare();
        station->run(Side::WholeHistory);
        w.repaint();
    }
    const auto [peak, now] = resident_kib();
    std::printf("rss %ld %ld\n", peak, now);
    return 0;
}

std::string file_start(const std::string& path, std::size_t max) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(max, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(max));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string last_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// How many readings the strip's first line shows, from what it says of itself ("Meas1: 3 readings").
std::size_t strip_points(frmTovu& w) {
    const std::string said = w.trendStrip->sparkM[0]->tool_tip().toStdString();
    const std::size_t colon = said.find(": ");
    return colon == std::string::npos ? 0 : std::strtoul(said.c_str() + colon + 2, nullptr, 10);
}

// After a run of each side on one new reading: the whole pass wrote the bytes the bare pass wrote,
// its boxes show what the bare pass shows, the strip and the history file got the reading.
std::string check() {
    for (const Side side : {Side::Whole, Side::WholeHistory}) {
        station->prepare();
        station->run(Side::Bare);
        const std::string bare = file_start(station->dat_file(), 64);
        std::remove(station->dat_file().c_str());
        const std::size_t strip_before = strip_points(station->window(side));
        const std::string history_before = last_line(station->history_file());
        station->run(side);
        const std::string whole = file_start(station->dat_file(), 64);
        if (bare.size() != tovu::kMeasRecordSize)
            return "the bare pass wrote " + std::to_string(bare.size()) + " bytes";
        if (whole != bare) return std::string(name_of(side)) + " wrote other bytes than the bare pass";
        frmTovu& w = station->window(side);
        const KeptDisplay& shown = station->bare_display();
        if (w.txtDate->text().toStdString() != shown.date) return "the Time box shows another text";
        for (std::size_t i = 0; i < 4; ++i)
            if (w.txtM[i]->text().toStdString() != shown.values[i])
                return "box " + std::to_string(i) + " shows " + w.txtM[i]->text().toStdString() + ", not " +
                       shown.values[i];
        if (strip_points(w) != std::min(strip_before + 1, tovu::kTrendReadings))
            return std::string(name_of(side)) + ": the strip did not get the reading";
        const std::string history_after = last_line(station->history_file());
        if ((side == Side::WholeHistory) == (history_after == history_before))
            return std::string(name_of(side)) + ": the history file got " +
                   (side == Side::WholeHistory ? "no line" : "a line");
    }
    return {};
}

int smoke() {
    std::fputs("memory:\n", stdout);
    memory(3);
    if (const std::string why = check(); !why.empty()) fail("check after the modes failed: " + why);
    std::fputs("checks passed\n", stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tovu::bench::program_name = "window_pass_bench";
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // The status log's line of every reading is the window's own work, but not for reading here.
    QLoggingCategory::setFilterRules(QStringLiteral("tovu.status.info=false"));
    Station here;
    station = &here;
    if (const std::string why = check(); !why.empty()) fail("check before the runs failed: " + why);

    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "--memory") return memory(count_arg(argv[2]));
    if (argc == 2 && mode == "--smoke") return smoke();
    std::fprintf(stderr, "usage: %s --memory RUNS\n       %s --smoke\n", argv[0], argv[0]);
    return 2;
}
