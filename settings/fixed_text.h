// Fixed-width 256-byte text fields of the settings record, holding path texts in the form the
// platform stores them (UTF-8 on POSIX systems, the ANSI code page on Windows). Reading never
// fails: bytes that are not valid UTF-8 on POSIX systems are read as Windows-1252. Long texts are
// cut; a text the stored form cannot hold is refused.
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

    // Stores `text` (UTF-8) left-aligned in its stored form: padded with spaces, or cut to at most
    // 256 bytes without splitting a character. False, with the field unchanged, when the stored
    // form cannot hold one of its characters (Windows: a character outside the ANSI code page).
    bool assign(std::string_view text);

    // All 256 bytes with leading and trailing spaces (only spaces) removed, as UTF-8. NULs stay.
    std::string text() const;

    bool operator==(const FixedText&) const = default;
};

}  // namespace tovu
