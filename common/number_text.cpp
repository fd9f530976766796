/*
 * Turns number text into a sign, significant digits and a power of ten, and derives rounded
 * integers, display texts and binary values from those. parse_decimal strips the zeros at both
 * ends, and the other functions rely on that: empty digits mean zero, and a stored last digit is
 * never '0'. They find the decimal point from the digit count plus the exponent, where zero or
 * less means a value below one. Rounding is done on the decimal digits, and only the
 * floating-point conversion goes through a text again.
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
// Also sizes the stack buffer in format_000_000, so the check there must come before the buffer is
// filled.
constexpr std::int64_t kMaxFormattedIntegerDigits = 400;

// Number of digits before the decimal point of a nonzero number (may be <= 0).
std::int64_t integer_digit_count(const DecimalNumber& n) {
    // 12.5 is "125" with exponent -1 and gives 2; 0.05 is "5" with exponent -2 and gives -1, one
    // zero standing between the point and the digit.
    return static_cast<std::int64_t>(n.digits.size()) + n.exponent;
}

// The digit at position `k` of the integer part (0 = most significant) or of the
// fraction, in the positional form; '0' outside the stored digits.
char digit_at(const DecimalNumber& n, std::int64_t position_from_point) {
    // position_from_point: 1 = first digit after the point, 0 = units, -1 = tens, ...
    const std::int64_t index = integer_digit_count(n) - 1 + position_from_point;
    // Both sides can be overrun: 0.05 asks for index -1 as its first fraction digit, and 1200,
    // stored as "12", asks for index 3 as its units.
    if (index < 0 || index >= static_cast<std::int64_t>(n.digits.size())) return '0';
    return n.digits[static_cast<std::size_t>(index)];
}

template <typename T>
std::optional<T> to_floating(const DecimalNumber& n) {
    if (n.digits.empty()) return n.negative ? -T(0) : T(0);
    // Far outside the range: decide without building a huge text.
    const auto magnitude = integer_digit_count(n);
    // The margin of 2 leaves borderline values to from_chars: for double, 311 or more integer
    // digits are refused here, while 309 may still fit.
    if (magnitude > std::numeric_limits<T>::max_exponent10 + 2) return std::nullopt;
    // The margin of 50 keeps subnormal values, which lie below min_exponent10, out of this
    // shortcut.
    if (magnitude < std::numeric_limits<T>::min_exponent10 - 50) return n.negative ? -T(0) : T(0);
    // "digits" "e" "exponent", on the stack when the digits are few.
    char small[64];
    std::string large;
    char* text = small;
    // The 24 spare characters hold the 'e' and any 64-bit exponent with its sign, at most 21
    // together. Up to 40 digits fit on the stack.
    if (n.digits.size() + 24 > sizeof small) {
        large.resize(n.digits.size() + 24);
        text = large.data();
    }
    char* end = std::copy(n.digits.begin(), n.digits.end(), text);
    *end++ = 'e';
    end = std::to_chars(end, text + n.digits.size() + 24, n.exponent).ptr;
    T value{};
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars gives the same code for too large and too small, so the magnitude tells them
        // apart: 1e309 is refused, 1e-330 becomes zero.
        if (magnitude > 0) return std::nullopt;
        value = T(0);
    } else if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return n.negative ? -value : value;
}

}  // namespace

std::optional<DecimalNumber> parse_decimal(std::string_view text, NumberSyntax syntax) {
    DecimalNumber n;
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p < end && (*p == '+' || *p == '-')) n.negative = *p++ == '-';
    const char* const int_begin = p;
    while (p < end && is_digit(*p)) ++p;
    const char* const int_end = p;
    const char* frac_begin = p;
    const char* frac_end = p;
    if (p < end && *p == '.') {
        frac_begin = ++p;
        while (p < end && is_digit(*p)) ++p;
        frac_end = p;
    }
    // A lone sign or point is refused, while "5." and ".5" pass.
    if (int_begin == int_end && frac_begin == frac_end) return std::nullopt;
    std::int64_t exponent = 0;
    if (syntax == NumberSyntax::WithExponent && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
        if (p == end || !is_digit(*p)) return std::nullopt;
        while (p < end && is_digit(*p)) exponent = std::min<std::int64_t>(exponent * 10 + (*p++ - '0'), kExponentClamp);
        if (exponent_negative) exponent = -exponent;
    }
    if (p != end) return std::nullopt;

    // Significant digits only: no leading zeros, no trailing zeros (they move into the exponent).
    const char* first = int_begin;
    while (first < int_end && *first == '0') ++first;
    const char* last = frac_end;
    while (last > frac_begin && last[-1] == '0') --last;
    if (first < int_end) {
        // The fraction is absent or all zeros, so zeros at the end of the integer part move into
        // the exponent: "1200.0" becomes "12" with exponent 2. The scan back needs no bound
        // because a nonzero digit is known to exist.
        if (last == frac_begin) {
            const char* int_last = int_end;
            while (int_last[-1] == '0') --int_last;
            n.digits.assign(first, int_last);
            n.exponent = exponent + (int_end - int_last);
        } else {
            // Zeros next to the point are significant here and stay: "10.050" becomes "1005" with
            // exponent -2.
            n.digits.assign(first, int_end);
            n.digits.append(frac_begin, last);
            n.exponent = exponent - (last - frac_begin);
        }
        return n;
    }
    const char* frac_first = frac_begin;
    while (frac_first < last && *frac_first == '0') ++frac_first;
    // Zero keeps its sign but drops the exponent it was written with.
    if (frac_first == last) return n;  // zero
    n.digits.assign(frac_first, last);
    // The exponent counts from the point, not from the first nonzero digit: "0.0050" becomes "5"
    // with exponent -3.
    n.exponent = exponent - (last - frac_begin);
    return n;
}

std::optional<std::int64_t> round_half_even(const DecimalNumber& n) {
    if (n.digits.empty()) return 0;
    const auto int_digits = integer_digit_count(n);
    // Eighteen digits stay below 10^18, so neither the loop nor the final increment can overflow
    // 64 bits.
    if (int_digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (std::int64_t k = 0; k < int_digits; ++k) value = value * 10 + (digit_at(n, k - int_digits + 1) - '0');
    // The fraction, compared with one half.
    const char first_fraction = digit_at(n, 1);
    // Trailing zeros are never stored, so any digit past the first fraction digit proves the rest
    // is above one half. 2.5 is a tie and gives 2, 3.5 gives 4, 2.51 gives 3.
    const bool more_after_first =
        static_cast<std::int64_t>(n.digits.size()) - std::max<std::int64_t>(int_digits, 0) > 1;
    if (first_fraction > '5' || (first_fraction == '5' && (more_after_first || value % 2 == 1))) ++value;
    return n.negative ? -value : value;
}

std::optional<std::string> shortest_text(const DecimalNumber& n, std::size_t max_length) {
    if (n.digits.empty()) return std::string("0");
    const auto int_digits = integer_digit_count(n);
    const auto length = static_cast<std::int64_t>(n.digits.size()) + std::max<std::int64_t>(n.exponent, 0) +
                        (int_digits <= 0 ? 2 - int_digits : 0) + 2;
    // Tested before anything is built, since an exponent of 1000000 would otherwise be written out
    // as a million zeros.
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
        // "5" with exponent -3 has an integer digit count of -2, which gives "0.", two zeros and
        // "5".
        out += "0.";
        out.append(static_cast<std::size_t>(-int_digits), '0');
        out += n.digits;
    }
    return out;
}

std::string shortest_text_chars(const DecimalNumber& n, std::size_t first, std::size_t count) {
    // Limiting `first` to 1 keeps substr from throwing when the start lies past the single "0".
    if (n.digits.empty()) return std::string("0").substr(std::min<std::size_t>(first, 1), count);
    // The form is the sign, then either the digits and exponent zeros, the digits with a point
    // inside them, or "0." followed by zeros and the digits.
    const auto size = static_cast<std::int64_t>(n.digits.size());
    const auto int_digits = integer_digit_count(n);
    const std::int64_t sign = n.negative ? 1 : 0;
    const std::int64_t length = sign + (n.exponent >= 0  ? size + n.exponent
                                        : int_digits > 0 ? size + 1
                                                         : 2 - int_digits + size);
    const auto char_at = [&](std::int64_t i) -> char {
        if (i < sign) return '-';
        i -= sign;
        if (n.exponent >= 0) return i < size ? n.digits[static_cast<std::size_t>(i)] : '0';
        if (int_digits > 0) {
            if (i == int_digits) return '.';
            // Past the point, positions run one ahead of the digits: in "12.5" position 3 is digit
            // 2.
            return n.digits[static_cast<std::size_t>(i < int_digits ? i : i - 1)];
        }
        if (i == 1) return '.';
        if (i < 2 - int_digits) return '0';
        return n.digits[static_cast<std::size_t>(i - 2 + int_digits)];
    };
    const auto begin = std::min<std::size_t>(first, static_cast<std::size_t>(length));
    // `count` is limited to what is left instead of being added to `first`, a sum that could wrap
    // around.
    const auto end = begin + std::min<std::size_t>(count, static_cast<std::size_t>(length) - begin);
    std::string out;
    for (std::size_t i = begin; i < end; ++i) out += char_at(static_cast<std::int64_t>(i));
    return out;
}

std::optional<std::string> format_000_000(const DecimalNumber& n, std::string_view separator) {
    const std::int64_t int_digits = n.digits.empty() ? 0 : integer_digit_count(n);
    if (int_digits > kMaxFormattedIntegerDigits) return std::nullopt;
    // The value in thousandths, one digit a byte, with room in front for a carry.
    char thousandths[kMaxFormattedIntegerDigits + 4];
    const std::int64_t width = std::max<std::int64_t>(int_digits, 0) + 3;
    const auto size = static_cast<std::int64_t>(n.digits.size());
    // Negative when zeros follow the point: 0.05 starts at -1, so its three decimals read '0',
    // '5', '0'.
    std::int64_t index = int_digits - std::max<std::int64_t>(int_digits, 0);  // digit index of the first position
    char* const digits = thousandths + 1;
    for (std::int64_t k = 0; k < width; ++k, ++index)
        digits[k] = (index >= 0 && index < size) ? n.digits[static_cast<std::size_t>(index)] : '0';
    char* begin = digits;
    // Half away from zero: the first dropped digit decides.
    if (index >= 0 && index < size && n.digits[static_cast<std::size_t>(index)] >= '5') {
        std::int64_t k = width;
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        // Every digit was a 9 when k reaches 0, so the carry goes into the spare byte in front:
        // 999.9995 becomes 1000.000.
        if (k > 0)
            ++digits[k - 1];
        else
            *--begin = '1';
    }
    const char* const point = digits + width - 3;
    const char* int_first = begin;
    while (int_first < point && *int_first == '0') ++int_first;
    const auto int_length = static_cast<std::size_t>(point - int_first);
    // Judged after rounding, so -0.0004 shows no minus sign while -0.0005 gives "-000.001".
    bool is_zero = true;
    for (const char* d = begin; d < digits + width; ++d) is_zero = is_zero && *d == '0';

    std::string out;
    out.reserve(std::max<std::size_t>(int_length, 3) + 4 + separator.size());
    if (n.negative && !is_zero) out += '-';
    if (int_length < 3) out.append(3 - int_length, '0');  // at least three integer digits
    out.append(int_first, point);
    out += separator;
    out.append(point, 3);
    return out;
}

// Read from the digits and not narrowed from a double, because rounding twice can land on the
// wrong neighbour.
std::optional<float> to_float(const DecimalNumber& n) { return to_floating<float>(n); }
std::optional<double> to_double(const DecimalNumber& n) { return to_floating<double>(n); }

}  // namespace tovu
