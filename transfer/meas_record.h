// The output record, Meas.dat: one 22-byte little-endian record at offset 0, written in place
// in one write call. Writing returns a plain-words failure; nothing here throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "file_io.h"

namespace tovu {

inline constexpr std::size_t kMeasRecordSize = 22;
inline constexpr std::size_t kMaxValues = 4;

struct MeasRecord {
    std::int16_t Count = 0;
    std::int32_t Stamp = 0;
    std::array<float, kMaxValues> M{};

    bool operator==(const MeasRecord&) const = default;
};

using MeasBytes = std::array<unsigned char, kMeasRecordSize>;

MeasBytes encode_meas(const MeasRecord& record);
MeasRecord decode_meas(std::span<const unsigned char, kMeasRecordSize> bytes);

// Overwrites bytes 0..21 of `path` (created when missing, never shortened). Empty on success,
// else the reason; a file that this call created is then removed again.
std::string write_meas_record(const std::string& path, const MeasRecord& record, Files& files = disk_files());

}  // namespace tovu
