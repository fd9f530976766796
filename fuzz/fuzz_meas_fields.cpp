// Meas.txt bytes through the field reader, then the first fields through the number conversions
// the pass applies to the count, the stamp and the values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fixed_text.h"
#include "fuzz_check.h"
#include "meas_reader.h"
#include "memory_source.h"
#include "number_text.h"

namespace {

using namespace tovu;
using testing::MemorySource;

// Hands out its bytes in pieces of 1 to `most` bytes, sizes drawn from `seed`, so that fields
// straddle the reader's buffer refills at ever-changing places.
class ChunkedSource final : public ByteSource {
public:
    ChunkedSource(std::string_view bytes, std::uint32_t seed, std::size_t most)
        : rest_(bytes), state_(seed), most_(most) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        state_ = state_ * 1103515245u + 12345u;
        std::size_t n = 1 + (state_ >> 8) % most_;
        if (n > size) n = size;
        if (n > rest_.size()) n = rest_.size();
        std::memcpy(buffer, rest_.data(), n);
        rest_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view rest_;
    std::uint32_t state_;
    std::size_t most_;
};

// The pass converts at most the first six fields. The number checks take the first 16 fields of
// each input: a long input then costs no more in conversions than a short one, mutations bring
// any text to the front, and the reader's checks still cover every field.
constexpr std::size_t kNumberFields = 16;

bool has_separator(std::string_view s) {
    return std::memchr(s.data(), ',', s.size()) || std::memchr(s.data(), '\r', s.size()) ||
           std::memchr(s.data(), '\n', s.size());
}

void check_field(const MeasField& f) {
    FUZZ_CHECK(f.text.size() <= kMaxFieldBytes);
    if (f.quoted) {
        FUZZ_CHECK(f.text.find('"') == std::string::npos);
        return;
    }
    FUZZ_CHECK(!has_separator(f.text));
    FUZZ_CHECK(f.text.empty() || (f.text.front() != ' ' && f.text.back() != ' ' && f.text.front() != '"'));
}

bool is_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value as a double; only used where it has far more precision than the check needs.
double approx(const DecimalNumber& n) { return to_double(n).value_or(HUGE_VAL); }

void check_rounding(const DecimalNumber& n) {
    const auto rounded = round_half_even(n);
    const auto magnitude = n.digits.empty() ? 0 : static_cast<std::int64_t>(n.digits.size()) + n.exponent;
    FUZZ_CHECK(rounded.has_value() == (magnitude <= 18));
    if (!rounded) return;
    const double x = approx(n);
    if (std::fabs(x) >= 1e9) return;  // a double still resolves a millionth here
    const double v = static_cast<double>(*rounded);
    FUZZ_CHECK(std::fabs(x - v) <= 0.5 + 1e-6);
    // Away from a tie the nearest integer is unambiguous.
    if (std::fabs(std::fabs(x - std::trunc(x)) - 0.5) > 1e-6) FUZZ_CHECK(v == std::nearbyint(x));
}

void check_shortest(const DecimalNumber& n) {
    const auto text = shortest_text(n);
    // The Time text's characters come from the form without building it, and agree with it.
    const std::string time = shortest_text_chars(n, 6, 4);
    FUZZ_CHECK(time.size() <= 4);
    if (!text) {
        FUZZ_CHECK(!n.digits.empty() && time.size() == 4);
        return;
    }
    FUZZ_CHECK(time == text->substr(std::min<std::size_t>(6, text->size()), 4));
    FUZZ_CHECK(!text->empty() && text->find_first_of("+eE") == std::string::npos);
    const auto back = parse_decimal(*text, NumberSyntax::Plain);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->digits == n.digits && back->exponent == n.exponent);
    FUZZ_CHECK(n.digits.empty() ? *text == "0" : back->negative == n.negative);
    // Shortest: no zero before the point unless it stands alone, no trailing fraction zero.
    const std::string_view unsigned_text = std::string_view(*text).substr(text->front() == '-' ? 1 : 0);
    FUZZ_CHECK(unsigned_text.size() == 1 || unsigned_text.front() != '0' || unsigned_text.substr(0, 2) == "0.");
    if (unsigned_text.find('.') != std::string_view::npos) FUZZ_CHECK(unsigned_text.back() != '0');
}

void check_format(const DecimalNumber& n) {
    const auto text = format_000_000(n, ".");
    const auto magnitude = n.digits.empty() ? 0 : static_cast<std::int64_t>(n.digits.size()) + n.exponent;
    FUZZ_CHECK(text.has_value() == (magnitude <= 400));
    if (!text) return;
    // At least three integer digits, the separator, exactly three decimals.
    const std::string_view t = std::string_view(*text).substr(text->front() == '-' ? 1 : 0);
    const auto point = t.find('.');
    FUZZ_CHECK(point != std::string_view::npos && point >= 3 && t.size() == point + 4);
    FUZZ_CHECK(is_digits(t.substr(0, point)) && is_digits(t.substr(point + 1)));
    FUZZ_CHECK(point == 3 || t.front() != '0');
    FUZZ_CHECK((text->front() == '-') == (n.negative && t != "000.000"));
    // Another separator changes nothing else.
    auto with_comma = *text;
    with_comma[text->size() - 4] = ',';
    FUZZ_CHECK(format_000_000(n, ",") == with_comma);

    const double x = approx(n);
    if (std::fabs(x) >= 1e6) return;
    const double thousandths = std::fabs(x) * 1000;
    if (std::fabs(thousandths - std::floor(thousandths) - 0.5) < 1e-4) return;  // too near a tie for a double
    char expected[64];
    std::snprintf(expected, sizeof expected, "%07.3f", std::fabs(x));
    const bool shows_minus = x < 0 && std::string_view(expected) != "000.000";
    FUZZ_CHECK(*text == (shows_minus ? "-" : "") + std::string(expected));
}

// to_float and to_double against the C library's own correctly rounded conversions.
void check_binary(const DecimalNumber& n) {
    std::string text;
    if (n.negative) text += '-';
    text += n.digits.empty() ? "0" : n.digits;
    text += 'e';
    text += std::to_string(n.exponent);
    const float f = std::strtof(text.c_str(), nullptr);
    const auto single = to_float(n);
    FUZZ_CHECK(single.has_value() == std::isfinite(f));
    if (single) FUZZ_CHECK(std::memcmp(&*single, &f, sizeof f) == 0);
    const double d = std::strtod(text.c_str(), nullptr);
    const auto dbl = to_double(n);
    FUZZ_CHECK(dbl.has_value() == std::isfinite(d));
    if (dbl) FUZZ_CHECK(std::memcmp(&*dbl, &d, sizeof d) == 0);
}

void check_number(std::string_view text) {
    const auto n = parse_decimal(text);
    const auto plain = parse_decimal(text, NumberSyntax::Plain);
    if (plain) {
        FUZZ_CHECK(n && n->digits == plain->digits && n->exponent == plain->exponent && n->negative == plain->negative);
    }
    if (!n) return;
    FUZZ_CHECK(is_digits(n->digits));
    FUZZ_CHECK(n->digits.empty() ? n->exponent == 0 : n->digits.front() != '0' && n->digits.back() != '0');
    check_rounding(*n);
    check_shortest(*n);
    check_format(*n);
    check_binary(*n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The whole input at once and, side by side, in pieces of 1 to 7 bytes (up to 1/64 of a
    // longer input, so that its reading costs no more than the checks): where the buffer
    // refills fall must not change any field. Both fields are reused from input to input, so
    // their texts keep their room and reading allocates nothing.
    MemorySource memory(input);
    ChunkedSource chunked(input, size == 0 ? 0 : data[0] | data[size - 1] << 8, std::max<std::size_t>(7, size / 64));
    FieldReader whole(memory);
    FieldReader pieces(chunked);
    static MeasField field;
    static MeasField piece;
    FieldStatus status;
    std::size_t count = 0;
    while ((status = whole.next(field)) == FieldStatus::Ok) {
        FUZZ_CHECK(pieces.next(piece) == FieldStatus::Ok);
        FUZZ_CHECK(piece.text == field.text && piece.quoted == field.quoted);
        // Every field takes at least one byte, so the reader always comes to an end.
        FUZZ_CHECK(++count <= size);
        check_field(field);
        if (count <= kNumberFields) check_number(trim_spaces(field.text));
    }
    FUZZ_CHECK(pieces.next(piece) == status);
    FUZZ_CHECK(status != FieldStatus::ReadError);
    if (status == FieldStatus::End) FUZZ_CHECK(whole.next(field) == FieldStatus::End);
    if (status == FieldStatus::TooLong) FUZZ_CHECK(size > kMaxFieldBytes);
    if (status == FieldStatus::TooMuchBlank) FUZZ_CHECK(size > kMaxBlankBytes);
    if (status == FieldStatus::Unterminated) FUZZ_CHECK(input.find('"') != std::string_view::npos);
    return 0;
}
