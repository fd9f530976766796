// Soak of the built tovu-headless on a local folder: the program as a service runs it, watching,
// and then as a script runs it, one --once after another.
// The producer (producer.h) writes a random reading as Meas.tmp, sets its modification time a
// minute and a bit past the last one and renames it to Meas.txt, as a careful measuring program
// replaces its file: so each reading is a change to the watcher without a minute of real waiting,
// and the next tick (every 2 s) passes it on. After each reading Meas.dat must hold its 22 bytes,
// encoded here by a route of its own, and the history file exactly one more line, whole and
// holding that reading; a tick without a change must add nothing. Consecutive readings differ, so
// each one shows in Meas.dat.
//   watching: one tovu-headless --history for WATCHED readings (about 2 s each), ended with SIGTERM
//             (exit 0, one "Reading transferred" line per reading);
//   --once:   ONCE runs of tovu-headless --once --history in the same folder, one per reading
//             (exit 0 each).
// Prints "N readings, N transferred, 0 lost, 0 wrong" and exits 0 only then.
// Usage: headless_soak PROGRAM [WATCHED [ONCE [SEED]]]   (40 and 200 by default, a fixed seed)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "history_file.h"
#include "meas_record.h"
#include "parm_record.h"
#include "producer.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tovu;
using soak::Change;
using soak::Producer;

std::string record_bytes(const MeasRecord& r) {
    const auto b = encode_meas(r);
    return std::string(b.begin(), b.end());
}

// The history file's readings: each line after the header, whole (ending in CR LF) and readable.
// nullopt, with `why`, when a line is not.
std::optional<std::vector<MeasRecord>> history_records(const fs::path& path, std::string& why) {
    const std::string text = testing::read_file(path);
    std::vector<MeasRecord> records;
    if (text.empty()) return records;
    if (!text.starts_with(kHistoryHeader)) {
        why = "the history file does not start with its header";
        return std::nullopt;
    }
    for (std::size_t at = kHistoryHeader.size(); at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            why = "an unfinished line: " + text.substr(at);
            return std::nullopt;
        }
        const std::optional<Reading> reading = parse_history_line(std::string_view(text).substr(at, end - at));
        if (!reading) {
            why = "a line that is no reading: " + text.substr(at, end - at);
            return std::nullopt;
        }
        records.push_back(reading->record);
        at = end + 2;
    }
    return records;
}

class Soak {
public:
    Soak(const fs::path& dir, std::uint32_t seed) : dir_(dir), producer_(seed) {}

    // The next reading, written; it differs from the one before.
    const Change& write_next() {
        do {
            reading_ = producer_.good();
        } while (record_bytes(reading_.record) == expected_dat_);
        expected_dat_ = record_bytes(reading_.record);
        file_time_ += 60s + std::chrono::milliseconds{producer_.pick(0, 999)};
        const fs::path temporary = dir_ / "in" / "Meas.tmp";
        std::error_code ec;
        if (!testing::write_file(temporary, reading_.text) || !testing::set_modification_time(temporary, file_time_))
            fatal("cannot write " + temporary.string());
        fs::rename(temporary, dir_ / "in" / "Meas.txt", ec);
        if (ec) fatal("cannot rename " + temporary.string() + ": " + ec.message());
        return reading_;
    }

    // Whether Meas.dat holds the reading and the history file one line more than before, holding it.
    bool through() {
        std::string why;
        const auto records = history_records(dir_ / "history.csv", why);
        return testing::read_file(dir_ / "out" / "Meas.dat") == expected_dat_ && records &&
               records->size() == lines_ + 1 && records->back() == reading_.record;
    }

    // After a reading was waited for: counts it as transferred, lost (Meas.dat never held it) or
    // wrong (anything else amiss: the history file, a line too many).
    void judge(long number, bool waited) {
        std::string why;
        const auto records = history_records(dir_ / "history.csv", why);
        const bool dat_ok = testing::read_file(dir_ / "out" / "Meas.dat") == expected_dat_;
        if (!dat_ok && (!records || records->size() == lines_)) {
            ++lost;
            complain(number, "Meas.dat never held the reading " + printable(reading_.text));
            return;
        }
        if (!records) {
            ++wrong;
            complain(number, why);
        } else if (records->size() != lines_ + 1) {
            ++wrong;
            complain(number, "the history file has " + std::to_string(records->size()) + " lines, not " +
                                 std::to_string(lines_ + 1));
        } else if (records->back() != reading_.record) {
            ++wrong;
            complain(number, "the history's last line is not the reading " + printable(reading_.text));
        } else if (!dat_ok) {
            ++wrong;
            complain(number, "Meas.dat does not hold the reading " + printable(reading_.text));
        } else if (!waited) {
            ++wrong;
            complain(number, "the run ended wrongly");
        } else {
            ++transferred;
        }
        if (records) lines_ = records->size();
    }

    // Nothing changed since the last reading: Meas.dat and the history file stay as they are.
    void still(const char* when) {
        std::string why;
        const auto records = history_records(dir_ / "history.csv", why);
        if (testing::read_file(dir_ / "out" / "Meas.dat") != expected_dat_ || !records || records->size() != lines_) {
            ++wrong;
            complain(0, std::string("without a change, Meas.dat or the history file changed ") + when);
        }
    }

    void complain(long number, const std::string& what) {
        if (wrong + lost <= 10) std::fprintf(stderr, "reading %ld: %s\n", number, what.c_str());
    }

    [[noreturn]] static void fatal(const std::string& what) {
        std::fprintf(stderr, "headless_soak: %s\n", what.c_str());
        std::exit(2);
    }

    long transferred = 0, lost = 0, wrong = 0;

private:
    static std::string printable(const std::string& text) {
        std::string shown;
        for (const char c : text)
            shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return "\"" + shown + "\"";
    }

    fs::path dir_;
    Producer producer_;
    Change reading_;
    std::string expected_dat_;  // nothing at first
    std::size_t lines_ = 0;     // the history file's readings so far
    std::chrono::nanoseconds file_time_{std::chrono::seconds{1'780'000'000}};
};

// Polls `ready` every 10 ms for at most `limit`.
template <typename Ready>
bool wait_for(Ready ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long watched = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 40;
    const long once = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 200;
    const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 20261214);
    if (argc < 2 || watched < 0 || once < 0 || watched + once < 1) {
        std::fprintf(stderr, "usage: %s PROGRAM [WATCHED [ONCE [SEED]]]\n", argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const auto started = std::chrono::steady_clock::now();

    const testing::ScratchDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    ParmRecord parm;
    parm.PathMeas.assign((dir / "in").string());
    parm.PathDat.assign((dir / "out").string());
    parm.Idle = 200;  // a settle wait before each pass, as a station has
    parm.Sampling = 120;
    const auto parm_bytes = encode_parm(parm);
    if (!testing::write_file(dir / "Tovu.bin", std::string(parm_bytes.begin(), parm_bytes.end())))
        Soak::fatal("cannot write " + (dir / "Tovu.bin").string());
    fs::current_path(dir.path());  // the programs start here: Tovu.bin is read from the current directory

    Soak soak(dir.path(), seed);
    const std::vector<std::string> history = {"--history", (dir / "history.csv").string()};
    long number = 0;

    if (watched > 0) {
        testing::RunningProgram running(program, history);
        // Run's pass finds no Meas.txt: the program says so, and watches on.
        if (!wait_for([&] { return running.err().find("Meas.txt") != std::string::npos; }, 10s))
            Soak::fatal("tovu-headless did not start watching: " + running.err());
        for (long i = 0; i < watched; ++i) {
            soak.write_next();
            // A tick every 2 s, then the settle wait: a reading is through within about 2.2 s.
            wait_for([&] { return soak.through() || !running.running(); }, 10s);
            soak.judge(++number, running.running());
        }
        running.wait_until([] { return false; }, 2500ms);  // one more tick, without a change
        soak.still("at the tick after the last reading");
        const testing::ProgramRun run = running.signal_and_finish(SIGTERM, 10s);
        std::size_t logged = 0;
        for (std::size_t at = 0; (at = run.err.find(" Reading transferred to ", at)) != std::string::npos; ++at)
            ++logged;
        if (run.exit_code != 0 || logged != static_cast<std::size_t>(watched)) {
            ++soak.wrong;
            soak.complain(number, "SIGTERM: exit code " + std::to_string(run.exit_code) + ", " +
                                      std::to_string(logged) + " transfers logged; its log ends: " +
                                      run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 400)));
        }
    }
    const auto watch_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<std::string> once_args = history;
    once_args.insert(once_args.begin(), "--once");
    for (long i = 0; i < once; ++i) {
        soak.write_next();
        const testing::ProgramRun run = testing::run_program(program, once_args);
        if (run.exit_code != 0)
            soak.complain(number + 1, "--once exited " + std::to_string(run.exit_code) + ": " + run.err);
        soak.judge(++number, run.exit_code == 0);
    }
    if (once > 0) {
        // Once more without a change: --once passes the same reading again; Meas.dat keeps its
        // bytes and the history file takes no line for a reading it holds last.
        const testing::ProgramRun run = testing::run_program(program, once_args);
        if (run.exit_code != 0) {
            ++soak.wrong;
            soak.complain(number, "--once without a change exited " + std::to_string(run.exit_code) + ": " + run.err);
        }
        soak.still("by a --once without a change");
    }

    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld readings, %ld transferred, %ld lost, %ld wrong\n", number, soak.transferred, soak.lost,
                soak.wrong);
    std::printf("(seed %" PRIu32
                "; %ld watched by one tovu-headless in %.1f s, %ld by as many --once runs in %.1f s)\n",
                seed, watched, watch_seconds, once, seconds - watch_seconds);
    return soak.transferred == number && soak.lost == 0 && soak.wrong == 0 ? 0 : 1;
}
