// Prints the record of a Meas.dat file: count, stamp, the four values and its 22 bytes in hex.
#include <charconv>
#include <cstdio>
#include <span>
#include <string>

#include "meas_record.h"
#include "file_io.h"

namespace {

// The shortest text that reads back as exactly `value`.
std::string float_text(float value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::fprintf(stderr, "usage: meas_dump FILE\nPrints the 22-byte record at the start of a Meas.dat file.\n");
        return 2;
    }
    const std::string path = argv[1];
    std::string bytes;
    std::string error;
    if (!tovu::read_file_start(path, tovu::kMeasRecordSize, bytes, error)) {
        std::fprintf(stderr, "meas_dump: cannot read %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (bytes.size() < tovu::kMeasRecordSize) {
        std::fprintf(stderr, "meas_dump: %s holds %zu bytes; a Meas.dat record needs %zu\n", path.c_str(), bytes.size(),
                     tovu::kMeasRecordSize);
        return 1;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const tovu::MeasRecord r = tovu::decode_meas(std::span<const unsigned char, tovu::kMeasRecordSize>(data, tovu::kMeasRecordSize));
    std::printf("Count  %d\n", r.Count);
    std::printf("Stamp  %d\n", r.Stamp);
    for (std::size_t i = 0; i < r.M.size(); ++i) std::printf("M(%zu)   %s\n", i, float_text(r.M[i]).c_str());
    std::printf("Bytes ");
    for (std::size_t i = 0; i < tovu::kMeasRecordSize; ++i) std::printf(" %02x", data[i]);
    std::printf("\n");
    return 0;
}
