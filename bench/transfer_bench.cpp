// The transfer pass against its floor: the same opens, reads and 22-byte write done with plain
// system calls and a minimal parse, which is as little as any pass could do.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "bench_common.h"
#include "meas_record.h"
#include "file_io.h"
#include "transfer.h"

namespace tovu::bench {

namespace {

constexpr const char* kTypicalMeas = "4,1234567890,12.5,0.75,101.25,-2.5\r\n";
const MeasRecord kTypicalRecord{4, 1234567890, {12.5F, 0.75F, 101.25F, -2.5F}};

class NullDisplay final : public TransferDisplay {
public:
    void set_date_text(const std::string&) override {}
    void set_value_text(std::size_t, const std::string&) override {}
};

// The next field of `p`..`end`: separators are commas and line ends; blank lines are skipped.
std::string_view next_field(const char*& p, const char* end) {
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    const char* start = p;
    while (p < end && *p != ',' && *p != '\r' && *p != '\n') ++p;
    const std::string_view field(start, static_cast<std::size_t>(p - start));
    if (p < end) ++p;
    return field;
}

template <typename T>
bool parse(std::string_view field, T& value) {
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && ptr == field.data() + field.size();
}

// Reads the start of `path` in one open, read and close; the byte count, -1 on failure.
ssize_t read_once(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, buffer, size);
    ::close(fd);
    return n;
}

// The floor: Meas.txt opened, read and closed twice, Meas.dat opened, written and closed.
bool floor_pass(const char* meas_path, const char* dat_path) {
    static_assert(std::endian::native == std::endian::little);
    char buffer[512];
    ssize_t n = read_once(meas_path, buffer, sizeof buffer);
    if (n <= 0) return false;
    const char* p = buffer;
    int count = 0;
    if (!parse(next_field(p, buffer + n), count) || count < 0 || count > 4) return false;

    n = read_once(meas_path, buffer, sizeof buffer);
    if (n <= 0) return false;
    p = buffer;
    std::int16_t again = 0;
    std::int32_t stamp = 0;
    float values[4] = {};
    if (count > 0) {
        if (!parse(next_field(p, buffer + n), again) || again != count) return false;
        if (!parse(next_field(p, buffer + n), stamp)) return false;
        for (int i = 0; i < count; ++i) {
            if (!parse(next_field(p, buffer + n), values[i])) return false;
        }
    }
    unsigned char record[kMeasRecordSize];
    std::memcpy(record, &again, 2);
    std::memcpy(record + 2, &stamp, 4);
    std::memcpy(record + 6, values, 16);

    const int fd = ::open(dat_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = ::pwrite(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
    return ::close(fd) == 0 && written;
}

struct TransferState {
    ScratchDir dir;
    std::string meas_path = dir.path() + "/" + kMeasTxtName;
    std::string dat_path = dir.path() + "/" + kMeasDatName;
    NullDisplay display;

    void pass() {
        if (!transfer_meas(dir.path(), dir.path(), display).ok()) fail("the transfer pass failed");
    }
    void floor() {
        if (!floor_pass(meas_path.c_str(), dat_path.c_str())) fail("the floor pass failed");
    }

    // The Meas.dat bytes one run of `side` writes into a removed Meas.dat.
    std::string written_by(void (TransferState::*side)()) {
        ::unlink(dat_path.c_str());
        (this->*side)();
        std::string bytes;
        std::string error;
        if (!read_file_start(dat_path, 64, bytes, error)) fail("cannot read " + dat_path + ": " + error);
        return bytes;
    }
};

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

}  // namespace

Suite transfer_suite() {
    auto state = std::make_shared<TransferState>();
    state->dir.write(kMeasTxtName, kTypicalMeas);
    Suite suite;
    suite.sides = {{"pass", [state] { state->pass(); }}, {"floor", [state] { state->floor(); }}};
    suite.check = [state]() -> std::string {
        const auto expected_bytes = encode_meas(kTypicalRecord);
        const std::string expected(expected_bytes.begin(), expected_bytes.end());
        const std::string by_pass = state->written_by(&TransferState::pass);
        const std::string by_floor = state->written_by(&TransferState::floor);
        if (by_pass != expected) return "the pass wrote " + hex(by_pass) + "instead of " + hex(expected);
        if (by_floor != expected) return "the floor wrote " + hex(by_floor) + "instead of " + hex(expected);
        return {};
    };
    return suite;
}

}  // namespace tovu::bench
