// The benchmarks of the transfer pass and the watcher's tick, each against its floor.
//   tovu_bench [--benchmark_...]     Google Benchmark's runs of every side, for reading by hand
//   tovu_bench --pairs PAIRS RUNS    timed pairs: RUNS runs of a side, then RUNS of its floor (the
//                                    order alternating from pair to pair), timed in the thread's
//                                    CPU time; one line per pair: "pass|pass_1mb|tick <ns per run> <floor's>"
//   tovu_bench --callgrind PAIRS RUNS  the same batches, each in one call of tovu_bench_batch, for
//                                    callgrind (--toggle-collect and --dump-after); one line per
//                                    batch, in the order run, names its side or says "warm-up"
//   tovu_bench --smoke               every check, and every mode briefly (the ctest run)
// bench/perf.sh runs these and prints the ratios; every mode first checks that a side and its
// floor do the same work (the same bytes written, the same texts shown, nothing changed by a tick).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

using tovu::bench::count_arg;
using tovu::bench::Side;
using tovu::bench::Suite;

void check(const Suite& suite) {
    if (const auto why = suite.check(); !why.empty()) tovu::bench::fail("check before timing failed: " + why);
}

}  // namespace

// Callgrind's --toggle-collect and --dump-after name this function: each call is counted alone.
extern "C" __attribute__((noinline)) void tovu_bench_batch(const std::function<void()>* run, long times) {
    for (long i = 0; i < times; ++i) (*run)();
}

namespace {

// Each suite's first side is measured against its second, its floor.
void require_pairs(const std::vector<Suite>& suites) {
    for (const auto& suite : suites) {
        if (suite.sides.size() != 2) tovu::bench::fail("a suite must hold a side and its floor");
    }
}

// A batch of runs of one side; its result (a time, or nothing: below 0) is printed by the caller.
// A warm-up batch is run the same way and its result dropped.
enum class Batch { WarmUp, Counted };
using BatchRunner = std::function<double(const Side&, Batch)>;

// PAIRS pairs of batches of RUNS runs, the side first in even pairs and its floor first in odd ones,
// so that neither is favoured by what the machine does meanwhile. A warm-up batch of each comes
// first (lazy symbol binding, first allocations, caches).
void in_pairs(const Suite& suite, long pairs, long runs, const BatchRunner& batch) {
    const Side& side = suite.sides[0];
    const Side& floor = suite.sides[1];
    batch(side, Batch::WarmUp);
    batch(floor, Batch::WarmUp);
    for (long p = 0; p < pairs; ++p) {
        double side_ns = 0;
        double floor_ns = 0;
        if (p % 2 == 0) {
            side_ns = batch(side, Batch::Counted);
            floor_ns = batch(floor, Batch::Counted);
        } else {
            floor_ns = batch(floor, Batch::Counted);
            side_ns = batch(side, Batch::Counted);
        }
        if (side_ns >= 0) std::printf("%s %.1f %.1f\n", side.name.c_str(), side_ns / runs, floor_ns / runs);
    }
}

// The CPU time this thread has used, in user space and in the kernel: unlike the wall clock it
// does not count the time other programs had the core, so a busy machine changes it little.
double thread_cpu_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

int timed_pairs(const std::vector<Suite>& suites, long pairs, long runs) {
    for (const auto& suite : suites) {
        in_pairs(suite, pairs, runs, [runs](const Side& s, Batch) {
            const double start = thread_cpu_ns();
            tovu_bench_batch(&s.run, runs);
            return thread_cpu_ns() - start;
        });
    }
    return 0;
}

int callgrind_batches(const std::vector<Suite>& suites, long pairs, long runs) {
    for (const auto& suite : suites) {
        in_pairs(suite, pairs, runs, [runs](const Side& s, Batch kind) {
            tovu_bench_batch(&s.run, runs);
            std::printf("%s\n", kind == Batch::WarmUp ? "warm-up" : s.name.c_str());
            return -1.0;
        });
    }
    return 0;
}

int smoke(const std::vector<Suite>& suites, std::vector<char*> args) {
    std::fputs("timed pairs:\n", stdout);
    timed_pairs(suites, 2, 3);
    std::fputs("callgrind batches:\n", stdout);
    callgrind_batches(suites, 2, 3);
    std::string min_time = "--benchmark_min_time=0.001";
    args.push_back(min_time.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    for (const auto& suite : suites) {
        for (const auto& side : suite.sides) {
            const auto run = side.run;
            benchmark::RegisterBenchmark(side.name.c_str(), [run](benchmark::State& state) {
                for (auto _ : state) run();
            });
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tovu::bench::program_name = "tovu_bench";
    std::vector<Suite> suites;
    suites.push_back(tovu::bench::transfer_suite(tovu::bench::MeasSize::OneLine));
    suites.push_back(tovu::bench::transfer_suite(tovu::bench::MeasSize::OneMegabyte));
    suites.push_back(tovu::bench::watcher_suite());
    require_pairs(suites);
    for (const auto& suite : suites) check(suite);

    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--pairs") return timed_pairs(suites, count_arg(argv[2]), count_arg(argv[3]));
    if (argc == 4 && mode == "--callgrind") return callgrind_batches(suites, count_arg(argv[2]), count_arg(argv[3]));
    if (argc == 2 && mode == "--smoke") return smoke(suites, {argv[0]});

    std::vector<char*> args(argv, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        std::fprintf(stderr,
                     "usage: %s [--benchmark_...]\n       %s --pairs|--callgrind PAIRS RUNS\n       %s --smoke\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    for (const auto& suite : suites) {
        for (const auto& side : suite.sides) {
            const auto run = side.run;
            benchmark::RegisterBenchmark(side.name.c_str(), [run](benchmark::State& state) {
                for (auto _ : state) run();
            })->Unit(benchmark::kNanosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
