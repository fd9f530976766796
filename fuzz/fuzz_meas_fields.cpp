// Meas.txt bytes through the field reader, then every field through the number conversions
// the pass applies to the count, the stamp and the values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.h"
#include "fuzz_check.h"
#include "meas_reader.h"
#include "number_text.h"

namespace {

using namespace tovu;

// Hands out its bytes a few at a time, so fields straddle the reader's buffer refills.
class ChunkedSource final : public ByteSource {
public:
    ChunkedSource(std::string_view bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const auto n = std::min({size, chunk_, rest_.size()});
        std::memcpy(buffer, rest_.data(), n);
        rest_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view rest_;
    std::size_t chunk_;
};

struct Read {
    std::vector<MeasField> fields;
    FieldStatus last = FieldStatus::End;  // the status that ended the reading
};

// Fields up to the first status that is not Ok, as the pass reads them.
Read read_fields(ByteSource& source, std::size_t input_size) {
    FieldReader reader(source);
    Read read;
    MeasField field;
    while ((read.last = reader.next(field)) == FieldStatus::Ok) {
        read.fields.push_back(field);
        // Every field takes at least one byte, so the reader always comes to an end.
        FUZZ_CHECK(read.fields.size() <= input_size);
    }
    if (read.last == FieldStatus::End) FUZZ_CHECK(reader.next(field) == FieldStatus::End);
    return read;
}

void check_field(const MeasField& f) {
    FUZZ_CHECK(f.text.size() <= kMaxFieldBytes);
    if (f.quoted) {
        FUZZ_CHECK(f.text.find('"') == std::string::npos);
        return;
    }
    FUZZ_CHECK(f.text.find_first_of(",\r\n") == std::string::npos);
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
    if (!text) {
        FUZZ_CHECK(!n.digits.empty());
        return;
    }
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
    MemorySource memory(input);
    const Read whole = read_fields(memory, size);
    FUZZ_CHECK(whole.last != FieldStatus::ReadError);
    if (whole.last == FieldStatus::TooLong) FUZZ_CHECK(size > kMaxFieldBytes);
    if (whole.last == FieldStatus::Unterminated) FUZZ_CHECK(input.find('"') != std::string_view::npos);

    // Where the buffer refills fall must not change any field.
    ChunkedSource chunked(input, size == 0 ? 1 : 1 + data[0] % 7);
    const Read pieces = read_fields(chunked, size);
    FUZZ_CHECK(pieces.last == whole.last && pieces.fields.size() == whole.fields.size());
    for (std::size_t i = 0; i < whole.fields.size(); ++i) {
        FUZZ_CHECK(pieces.fields[i].text == whole.fields[i].text && pieces.fields[i].quoted == whole.fields[i].quoted);
    }

    for (const auto& field : whole.fields) {
        check_field(field);
        check_number(trim_spaces(field.text));
    }
    return 0;
}
