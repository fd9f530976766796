/*
 * Checks decimal text handling as a pipeline: parse_decimal turns text into a number or nothing,
 * and that result is passed to the functions that write, round or convert it. Most tests walk a
 * table of inputs and expected results, with SCOPED_TRACE naming the row in a failure. An empty
 * optional stands for refused text or a result that cannot be given. The tests share no state, so
 * they can run in any order.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tovu {
namespace {

struct TextRow {
    const char* name;
    const char* input;
    std::optional<std::string> expected;
    // Rows that leave this out are parsed with exponents allowed; only the last two rows of the
    // table choose Plain.
    NumberSyntax syntax = NumberSyntax::WithExponent;
};

TEST(NumberText, ParsingAndShortestForm) {
    const TextRow rows[] = {
        {"plain integer", "1234567890", "1234567890"},
        {"leading zeros dropped", "0012345678", "12345678"},
        {"fraction kept, trailing zeros dropped", "1234567890.50", "1234567890.5"},
        {"plus sign dropped", "+42", "42"},
        {"negative", "-123", "-123"},
        {"negative zero", "-0", "0"},
        {"point only fraction", ".5", "0.5"},
        {"trailing point", "7.", "7"},
        {"exponent", "1.5E3", "1500"},
        {"negative exponent", "15e-4", "0.0015"},
        {"no digits", ".", std::nullopt},
        {"empty", "", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"inner space", "1 2", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"two signs", "+-1", std::nullopt},
        {"comma separator", "1,5", std::nullopt},
        {"plain syntax: sign and fraction", "-1.25", "-1.25", NumberSyntax::Plain},
        {"plain syntax: no exponent", "1e3", std::nullopt, NumberSyntax::Plain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto number = parse_decimal(row.input, row.syntax);
        // Presence is compared first, and a mismatch ends the whole test, so inside the branch
        // below row.expected holds a value too.
        ASSERT_EQ(number.has_value(), row.expected.has_value());
        if (number) {
            EXPECT_EQ(shortest_text(*number), *row.expected);
        }
    }
}

// The window is a zero-based start and a maximum count over the shortest form, sign and point
// included. For "-1234567890.5" from 6, the sign is character 0, so "6789" comes back. "1e-4199"
// is "0.", 4198 zeros and "1", which puts its last character at 4200 and leaves nothing at 4201.
TEST(NumberText, CharactersOfTheShortestFormWithoutBuildingIt) {
    const struct {
        const char* input;
        std::size_t first;
        std::size_t count;
        std::string expected;
    } rows[] = {
        {"1234567890", 6, 4, "7890"},    {"0012345678", 6, 4, "78"}, {"123456", 6, 4, ""},
        {"-1234567890.5", 6, 4, "6789"}, {"1e-4199", 6, 4, "0000"},  {"1e-4199", 4200, 4, "1"},
        {"1e-4199", 4201, 4, ""},        {"-1e-4199", 0, 4, "-0.0"}, {"1e999999999999", 6, 4, "0000"},
        {"1e999999999999", 0, 2, "10"},  {"-0", 0, 4, "0"},          {"0", 1, 4, ""},
        {"15e-4", 0, 100, "0.0015"},     {"123.456", 2, 3, "3.4"},
    };
    for (const auto& row : rows) {
        // The start is part of the trace because one input can fill several rows.
        SCOPED_TRACE(std::string(row.input) + " from " + std::to_string(row.first));
        EXPECT_EQ(shortest_text_chars(*parse_decimal(row.input), row.first, row.count), row.expected);
    }
    // Every window of every form agrees with the whole form.
    for (const char* input : {"0", "-7", "1.5E3", "-0.0015", "12.25", "1234567890.125", "9e-12", "-31e4"}) {
        const auto number = *parse_decimal(input);
        const std::string whole = *shortest_text(number);
        // Both loops run one past the length, to cover windows that start at the end, start beyond
        // it or ask for too much.
        for (std::size_t first = 0; first <= whole.size() + 1; ++first) {
            for (std::size_t count = 0; count <= whole.size() + 1; ++count) {
                // substr throws when its start lies beyond the end, so the start is clamped to the
                // size, where it gives an empty string.
                ASSERT_EQ(shortest_text_chars(number, first, count), whole.substr(std::min(first, whole.size()), count))
                    << input << " from " << first << " count " << count;
            }
        }
    }
}

TEST(NumberText, HugeExponentIsNotExpanded) {
    // Parsing accepts this exponent; it is the functions needing the whole value that must give
    // nothing, while the window test above still reads single characters of the same number.
    const auto number = parse_decimal("1e999999999999");
    ASSERT_TRUE(number);
    EXPECT_FALSE(shortest_text(*number));
    EXPECT_FALSE(round_half_even(*number));
    EXPECT_FALSE(to_float(*number));
    EXPECT_FALSE(format_000_000(*number, "."));
}

TEST(NumberText, RoundHalfEven) {
    const struct {
        const char* input;
        // Only exact ties go to the even neighbour: 2.5 gives 2, but 2.5000001 gives 3. The
        // accepted range is narrower than the type: 1e18 fits in 64 bits yet is expected to give
        // nothing, while one less is returned.
        std::optional<std::int64_t> expected;
    } rows[] = {
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"-3.5", -4},
        {"2.5000001", 3},
        {"2.4999", 2},
        {"0.5", 0},
        {"1.5", 2},
        {"0.05", 0},
        {"99.5", 100},
        {"1234567890.5", 1234567890},
        {"2147483647", 2147483647},
        {"1e18", std::nullopt},
        {"999999999999999999", 999999999999999999},
        {"0", 0},
        {"1e-30", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        const auto number = parse_decimal(row.input);
        ASSERT_TRUE(number);
        EXPECT_EQ(round_half_even(*number), row.expected);
    }
}

TEST(NumberText, Format000000) {
    const struct {
        const char* input;
        const char* separator;
        // At least three integer digits and exactly three decimals. Ties go away from zero here,
        // unlike round_half_even: 0.0005 gives 000.001. A value that rounds to zero loses its
        // minus sign.
        std::optional<std::string> expected;
    } rows[] = {
        {"12.5", ".", "012.500"},     {"123.4567", ".", "123.457"},  {"1234.5", ".", "1234.500"},
        {"-2.5", ".", "-002.500"},    {"1.5", ",", "001,500"},       {"0", ".", "000.000"},
        {"0.0005", ".", "000.001"},   {"0.0004999", ".", "000.000"}, {"-0.0004", ".", "000.000"},
        {"-0.0005", ".", "-000.001"}, {"999.9995", ".", "1000.000"}, {"9.9999", ".", "010.000"},
        {"1.5E3", ".", "1500.000"},   {"007", ".", "007.000"},       {"1e401", ".", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        const auto number = parse_decimal(row.input);
        ASSERT_TRUE(number);
        EXPECT_EQ(format_000_000(*number, row.separator), row.expected);
    }
}

TEST(NumberText, SinglePrecisionAndDoubleConversion) {
    const struct {
        const char* input;
        std::optional<float> single;  // nullopt: beyond the range
    } singles[] = {
        {"1.5", 1.5f},          {"0.1", 0.1f},  // correctly rounded, not via a double first
        {"-2.25", -2.25f},      {"3.4028234663852886e38", std::numeric_limits<float>::max()},
        {"1e39", std::nullopt}, {"-1e39", std::nullopt},
        {"1e-60", 0.0f},  // too small: zero
    };
    for (const auto& row : singles) {
        SCOPED_TRACE(row.input);
        // The optionals are compared exactly, without a tolerance, so a result one rounding step
        // off fails.
        EXPECT_EQ(to_float(*parse_decimal(row.input)), row.single);
    }
    EXPECT_EQ(to_double(*parse_decimal("1e300")), 1e300);
    // The largest double is about 1.8e308, so this is out of range, while 1e300 above is not.
    EXPECT_FALSE(to_double(*parse_decimal("1e400")));
}

}  // namespace
}  // namespace tovu
