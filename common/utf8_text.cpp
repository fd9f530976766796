/*
 * Checks, reads, writes and cuts UTF-8 directly on bytes, with no state between calls.
 * utf8_sequence_length holds the rules of validity: is_valid_utf8 and cut_utf8 step through text
 * by its result, and utf8_code_point must be given a length it accepted. append_utf8 goes the
 * other way, from code point to bytes, and windows1252_to_utf8 builds on it.
 */
#include "utf8_text.h"

#include <algorithm>
#include <cstdint>

namespace tovu {

// `i` must be inside `s`. The code point is gathered along the way because the range checks need
// it: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else
        return 0;
    // A sequence cut off by the end of `s` gives 0 just like a malformed one; a caller that reads
    // in pieces has to tell them apart itself, as TextDecoder does.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::uint32_t utf8_code_point(std::string_view s, std::size_t i, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (length <= 1) return b0;
    // The shift leaves the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2, 3
    // and 4.
    std::uint32_t cp = b0 & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string_view trim_spaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Text of nothing but spaces ends here as an empty view; otherwise the result points into the
    // caller's text.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto len = utf8_sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = 0;
    while (end < max_bytes) {
        // An invalid byte counts as one, so the loop moves on. With a limit of 2, an `a` followed
        // by a two-byte character keeps just the `a`, since 1 + 2 exceeds the limit.
        const auto len = std::max<std::size_t>(utf8_sequence_length(text, end), 1);
        if (end + len > max_bytes) break;
        end += len;
    }
    return text.substr(0, end);
}

std::string windows1252_to_utf8(std::string_view bytes) {
    // 0x80..0x9F; the unassigned ones keep their C1 code points.
    static constexpr std::uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80 to 0x9F the byte value is the code point itself: E9 becomes U+00E9, written
        // C3 A9. The output can thus outgrow the reserved size.
        append_utf8(out, (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : b);
    }
    return out;
}

}  // namespace tovu
