/*
 * Checks two helpers for untrusted JSON: one turns a parsed number into a 64-bit integer if it is
 * whole and within bounds, the other tells whether raw text nests deeper than a limit. The first
 * must agree across the library's signed, unsigned and floating forms. The second reads characters
 * without parsing, so its cases include text that is not valid JSON.
 */
#include "Support/JsonValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace tarvello {
namespace {

using Json = nlohmann::json;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// This has no exact double: converted, it rounds up to 2^63, one past the range. kMin is -2^63 and
// converts exactly, so the two ends need different care.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(JsonValues, WholeNumbersInEveryStoredForm) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected;
    };
    // The parser stores "3" as unsigned, "-3" as signed, and "3.0" or "1e3" as a double. 9.1e18
    // comes back exact because doubles of that size are 1024 apart and it is a multiple of 1024.
    for (const Case& c : std::vector<Case>{
             {"3", 3},
             {"-3", -3},
             {"3.0", 3},
             {"-0.0", 0},
             {"1e3", 1000},
             {"9223372036854775807", kMax},
             {"-9223372036854775808", kMin},
             {"9223372036854775808", std::nullopt}, // one past the range, as an unsigned integer
             {"18446744073709551615", std::nullopt},
             {"9.2233720368547758e18", std::nullopt}, // 2^63 as a double
             {"9.1e18", 9'100'000'000'000'000'000},
             {"-9.2233720368547758e18", kMin},
             {"2.5", std::nullopt},
             {"\"3\"", std::nullopt},
             {"true", std::nullopt},
             {"null", std::nullopt},
             {"[3]", std::nullopt},
         }) {
        EXPECT_EQ(jsonvalues::wholeNumber(Json::parse(c.json)), c.expected) << c.json;
    }
    // JSON text cannot express infinity or NaN, so these values are built directly.
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
}

TEST(JsonValues, WholeNumbersOutsideTheBoundsGiveNothing) {
    // The bounds are inclusive: 4294967295 is taken and 4294967296 is not, whether it is stored as
    // an integer or as a double.
    const std::int64_t high = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(jsonvalues::wholeNumber(Json(0), 0, high), 0);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(high), 0, high), high);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(high + 1), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-1), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-1.0), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(4294967296.0), 0, high), std::nullopt);
    // The value is stored unsigned while both bounds are negative, so the comparison must not turn
    // the bounds into huge unsigned numbers.
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::uint64_t(5)), -10, -1), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-5), -10, -1), -5);
}

TEST(JsonValues, NestingDepthCountsOnlyBracketsOutsideTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        bool deeper;
    };
    // The deepest point counts, not the number of brackets: the siblings case opens five but is
    // never more than 3 deep. In the case of unbalanced closers the depth stays at 0 and then
    // rises to 2; an unsigned count that wrapped below zero would look far too deep.
    const Case cases[] = {
        {"flat object at 1", R"({"a": 1})", 1, false},
        {"array in object at 1", R"({"a": [1]})", 1, true},
        {"array in object at 2", R"({"a": [1]})", 2, false},
        {"siblings do not add up", R"({"a": [1], "b": {"c": 2}, "d": [[]]})", 3, false},
        {"brackets in a text", R"({"a": "[[[[{{{{"})", 1, false},
        {"escaped quote keeps the text open", R"({"a": "\"[[[["})", 1, false},
        {"escaped backslash ends the text", R"({"a": "\\", "b": [[1]]})", 2, true},
        {"unbalanced closers never go below zero", "]]]]{[", 2, false},
        {"200,000 deep", std::string(200'000, '[') + std::string(200'000, ']'), 64, true},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonvalues::nestedDeeperThan(c.text, c.limit), c.deeper) << c.name;
}

} // namespace
} // namespace tarvello
