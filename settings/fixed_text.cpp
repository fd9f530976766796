#include "fixed_text.h"

#include <algorithm>

#include "utf8_text.h"

namespace tovu {

void FixedText::assign(std::string_view text) {
    const auto kept = cut_utf8(text, kFixedTextSize);
    bytes.fill(' ');
    std::copy(kept.begin(), kept.end(), bytes.begin());
}

std::string FixedText::text() const {
    const auto trimmed = trim_spaces(std::string_view(bytes.data(), bytes.size()));
    if (is_valid_utf8(trimmed)) return std::string(trimmed);
    return windows1252_to_utf8(trimmed);
}

}  // namespace tovu
