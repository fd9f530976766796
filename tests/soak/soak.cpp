// Soak: the session the program runs, its watcher and its pass over the real file system, change
// after change, with a settle wait that ends when the soak says so.
// A producer rewrites Meas.txt with a random reading (count 0 to 4, stamps and values written in
// varied forms) and sets its modification time a minute past the last one, so hundreds of
// changes take seconds. Some readings are first written malformed and corrected in place with
// the same modification time, as a measuring program caught half-way would: either during the
// settle wait, before the pass reads, or after a pass has failed on them. After every tick
// Meas.dat must hold the latest good reading, encoded here by a route of its own (the C
// library's strtof for the values); a tick with no change must do nothing.
// Prints "N changes, N transferred, 0 lost, 0 wrong" and exits 0 only then.
// Usage: soak [CHANGES [SEED]]   (600 changes and a fixed seed by default)
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <array>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "meas_record.h"
#include "parm_record.h"
#include "producer.h"
#include "scratch_dir.h"
#include "session.h"
#include "transfer.h"

namespace {

namespace fs = std::filesystem;
using namespace tovu;
using soak::Change;
using soak::Producer;

bool write_text(const fs::path& path, const std::string& text, bool in_place) {
    if (in_place) return testing::write_file(path, text);
    const fs::path temporary = path.parent_path() / "Meas.tmp";
    if (!testing::write_file(temporary, text)) return false;
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

std::string record_bytes(const MeasRecord& r) {
    const auto b = encode_meas(r);
    return std::string(b.begin(), b.end());
}

enum class Outcome { Unchanged, Transferred, PassFailed, TimeUnreadable };

const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Transferred:
        return "transferred";
    case Outcome::PassFailed:
        return "pass failed";
    case Outcome::TimeUnreadable:
        return "time unreadable";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const long changes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 600;
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20261213);
    if (changes < 1) {
        std::fprintf(stderr, "usage: %s [CHANGES [SEED]]\n", argv[0]);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();

    const testing::ScratchDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    const fs::path meas_txt = in / "Meas.txt";
    const fs::path meas_dat = out / "Meas.dat";

    ParmRecord parm;
    parm.PathMeas.assign(in.string());
    parm.PathDat.assign(out.string());
    parm.Idle = 1;
    const auto parm_bytes = encode_parm(parm);
    if (!testing::write_file(dir / "Tovu.bin", std::string(parm_bytes.begin(), parm_bytes.end()))) {
        std::fprintf(stderr, "cannot write %s\n", (dir / "Tovu.bin").string().c_str());
        return 2;
    }
    SessionOptions options;
    options.history_path = (dir / "history.csv").string();
    options.parm_file = dir / "Tovu.bin";
    Session session(options);
    session.start();
    session.handle(RunStopPressed{}, out.string());  // Run: its own pass finds no Meas.txt yet
    // A tick as the program runs it, a correction due during its settle wait made then; the wait
    // ends when it asked, and starts again when Meas.txt changed meanwhile.
    std::function<void()> during_wait;
    const auto tick = [&] {
        const std::optional<FileTime> before = session.view().last_file_time;
        session.handle(SamplingTick{}, out.string());
        const bool waited = session.view().due.settle_over.has_value();
        while (const std::optional<SteadyTime> ends = session.view().due.settle_over) {
            if (during_wait) during_wait();
            during_wait = nullptr;
            std::this_thread::sleep_until(*ends);
            session.handle(SettleOver{}, out.string());
        }
        if (session.view().last_file_time != before) return Outcome::Transferred;
        if (waited) return Outcome::PassFailed;
        return session.view().status.kind == StatusKind::Failure ? Outcome::TimeUnreadable : Outcome::Unchanged;
    };
    const auto newest = [&] {
        const ReadingHistory& readings = session.readings();
        return readings.empty() ? MeasRecord{} : readings[readings.size() - 1].record;
    };

    Producer producer(seed);
    long transferred = 0, lost = 0, wrong = 0, malformed_count = 0, corrected_in_wait = 0;
    std::string expected_dat;  // what Meas.dat must hold: the last good reading; nothing at first
    auto file_time = std::chrono::nanoseconds{std::chrono::seconds{1'780'000'000}};
    const auto complain = [&](long change, const std::string& what) {
        if (wrong + lost <= 10) std::fprintf(stderr, "change %ld: %s\n", change, what.c_str());
    };
    const auto dat_holds = [&](const std::string& bytes) { return testing::read_file(meas_dat) == bytes; };

    for (long change = 1; change <= changes; ++change) {
        const Change reading = producer.good();
        const bool in_place = producer.pick(0, 1) == 0;
        file_time += std::chrono::seconds{60} + std::chrono::milliseconds{producer.pick(0, 999)};
        const bool malformed = producer.pick(0, 4) == 0;
        const bool fix_in_wait = malformed && producer.pick(0, 1) == 0;
        const auto write = [&](const std::string& text, bool place) {
            if (!write_text(meas_txt, text, place) || !testing::set_modification_time(meas_txt, file_time)) {
                std::fprintf(stderr, "cannot write %s: %s\n", meas_txt.string().c_str(), std::strerror(errno));
                std::exit(2);
            }
        };
        write(malformed ? producer.malformed(reading) : reading.text, in_place);

        if (malformed) {
            ++malformed_count;
            // Corrected in place, the modification time left as it was.
            const auto correct = [&] { write(reading.text, true); };
            if (fix_in_wait) {
                ++corrected_in_wait;
                during_wait = correct;
            } else {
                const Outcome failed = tick();
                if (failed != Outcome::PassFailed || !dat_holds(expected_dat)) {
                    ++wrong;
                    complain(change, std::string("a malformed file gave ") + outcome_name(failed) +
                                         (dat_holds(expected_dat) ? "" : " and changed Meas.dat"));
                }
                correct();
            }
        }

        const Outcome result = tick();
        expected_dat = record_bytes(reading.record);
        if (result != Outcome::Transferred) {
            ++lost;
            complain(change,
                     std::string("the tick gave ") + outcome_name(result) + ": " + session.view().status.text.text);
        } else if (newest() != reading.record || !dat_holds(expected_dat)) {
            ++wrong;
            complain(change, "Meas.dat does not hold the reading " + reading.text);
        } else {
            ++transferred;
        }
        // Nothing changed since: the next tick does nothing.
        if (const Outcome idle = tick(); idle != Outcome::Unchanged || !dat_holds(expected_dat)) {
            ++wrong;
            complain(change, std::string("a tick without a change gave ") + outcome_name(idle) +
                                 (dat_holds(expected_dat) ? "" : ", and Meas.dat does not hold the last reading"));
        }
    }

    std::string peak = "peak memory not measured";  // on Windows
#ifndef _WIN32
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    peak = "peak memory " + std::to_string(usage.ru_maxrss) + " kB";
#endif
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld changes, %ld transferred, %ld lost, %ld wrong\n", changes, transferred, lost, wrong);
    std::printf("(seed %" PRIu32
                "; %ld written malformed first, %ld of them corrected during the settle wait; "
                "%.1f s; %s)\n",
                seed, malformed_count, corrected_in_wait, seconds, peak.c_str());
    return transferred == changes && lost == 0 && wrong == 0 ? 0 : 1;
}
