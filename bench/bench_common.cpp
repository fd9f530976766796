#include "bench_common.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace tovu::bench {

namespace {

bool writable_dir(const char* path) { return path && *path && ::access(path, W_OK | X_OK) == 0; }

}  // namespace

void fail(const std::string& what) {
    std::fprintf(stderr, "tovu_bench: %s\n", what.c_str());
    std::exit(1);
}

ScratchDir::ScratchDir() {
    const char* base = "/dev/shm";
    if (!writable_dir(base)) base = std::getenv("TMPDIR");
    if (!writable_dir(base)) base = "/tmp";
    std::string pattern = std::string(base) + "/tovu-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a directory in " + std::string(base));
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) fail("cannot write " + file);
}

}  // namespace tovu::bench
