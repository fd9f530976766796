/*
 * Parses decimal text into a sign, a digit string and a power of ten, then turns that form into
 * integers, floating-point values or text. parse_decimal strips leading and trailing zeros, and a
 * zero becomes an empty digit string. The conversions lean on that form: integer_digit_count finds
 * the decimal point and digit_at reads single digits, so integer and text rounding is decided on
 * exact decimal digits. The binary conversion happens in to_floating alone. Numbers too large for
 * an integer or floating-point result come back as nullopt.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tovu {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are clamped: such numbers are out of every range the program uses.
constexpr std::int64_t kExponentClamp = 1'000'000;

// Number of digits before the decimal point of a nonzero number (may be <= 0).
std::int64_t integer_digit_count(const DecimalNumber& n) {
    // Digits 125 with exponent -1 (12.5) give 2; digit 5 with exponent -2 (0.05) gives -1, meaning
    // one zero stands between the point and the first stored digit.
    return static_cast<std::int64_t>(n.digits.size()) + n.exponent;
}

// The digit at position `k` of the integer part (0 = most significant) or of the
// fraction, in the positional form; '0' outside the stored digits.
char digit_at(const DecimalNumber& n, std::int64_t position_from_point) {
    // position_from_point: 1 = first digit after the point, 0 = units, -1 = tens, ...
    const std::int64_t index = integer_digit_count(n) - 1 + position_from_point;
    // The index can miss the stored digits on either side: 0.05 asks for zeros before them, 1200
    // (digits 12, exponent 2) for zeros after them. Empty digits answer '0' everywhere.
    if (index < 0 || index >= static_cast<std::int64_t>(n.digits.size())) return '0';
    return n.digits[static_cast<std::size_t>(index)];
}

template <typename T>
std::optional<T> to_floating(const DecimalNumber& n) {
    if (n.digits.empty()) return n.negative ? -T(0) : T(0);
    // Far outside the range: decide without building a huge text.
    const auto magnitude = integer_digit_count(n);
    if (magnitude > std::numeric_limits<T>::max_exponent10 + 2) return std::nullopt;
    // The margin of 50 leaves numbers near the lower limit, subnormals included, to from_chars.
    if (magnitude < std::numeric_limits<T>::min_exponent10 - 50) return n.negative ? -T(0) : T(0);
    std::string text = n.digits;
    text += 'e';
    text += std::to_string(n.exponent);
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same code and leaves the value unset.
        // A magnitude above 0 means the number is at least 1, so it overflowed; a smaller one
        // underflowed to zero.
        if (magnitude > 0) return std::nullopt;
        value = T(0);
    } else if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return n.negative ? -value : value;
}

}  // namespace

std::optional<DecimalNumber> parse_decimal(std::string_view text, NumberSyntax syntax) {
    DecimalNumber n;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
    std::string all_digits;
    std::int64_t fraction_digits = 0;
    bool any_digit = false;
    while (i < text.size() && is_digit(text[i])) { all_digits += text[i++]; any_digit = true; }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            all_digits += text[i++];
            ++fraction_digits;
            any_digit = true;
        }
    }
    // "5." and ".5" both pass; a lone sign or point does not.
    if (!any_digit) return std::nullopt;
    std::int64_t exponent = 0;
    if (syntax == NumberSyntax::WithExponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
        if (i == text.size() || !is_digit(text[i])) return std::nullopt;
        while (i < text.size() && is_digit(text[i])) {
            // Clamping at each step keeps the intermediate at 10,000,009 or less, so an exponent
            // of any length cannot overflow.
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i++] - '0'), kExponentClamp);
        }
        if (exponent_negative) exponent = -exponent;
    }
    // Leftover text makes the whole number invalid, be it a trailing space or an exponent under
    // Plain syntax, so callers trim first.
    if (i != text.size()) return std::nullopt;

    const auto first = all_digits.find_first_not_of('0');
    // The sign survives here, which lets to_floating return -0 for "-0.0".
    if (first == std::string::npos) {
        n.digits.clear();
        n.exponent = 0;
        return n;
    }
    const auto last = all_digits.find_last_not_of('0');
    n.digits = all_digits.substr(first, last - first + 1);
    // Each fraction digit lowers the exponent by one and each dropped trailing zero raises it by
    // one: 012.50 gives 0 - 2 + 1 = -1 with digits 125.
    n.exponent = exponent - fraction_digits + static_cast<std::int64_t>(all_digits.size() - 1 - last);
    return n;
}

std::optional<std::int64_t> round_half_even(const DecimalNumber& n) {
    if (n.digits.empty()) return 0;
    const auto int_digits = integer_digit_count(n);
    // 18 digits rounded up reach at most 10^18, which fits; 19 digits might not.
    if (int_digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (std::int64_t k = 0; k < int_digits; ++k) value = value * 10 + (digit_at(n, k - int_digits + 1) - '0');
    // The fraction, compared with one half.
    const char first_fraction = digit_at(n, 1);
    // The last stored digit is nonzero, so a further digit after a leading 5 puts the fraction
    // above one half. An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, 2.51
    // gives 3.
    const bool more_after_first = static_cast<std::int64_t>(n.digits.size()) - std::max<std::int64_t>(int_digits, 0) > 1;
    if (first_fraction > '5' || (first_fraction == '5' && (more_after_first || value % 2 == 1))) ++value;
    return n.negative ? -value : value;
}

std::optional<std::string> shortest_text(const DecimalNumber& n, std::size_t max_length) {
    if (n.digits.empty()) return std::string("0");
    const auto int_digits = integer_digit_count(n);
    // An upper bound that counts room for a sign and a point even when neither is written. It is
    // tested before any text is built, so 1e1000000 is refused without appending a million zeros.
    const auto length = static_cast<std::int64_t>(n.digits.size()) + std::max<std::int64_t>(n.exponent, 0) +
                        (int_digits <= 0 ? 2 - int_digits : 0) + 2;
    if (length > static_cast<std::int64_t>(max_length)) return std::nullopt;
    std::string out = n.negative ? "-" : "";
    if (n.exponent >= 0) {
        out += n.digits;
        out.append(static_cast<std::size_t>(n.exponent), '0');
    } else if (int_digits > 0) {
        out += n.digits.substr(0, static_cast<std::size_t>(int_digits));
        out += '.';
        out += n.digits.substr(static_cast<std::size_t>(int_digits));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-int_digits), '0');
        out += n.digits;
    }
    return out;
}

std::optional<std::string> format_000_000(const DecimalNumber& n, std::string_view separator) {
    const auto int_digits = n.digits.empty() ? 0 : integer_digit_count(n);
    if (int_digits > 400) return std::nullopt;
    // The value in thousandths as a digit string, then rounded half away from zero.
    const std::int64_t width = std::max<std::int64_t>(int_digits, 0) + 3;
    std::string thousandths;
    thousandths.reserve(static_cast<std::size_t>(width) + 1);
    // Runs from the leading integer digit through the third decimal, so 12.5 gives 12500; below 1
    // just the three decimals are taken.
    for (std::int64_t pos = 1 - std::max<std::int64_t>(int_digits, 0); pos <= 3; ++pos) thousandths += digit_at(n, pos);
    if (digit_at(n, 4) >= '5') {
        bool carry = true;
        // 9.9996 gives 9999 and a following 6: the carry turns each 9 into 0, runs off the front
        // and leaves 10000, which prints as 010, the separator and 000.
        for (auto k = thousandths.size(); carry && k > 0; --k) {
            char& d = thousandths[k - 1];
            carry = d == '9';
            d = carry ? '0' : static_cast<char>(d + 1);
        }
        if (carry) thousandths.insert(thousandths.begin(), '1');
    }
    const auto first = thousandths.find_first_not_of('0');
    const bool is_zero = first == std::string::npos;
    std::string integer_part = thousandths.substr(0, thousandths.size() - 3);
    const auto lead = integer_part.find_first_not_of('0');
    integer_part = lead == std::string::npos ? std::string() : integer_part.substr(lead);
    if (integer_part.size() < 3) integer_part.insert(0, 3 - integer_part.size(), '0');
    // The sign is decided after rounding, so -0.0004 prints as zero without a minus.
    std::string out = (n.negative && !is_zero) ? "-" : "";
    out += integer_part;
    out += separator;
    out += thousandths.substr(thousandths.size() - 3);
    return out;
}

std::optional<float> to_float(const DecimalNumber& n) { return to_floating<float>(n); }
std::optional<double> to_double(const DecimalNumber& n) { return to_floating<double>(n); }

}  // namespace tovu
