// The transfer pass against its floor: the same files opened, read and written with plain system
// calls (one fewer: the floor does not check that Meas.txt is a regular file), a minimal parse,
// and the same five display texts formatted the simplest way (printf), which is as little as any
// pass could do. Both keep their texts in the same kind of display.
#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench_common.h"
#include "file_io.h"
#include "meas_record.h"
#include "transfer.h"

namespace tovu::bench {

namespace {

constexpr const char* kTypicalMeas = "4,1234567890,12.5,0.75,101.25,-2.5\r\n";
const MeasRecord kTypicalRecord{4, 1234567890, {12.5F, 0.75F, 101.25F, -2.5F}};
// The Time and the four value texts the window shows for it.
const std::array<std::string, 5> kTypicalTexts = {"7890", "012.500", "000.750", "101.250", "-002.500"};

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

// "000.000" the simplest way: printf of the value read as a double, the sign before the zero-filled
// digits. (The pass rounds the decimal digits themselves; for the typical reading both agree, and
// the check before timing makes sure of it.)
void value_text(double value, std::string& out) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s%07.3f", value < 0 ? "-" : "", std::fabs(value));
    out.assign(text, static_cast<std::size_t>(n));
}

// The Time text: characters 7 to 10 of the stamp's decimal form.
void date_text(std::int32_t stamp, std::string& out) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, stamp).ptr;
    const std::string_view all(digits, static_cast<std::size_t>(end - digits));
    out.assign(all.size() > 6 ? all.substr(6, 4) : std::string_view());
}

// The floor: Meas.txt opened, read and closed twice, the five texts set, Meas.dat opened, written
// and closed.
bool floor_pass(const char* meas_path, const char* dat_path, KeptDisplay& display) {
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
        date_text(stamp, display.date);
        for (int i = 0; i < count; ++i) {
            double value = 0;
            if (!parse(next_field(p, buffer + n), value)) return false;
            value_text(value, display.values[static_cast<std::size_t>(i)]);
            values[i] = static_cast<float>(value);
        }
    } else {
        display.date.clear();
    }
    for (int i = count; i < 4; ++i) display.values[static_cast<std::size_t>(i)].clear();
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
    KeptDisplay pass_display;
    KeptDisplay floor_display;

    void pass() {
        if (!transfer_meas(dir.path(), dir.path(), pass_display).ok()) fail("the transfer pass failed");
    }
    void floor() {
        if (!floor_pass(meas_path.c_str(), dat_path.c_str(), floor_display)) fail("the floor pass failed");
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

// The Time and the four value texts, each in quotes.
std::string shown_texts(const std::array<std::string, 5>& texts) {
    std::string out;
    for (const auto& text : texts) out += "\"" + text + "\" ";
    return out;
}

std::string shown_texts(const KeptDisplay& display) {
    return shown_texts({display.date, display.values[0], display.values[1], display.values[2], display.values[3]});
}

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

Suite transfer_suite(MeasSize size) {
    auto state = std::make_shared<TransferState>();
    std::string meas = kTypicalMeas;
    std::string suffix;
    if (size == MeasSize::OneMegabyte) {
        // The same reading on the first line, then older lines up to 1 MiB: all a pass needs is at
        // the start, so it must cost what the typical file costs.
        while (meas.size() + std::strlen(kTypicalMeas) <= 1024 * 1024) meas += kTypicalMeas;
        suffix = "_1mb";
    }
    state->dir.write(kMeasTxtName, meas);
    Suite suite;
    suite.sides = {{"pass" + suffix, [state] { state->pass(); }}, {"floor" + suffix, [state] { state->floor(); }}};
    suite.check = [state]() -> std::string {
        const auto expected_bytes = encode_meas(kTypicalRecord);
        const std::string expected(expected_bytes.begin(), expected_bytes.end());
        const std::string by_pass = state->written_by(&TransferState::pass);
        const std::string by_floor = state->written_by(&TransferState::floor);
        if (by_pass != expected) return "the pass wrote " + hex(by_pass) + "instead of " + hex(expected);
        if (by_floor != expected) return "the floor wrote " + hex(by_floor) + "instead of " + hex(expected);
        const std::string expected_texts = shown_texts(kTypicalTexts);
        const std::string by_pass_texts = shown_texts(state->pass_display);
        const std::string by_floor_texts = shown_texts(state->floor_display);
        if (by_pass_texts != expected_texts)
            return "the pass showed " + by_pass_texts + " instead of " + expected_texts;
        if (by_floor_texts != expected_texts)
            return "the floor showed " + by_floor_texts + " instead of " + expected_texts;
        return {};
    };
    return suite;
}

}  // namespace tovu::bench
