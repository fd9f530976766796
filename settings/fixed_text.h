// Fixed-width 256-byte text fields of the settings record. Nothing here fails: bad bytes are
// decoded leniently (as Windows-1252) and long texts are cut.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "utf8_text.h"

namespace tovu {

inline constexpr std::size_t kFixedTextSize = 256;

// A 256-byte text field. Fresh, it holds 256 NUL bytes.
struct FixedText {
    std::array<char, kFixedTextSize> bytes{};

    // Stores `text` (UTF-8) left-aligned: padded with spaces, or cut to at most 256 bytes
    // without splitting a UTF-8 character.
    void assign(std::string_view text);

    // All 256 characters as UTF-8 with leading and trailing spaces (only spaces) removed.
    // NULs stay. Bytes that are not valid UTF-8 are read as Windows-1252.
    std::string text() const;

    bool operator==(const FixedText&) const = default;
};

}  // namespace tovu
