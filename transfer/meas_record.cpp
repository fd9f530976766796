#include "meas_record.h"

#include <bit>
#include <limits>

#include "record_file.h"

namespace tovu {

namespace {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

void put_u32(MeasBytes& out, std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_u32(std::span<const unsigned char, kMeasRecordSize> in, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[offset + i]) << (8 * i);
    return v;
}

constexpr std::size_t kStampOffset = 2;
constexpr std::size_t kValuesOffset = 6;
static_assert(kValuesOffset + 4 * kMaxValues == kMeasRecordSize);

}  // namespace

MeasBytes encode_meas(const MeasRecord& r) {
    MeasBytes out{};
    const auto count = static_cast<std::uint16_t>(r.Count);
    out[0] = static_cast<unsigned char>(count);
    out[1] = static_cast<unsigned char>(count >> 8);
    put_u32(out, kStampOffset, static_cast<std::uint32_t>(r.Stamp));
    for (std::size_t i = 0; i < kMaxValues; ++i) put_u32(out, kValuesOffset + 4 * i, std::bit_cast<std::uint32_t>(r.M[i]));
    return out;
}

MeasRecord decode_meas(std::span<const unsigned char, kMeasRecordSize> in) {
    MeasRecord r;
    r.Count = static_cast<std::int16_t>(in[0] | (in[1] << 8));
    r.Stamp = static_cast<std::int32_t>(get_u32(in, kStampOffset));
    for (std::size_t i = 0; i < kMaxValues; ++i) r.M[i] = std::bit_cast<float>(get_u32(in, kValuesOffset + 4 * i));
    return r;
}

std::string write_meas_record(const std::string& path, const MeasRecord& record) {
    RecordWriter writer(path);
    if (!writer.is_open()) return writer.error();
    if (!writer.write_record(encode_meas(record)) || !writer.close()) return writer.error();
    return {};
}

}  // namespace tovu
