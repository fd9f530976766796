/*
 * Turns a record into its 22-byte layout and back, and writes it out through Files. Encoding and
 * decoding share the same offsets, so a layout change must reach both.
 */
#include "meas_record.h"

#include <bit>
#include <limits>

#include "file_io.h"
#include "little_endian.h"

namespace tovu {

namespace {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

constexpr std::size_t kStampOffset = 2;
// The values follow Stamp without padding: M[3] starts at 6 + 4 * 3 = 18 and ends at byte 21.
constexpr std::size_t kValuesOffset = 6;
static_assert(kValuesOffset + 4 * kMaxValues == kMeasRecordSize);

}  // namespace

MeasBytes encode_meas(const MeasRecord& r) {
    MeasBytes out{};
    // The unsigned cast keeps the bit pattern, so a Count of -1 is stored as FF FF.
    put_le(out, 0, static_cast<std::uint16_t>(r.Count));
    put_le(out, kStampOffset, static_cast<std::uint32_t>(r.Stamp));
    for (std::size_t i = 0; i < kMaxValues; ++i)
        put_le(out, kValuesOffset + 4 * i, std::bit_cast<std::uint32_t>(r.M[i]));
    return out;
}

MeasRecord decode_meas(std::span<const unsigned char, kMeasRecordSize> in) {
    MeasRecord r;
    r.Count = static_cast<std::int16_t>(get_le<std::uint16_t>(in, 0));
    r.Stamp = static_cast<std::int32_t>(get_le<std::uint32_t>(in, kStampOffset));
    for (std::size_t i = 0; i < kMaxValues; ++i)
        r.M[i] = std::bit_cast<float>(get_le<std::uint32_t>(in, kValuesOffset + 4 * i));
    return r;
}

std::string write_meas_record(const std::string& path, const MeasRecord& record, Files& files) {
    const auto writer = files.open_record(path);
    if (!writer->is_open()) return writer->error();
    // A failed write skips close, and a failed close is a failure too, so an empty result means
    // both succeeded.
    if (!writer->write_record(encode_meas(record)) || !writer->close()) {
        // A Meas.dat made by this pass goes again: a reader finds no file, never an empty one.
        std::string reason = writer->error();
        writer->abandon();
        return reason;
    }
    return {};
}

}  // namespace tovu
