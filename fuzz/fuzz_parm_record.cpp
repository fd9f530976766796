// Tovu.bin bytes through decode_parm and the text fields' reading, as start-up uses them, and
// as a message shows them.
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "fixed_text.h"
#include "fuzz_check.h"
#include "parm_record.h"
#include "platform.h"
#include "printable_text.h"

namespace {

using namespace tovu;

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void check_text(const FixedText& field) {
    const std::string text = field.text();
    const std::string_view stored(field.bytes.data(), field.bytes.size());
    const std::string_view trimmed = trim_spaces(stored);
    FUZZ_CHECK(is_valid_utf8(text));
    FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
    // ASCII reads as it stands; each other byte becomes at most one character of up to 3 bytes.
    if (is_ascii(trimmed)) FUZZ_CHECK(text == trimmed);
    FUZZ_CHECK(text.size() >= trimmed.size() && text.size() <= 3 * trimmed.size());

    // A text read can always be stored again: whole when its stored form fits, else a prefix cut
    // on a character boundary, and padded with spaces.
    const auto whole = platform::to_stored_text(text, SIZE_MAX);
    const auto kept = platform::to_stored_text(text, kFixedTextSize);
    FUZZ_CHECK(whole && kept);
    FUZZ_CHECK(kept->size() <= kFixedTextSize && whole->compare(0, kept->size(), *kept) == 0);
    FixedText again;
    FUZZ_CHECK(again.assign(text));
    const std::string back = again.text();
    FUZZ_CHECK(text.compare(0, back.size(), back) == 0);
    if (whole->size() <= kFixedTextSize) FUZZ_CHECK(back == text);
    const std::string_view bytes(again.bytes.data(), again.bytes.size());
    FUZZ_CHECK(bytes.substr(0, kept->size()) == *kept);
    FUZZ_CHECK(bytes.find_first_not_of(' ', kept->size()) == std::string_view::npos);

    // As a message shows them, the text and the raw bytes are one printable line of UTF-8, and
    // showing them twice changes nothing.
    for (const std::string_view raw : {std::string_view(text), stored}) {
        const std::string shown = printable_text(raw);
        FUZZ_CHECK(is_valid_utf8(shown));
        FUZZ_CHECK(std::none_of(shown.begin(), shown.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
        FUZZ_CHECK(printable_text(shown) == shown);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ParmRecord record = decode_parm(std::span(data, size));

    // Record bytes survive decoding and encoding unchanged; missing bytes read as zero.
    ParmBytes expected{};
    std::copy_n(data, std::min(size, expected.size()), expected.begin());
    FUZZ_CHECK(encode_parm(record) == expected);
    FUZZ_CHECK(decode_parm(expected) == record);

    check_text(record.PathMeas);
    check_text(record.PathDat);
    check_text(record.Reserved);
    return 0;
}
