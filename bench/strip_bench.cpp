// The trend strip's refresh after a reading, with few readings shown and with a full strip: the
// work a reading costs the strip must not grow with the number of readings it shows.
//   strip_bench --callgrind PAIRS RUNS   PAIRS pairs of batches, each batch RUNS readings added to a
//                                        strip showing 8 readings or to one showing 240, each
//                                        followed by the strip's refresh; each batch is one call of
//                                        strip_bench_batch (for callgrind's --toggle-collect and
//                                        --dump-after), and one line per batch, in the order run,
//                                        names its side ("shown_8", "shown_240") or says "warm-up"
//   strip_bench --smoke                  every side briefly, checking the strips drew their lines
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen); nothing is painted.
#include <QApplication>
#include <QRect>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench_util.h"
#include "reading_history.h"
#include "trend_strip.h"

namespace {

using tovu::bench::count_arg;
using tovu::bench::fail;

// A strip over its own history of `shown` readings, filled before anything is counted. Each new
// reading comes a minute after the last, its values moving on a slow wave with the extremes leaving
// the strip now and then, as real readings do.
class Strip {
public:
    Strip(std::size_t shown, QWidget& parent)
        : history_(shown),
          strip_(history_, QRect(3, 50, 33, 19),
                 {QRect(40, 50, 60, 19), QRect(103, 50, 60, 19), QRect(167, 50, 60, 19), QRect(230, 50, 60, 19)},
                 &parent) {
        strip_.setGeometry(0, 141, 295, TrendStrip::kHeight);
        for (std::size_t i = 0; i < shown; ++i) add();
    }

    void add() {
        const double t = static_cast<double>(next_);
        const float wave = static_cast<float>(std::sin(t / 37.0) * 50.0 + std::sin(t / 5.0) * 3.0);
        const tovu::Reading reading{tovu::ReadingTime{} + std::chrono::minutes(next_),
                                    {4,
                                     static_cast<std::int32_t>(1234567890 + next_),
                                     {wave, -wave, 100.0F + wave / 10.0F, static_cast<float>(next_ % 17)}}};
        ++next_;
        history_.add(reading);
        strip_.refresh(std::chrono::seconds{0});
    }

    bool drawn() const {
        for (const Sparkline* line : strip_.sparkM) {
            if (line->runs().empty()) return false;
        }
        return true;
    }

private:
    tovu::ReadingHistory history_;
    TrendStrip strip_;
    long next_ = 0;
};

}  // namespace

// Callgrind's --toggle-collect and --dump-after name this function: each call is counted alone.
extern "C" __attribute__((noinline)) void strip_bench_batch(const std::function<void()>* run, long times) {
    for (long i = 0; i < times; ++i) (*run)();
}

int main(int argc, char* argv[]) {
    tovu::bench::program_name = "strip_bench";
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    long pairs = 0;
    long runs = 0;
    if (argc == 4 && mode == "--callgrind") {
        pairs = count_arg(argv[2]);
        runs = count_arg(argv[3]);
    } else if (argc == 2 && mode == "--smoke") {
        pairs = 2;
        runs = 3;
    } else {
        std::fprintf(stderr, "usage: %s --callgrind PAIRS RUNS\n       %s --smoke\n", argv[0], argv[0]);
        return 2;
    }
    QWidget window;
    window.resize(295, 167);
    Strip few(8, window);
    Strip full(tovu::kTrendReadings, window);
    const std::function<void()> add_few = [&few] { few.add(); };
    const std::function<void()> add_full = [&full] { full.add(); };
    const auto batch = [&](const std::function<void()>& run, const char* name) {
        strip_bench_batch(&run, runs);
        std::printf("%s\n", name);
    };
    batch(add_few, "warm-up");
    batch(add_full, "warm-up");
    for (long p = 0; p < pairs; ++p) {
        if (p % 2 == 0) {
            batch(add_few, "shown_8");
            batch(add_full, "shown_240");
        } else {
            batch(add_full, "shown_240");
            batch(add_few, "shown_8");
        }
    }
    if (!few.drawn() || !full.drawn()) fail("a strip drew no line");
    return 0;
}
