// UTF-8 text helpers shared by the settings and the transfer pass: trimming spaces, cutting at a
// character boundary, checking and decoding 8-bit text. Nothing here fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovu {

// Leading and trailing spaces (only spaces) removed.
std::string_view trim_spaces(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that does not split a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

bool is_valid_utf8(std::string_view bytes);

// Each byte as its Windows-1252 character, in UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string windows1252_to_utf8(std::string_view bytes);

}  // namespace tovu
