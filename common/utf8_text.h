// UTF-8 text helpers shared by the settings and the transfer pass: trimming spaces, cutting at a
// character boundary, checking, decoding and encoding characters, decoding 8-bit text. Nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovu {

// Leading and trailing spaces (only spaces) removed.
std::string_view trim_spaces(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that does not split a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

bool is_valid_utf8(std::string_view bytes);

// Length of the UTF-8 sequence starting at `s[i]` (1 to 4), or 0 when it is not a valid one
// (overlong forms, surrogates and values beyond U+10FFFF are not).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);
// The code point of the valid sequence of `length` bytes at `s[i]`.
std::uint32_t utf8_code_point(std::string_view s, std::size_t i, std::size_t length);
// Appends the code point `cp` (at most U+10FFFF, no surrogate) in UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

// Each byte as its Windows-1252 character, in UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string windows1252_to_utf8(std::string_view bytes);

}  // namespace tovu
