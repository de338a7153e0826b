#include "Support/JsonValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace tarvello {
namespace {

using Json = nlohmann::json;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(JsonValues, WholeNumbersInEveryStoredForm) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected;
    };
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
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
}

TEST(JsonValues, WholeNumbersOutsideTheBoundsGiveNothing) {
    const std::int64_t high = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(jsonvalues::wholeNumber(Json(0), 0, high), 0);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(high), 0, high), high);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(high + 1), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-1), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-1.0), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(4294967296.0), 0, high), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(std::uint64_t(5)), -10, -1), std::nullopt);
    EXPECT_EQ(jsonvalues::wholeNumber(Json(-5), -10, -1), -5);
}

} // namespace
} // namespace tarvello
