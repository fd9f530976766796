/*
 * Puts files into the benchmarks' scratch directory, or ends the program.
 */
#include "bench_common.h"

#include <cstdio>
#include <cstdlib>

namespace tovu::bench {

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    // fail() exits with code 1, so callers have no result to check.
    if (!testing::write_file(file, bytes)) fail("cannot write " + file);
}

}  // namespace tovu::bench
