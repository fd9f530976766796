// Shared parts of the benchmarks: a scratch directory on tmpfs and the sides being compared,
// each runnable under Google Benchmark or alone (for callgrind). Set-up failures
// end the program with a message.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "scratch_dir.h"

namespace tovu::bench {

// The shared scratch directory, on tmpfs when there is one, with the benchmarks' failure handling.
class ScratchDir {
public:
    const std::string& path() const { return path_; }
    // <path>/<name>, created or replaced with `bytes`.
    void write(const std::string& name, const std::string& bytes) const;

private:
    testing::ScratchDir dir_{testing::ScratchDir::Where::RamBacked};
    std::string path_ = dir_.path().string();
};

// One side of a comparison: `run` does the work once on state prepared behind it.
struct Side {
    std::string name;  // also its benchmark name: "pass", "floor", "tick", "stat", ...
    std::function<void()> run;
};

// A group of sides sharing one prepared state, and the check of their results that must
// pass before anything is timed (empty when right, else what is wrong).
struct Suite {
    std::vector<Side> sides;
    std::function<std::string()> check;
};

// The transfer pass on a four-value Meas.txt, and the same system calls done by hand: on a typical
// Meas.txt of one line (sides "pass" and "floor"), or on one of 1 MiB whose first line holds the
// reading ("pass_1mb" and "floor_1mb").
enum class MeasSize { OneLine, OneMegabyte };
Suite transfer_suite(MeasSize size);
// A watcher tick on an unchanged Meas.txt, and a plain stat() of the same path.
Suite watcher_suite();

}  // namespace tovu::bench
