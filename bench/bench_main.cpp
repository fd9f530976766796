// Runs the benchmarks and prints each measured side's time as a ratio of its floor's.
// --repeat SIDE N runs one side N times without Google Benchmark, for callgrind and strace;
// --smoke checks every side and runs each benchmark briefly (the ctest run).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_common.h"

namespace {

using tovu::bench::Suite;

// A measured side, its floor and the largest time ratio that meets the goal.
struct Comparison {
    std::string label;
    std::string measured;
    std::string floor;
    double goal;
};

const std::vector<Comparison> kComparisons = {
    {"transfer pass / floor", "pass", "floor", 1.25},
    {"watcher tick / stat", "tick", "stat", 1.2},
};

// Keeps each benchmark's real time per iteration (ns) while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const auto& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) iterations_[name].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions; 0 when the benchmark did not run.
    double time_of(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto it = iterations_.find(name);
        if (it == iterations_.end() || it->second.empty()) return 0;
        auto times = it->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> iterations_;
    std::map<std::string, double> medians_;
};

void check(const Suite& suite) {
    if (const auto why = suite.check(); !why.empty()) tovu::bench::fail("check before timing failed: " + why);
}

}  // namespace

// Callgrind's --toggle-collect names this function, so only the repeated runs are counted.
extern "C" __attribute__((noinline)) void tovu_bench_repeat(const std::function<void()>* run, long times) {
    for (long i = 0; i < times; ++i) (*run)();
}

namespace {

int repeat(const std::vector<Suite>& suites, const std::string& name, const char* times_text) {
    char* end = nullptr;
    const long times = std::strtol(times_text, &end, 10);
    if (end == times_text || *end != '\0' || times < 0) tovu::bench::fail(std::string("not a count: ") + times_text);
    for (const auto& suite : suites) {
        for (const auto& side : suite.sides) {
            if (side.name != name) continue;
            check(suite);
            side.run();  // warm-up: lazy symbol binding and first allocations are not counted
            // Failing look-ups of these names mark the repeated runs in an strace log.
            (void)::access("tovu-bench-begin", F_OK);
            tovu_bench_repeat(&side.run, times);
            (void)::access("tovu-bench-end", F_OK);
            return 0;
        }
    }
    tovu::bench::fail("no side named " + name + " (pass, floor, tick, stat)");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Suite> suites;
    suites.push_back(tovu::bench::transfer_suite());
    suites.push_back(tovu::bench::watcher_suite());

    if (argc == 4 && std::string(argv[1]) == "--repeat") return repeat(suites, argv[2], argv[3]);

    std::vector<char*> args(argv, argv + argc);
    std::string min_time = "--benchmark_min_time=0.001";
    const auto smoke = std::find_if(args.begin() + 1, args.end(), [](const char* a) { return std::string(a) == "--smoke"; });
    const bool is_smoke = smoke != args.end();
    if (is_smoke) *smoke = min_time.data();
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        std::fprintf(stderr, "usage: %s [--smoke] [--benchmark_...]\n       %s --repeat SIDE N\n", argv[0], argv[0]);
        return 2;
    }

    for (const auto& suite : suites) {
        check(suite);
        for (const auto& side : suite.sides) {
            if (is_smoke) tovu_bench_repeat(&side.run, 3);
            const auto run = side.run;
            benchmark::RegisterBenchmark(side.name.c_str(), [run](benchmark::State& state) {
                for (auto _ : state) run();
            })->Unit(benchmark::kNanosecond);
        }
    }

    RatioReporter reporter(::isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular : RatioReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& c : kComparisons) {
        const double measured = reporter.time_of(c.measured);
        const double floor = reporter.time_of(c.floor);
        if (measured <= 0 || floor <= 0) continue;  // filtered out
        const double ratio = measured / floor;
        std::printf("%s = %.2f (%.0f ns / %.0f ns; goal %.2f: %s)\n", c.label.c_str(), ratio, measured, floor, c.goal,
                    ratio <= c.goal ? "met" : "missed");
    }
    return 0;
}
