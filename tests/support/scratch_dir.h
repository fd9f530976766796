// Test support shared by the core tests, the companion programs' tests and the benchmarks: a
// scratch directory removed with its contents, whole-file reading and writing, paths as the
// platform writes them, file times set to the unit, and a display that records what a transfer
// pass shows.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "path_text.h"
#include "transfer.h"

namespace tovu::testing {

// A fresh directory, removed with its contents when it goes. RamBacked puts it on tmpfs
// (/dev/shm) when that is writable, for timings that the disk must not disturb.
class ScratchDir {
public:
    enum class Where { Temp, RamBacked };
    explicit ScratchDir(Where where = Where::Temp);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // <path>/<name>
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// `slash_path` with each '/' made the platform's separator: an expected path as the core builds it.
std::string native(std::string_view slash_path);

// A path as UTF-8 text, as the core takes it.
using platform::path_text;

// The finest step of file times: 1 ns on Linux, 100 ns on Windows.
extern const std::chrono::nanoseconds kFileTimeStep;

// Sets the modification time of `path` (time since 1970-01-01 UTC); false when it cannot be set.
bool set_modification_time(const std::filesystem::path& path, std::chrono::nanoseconds since_epoch);

// Replaces `path` with `bytes`; false when it could not be written.
bool write_file(const std::filesystem::path& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The 22 bytes Meas.dat holds for `record`.
std::string bytes_of(const MeasRecord& record);

// Records every text a pass sets: in order as "date=..." / "m0=..." calls, and the latest of each.
class RecordingDisplay final : public TransferDisplay {
public:
    void set_date_text(const std::string& text) override;
    void set_value_text(std::size_t index, const std::string& text) override;

    std::vector<std::string> calls;
    std::string date;
    std::array<std::string, 4> values;
};

}  // namespace tovu::testing
