// Exact reading of decimal number texts ("-12.5", "0012345678", "1.5E3") and the conversions
// the program needs: half-to-even rounding to integers, the "000.000" display form and the
// shortest exact decimal form. Functions that can fail return std::nullopt.
//
// Why exact decimals and not double with printf: the rounding rules are decimal ones. A double
// holds 1.0005 as 1.000499999..., so "%.3f" shows 1.000 where the reading says 1.001; 2.5 and
// 0.0125-style ties, stamps of 16 or more digits and half-to-even rounding of Idle and Sampling
// all go wrong the same way. The texts are therefore kept as digits and an exponent, rounded on
// the digits, and turned into binary only where a float or double is the result (correctly
// rounded, once).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovu {

// A decimal number held exactly: value = (negative ? -1 : 1) * digits * 10^exponent.
// `digits` has no leading or trailing zeros; zero has empty digits.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

enum class NumberSyntax { Plain, WithExponent };

// Reads the whole of `text`: optional sign, digits, optional "." and fraction (at least one
// digit in all) and, with WithExponent, an optional exponent (e or E, optional sign, digits).
// No spaces are allowed. nullopt when `text` is not such a number.
std::optional<DecimalNumber> parse_decimal(std::string_view text, NumberSyntax syntax = NumberSyntax::WithExponent);

// The value rounded to an integer, a half to the even neighbour; nullopt beyond +-10^18.
std::optional<std::int64_t> round_half_even(const DecimalNumber& number);

// The shortest exact decimal form: no leading zeros, no trailing fraction zeros, no "+",
// no exponent ("0012345678" -> "12345678", "-1.50" -> "-1.5", "1.5E3" -> "1500").
// nullopt when that form would be longer than `max_length` characters.
std::optional<std::string> shortest_text(const DecimalNumber& number, std::size_t max_length = 4200);

// Characters `first` to `first + count - 1` (counted from 0) of the shortest exact decimal
// form, fewer when the form is shorter, found without building the whole form (that of 1e-4199
// has 4,201 characters). Defined for every number.
std::string shortest_text_chars(const DecimalNumber& number, std::size_t first, std::size_t count);

// The "000.000" form: at least three integer digits filled with leading zeros, `separator`,
// exactly three decimals rounded half away from zero, "-" before the digits of a negative
// value that does not round to zero. nullopt when the integer part would exceed 400 digits.
std::optional<std::string> format_000_000(const DecimalNumber& number, std::string_view separator);

// Nearest float / double to the exact value; nullopt when it lies beyond the type's range.
// Values too small for the type become zero.
std::optional<float> to_float(const DecimalNumber& number);
std::optional<double> to_double(const DecimalNumber& number);

}  // namespace tovu
