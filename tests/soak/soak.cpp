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

#include "meas_record.h"
#include "parm_record.h"
#include "scratch_dir.h"
#include "session.h"
#include "transfer.h"

namespace {

namespace fs = std::filesystem;
using namespace tovu;

// A reading of the producer and the record it must give.
struct Change {
    std::string text;
    MeasRecord record;
};

class Producer {
public:
    explicit Producer(std::uint32_t seed) : rng_(seed) {}

    Change good() {
        Change r;
        const int count = pick(0, 4);
        r.record.Count = static_cast<std::int16_t>(count);
        r.text = spaces() + (pick(0, 5) == 0 ? std::to_string(count) + ".0" : std::to_string(count));
        if (count > 0) {
            r.text += separator() + spaces() + stamp(r.record.Stamp);
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                r.text += separator() + spaces() + value(r.record.M[i]);
            }
        }
        if (pick(0, 2) == 0) r.text += ",99,junk";  // fields after the last value are ignored
        if (pick(0, 3) != 0) r.text += pick(0, 1) ? "\r\n" : "\n";
        return r;
    }

    // A text of `reading` that no pass can take: it must fail and write nothing.
    std::string malformed(const Change& reading) {
        const std::string count = std::to_string(reading.record.Count);
        const std::string rest = reading.text.substr(reading.text.find_first_not_of(' ') + count.size());
        switch (pick(0, 5)) {
        case 0:
            return "two" + rest;  // count not a number
        case 1:
            return "7,1234567890,1,2,3,4,5,6,7";  // count above four
        case 2:
            return reading.record.Count == 0 ? "\"0" : count + ",\"123";  // quote left open
        case 3:
            return reading.record.Count == 0 ? "" : count + ",9999999999,1,2,3,4";  // stamp beyond 32 bits, or empty
        case 4:
            return reading.record.Count == 0 ? "-1,0" : count + ",1234567890,1.2.3,4,5,6";  // value not a number
        default: {
            // Written half-way: the count is there, its last value not yet.
            if (reading.record.Count == 0) return "\r\n";
            std::string text = count + ",1234567890";
            for (int i = 1; i < reading.record.Count; ++i) text += ",1";
            return text;
        }
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    std::string spaces() { return std::string(static_cast<std::size_t>(pick(0, 3) == 0 ? pick(1, 3) : 0), ' '); }
    std::string separator() {
        static const char* const kSeparators[] = {",", ",", ",", "\r\n", "\n", "\r"};
        return kSeparators[pick(0, 5)];
    }

    std::string stamp(std::int32_t& out) {
        constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        const std::int64_t s = std::uniform_int_distribution<std::int64_t>(kMin, kMax)(rng_);
        out = static_cast<std::int32_t>(s);
        const std::string plain = std::to_string(s);
        switch (pick(0, 6)) {
        case 0:
            return s >= 0 ? "000" + plain : plain;  // leading zeros
        case 1:
            return "\"" + plain + "\"";  // quoted, converted all the same
        case 2:
            return plain + "0e-1";  // an exponent
        case 3:                     // a fraction, rounded
            if (s > 0 && s < kMax) {
                out = static_cast<std::int32_t>(s + 1);
                return std::to_string(s) + ".75";
            }
            return plain + ".25";
        case 4:  // a half goes to the even neighbour, which must still fit
            if (s % 2 == 0) return plain + ".5";
            if (s == kMax || s == kMin + 1) return plain;
            out = static_cast<std::int32_t>(s + (s > 0 ? 1 : -1));
            return plain + ".5";
        default:
            return plain;
        }
    }

    std::string value(float& out) {
        char text[64];
        const int whole = pick(-999, 9999);
        const int decimals = pick(0, 3);
        const int fraction = pick(0, decimals == 1 ? 9 : decimals == 2 ? 99 : 999);
        if (decimals == 0)
            std::snprintf(text, sizeof text, "%d", whole);
        else
            std::snprintf(text, sizeof text, "%d.%0*d", whole, decimals, fraction);
        std::string s = text;
        if (pick(0, 5) == 0) s += pick(0, 1) ? "e1" : "E-2";
        out = std::strtof(s.c_str(), nullptr);
        return s;
    }

    std::mt19937 rng_;
};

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
    session.run_stop(out.string());  // Run: its own pass finds no Meas.txt yet
    // A tick as the program runs it; the settle wait ends at once, after a correction due during it.
    std::function<void()> during_wait;
    const auto tick = [&] {
        const std::optional<FileTime> before = session.last_file_time();
        const SessionView* view = &session.tick(out.string());
        const bool waited = view->settle_timer == SettleTimer::Start;
        if (waited) {
            if (during_wait) during_wait();
            during_wait = nullptr;
            view = &session.settle_over(out.string());
        }
        if (session.last_file_time() != before) return Outcome::Transferred;
        if (waited) return Outcome::PassFailed;
        return view->status.kind == StatusKind::Failure ? Outcome::TimeUnreadable : Outcome::Unchanged;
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
