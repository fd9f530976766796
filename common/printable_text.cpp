/*
 * Turns arbitrary bytes into one printable line in a single pass from left to right.
 * append_printable does the work, and printable_text gives it a fresh string. At each position the
 * pass takes a run of printable ASCII, a run of NULs, one other ASCII control byte or one
 * multi-byte character, whose validity and code point come from the UTF-8 helpers.
 */
#include "printable_text.h"

#include <cstdint>

#include "utf8_text.h"

namespace tovu {

namespace {

void append_hex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Characters that change how a line is shown or split it: written out as \uXXXX.
bool is_hidden_format(std::uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_printable(out, text);
    return out;
}

void append_printable(std::string& out, std::string_view text) {
    const auto printable_ascii = [&](std::size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        return byte >= 0x20 && byte < 0x7F;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (printable_ascii(i)) {  // a run of them as it stands
            std::size_t end = i + 1;
            while (end < text.size() && printable_ascii(end)) ++end;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (byte == 0) {
            std::size_t run = 1;
            while (i + run < text.size() && text[i + run] == '\0') ++run;
            out += "\\0";
            if (run > 1) {
                out += '{';
                out += std::to_string(run);
                out += '}';
            }
            i += run;
            continue;
        }
        if (byte < 0x80) {
            switch (byte) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                append_hex(out, "\\x", byte, 2);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            // One byte is consumed, not the whole broken sequence, so that the next byte is judged
            // afresh: E2 82 41 comes out as \xe2\x82A.
            append_hex(out, "\\x", byte, 2);
            ++i;
            continue;
        }
        const std::uint32_t cp = utf8_code_point(text, i, length);
        if (is_hidden_format(cp))
            append_hex(out, "\\u", cp, 4);
        else
            out.append(text.substr(i, length));
        i += length;
    }
}

}  // namespace tovu
