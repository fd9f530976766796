// Little-endian integer fields of the binary records (Tovu.bin, Meas.dat): written and read
// byte by byte, so the layout does not depend on the machine's own byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace tovu {

// Writes the unsigned value `v` as sizeof(T) bytes at `offset`.
template <typename T>
requires std::is_unsigned_v<T>
void put_le(std::span<unsigned char> out, std::size_t offset, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads sizeof(T) bytes at `offset` as an unsigned value.
template <typename T>
requires std::is_unsigned_v<T> T get_le(std::span<const unsigned char> in, std::size_t offset) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | static_cast<T>(in[offset + i]) << (8 * i));
    return v;
}

}  // namespace tovu
