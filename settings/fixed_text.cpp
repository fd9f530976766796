/*
 * Converts between UTF-8 and the platform's stored form around a fixed, space-padded byte field.
 */
#include "fixed_text.h"

#include <algorithm>

#include "platform.h"
#include "utf8_text.h"

namespace tovu {

bool FixedText::assign(std::string_view text) {
    const auto stored = platform::to_stored_text(text, kFixedTextSize);
    if (!stored) return false;
    // Clearing waits until the conversion has succeeded, and wipes leftovers of a longer earlier
    // text.
    bytes.fill(' ');
    std::copy(stored->begin(), stored->end(), bytes.begin());
    return true;
}

std::string FixedText::text() const {
    return platform::from_stored_text(trim_spaces(std::string_view(bytes.data(), bytes.size())));
}

}  // namespace tovu
