/*
 * Checks the step from float vectors to signed bytes and the similarity computed from those bytes.
 * quantize scales a vector to unit length times 127, and dot divides the sum of products by 127² =
 * 16129, so the result approximates a cosine.
 */
#include "Meaning/Quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tarvello {
namespace {

std::vector<float> randomVector(std::mt19937& random, std::size_t size) {
    std::normal_distribution<float> normal;
    std::vector<float> v(size);
    for (float& x : v)
        x = normal(random);
    return v;
}

// The reference value in double precision. b must be at least as long as a, and neither may be all
// zeros, or the division has no meaning.
double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    return dot / std::sqrt(na * nb);
}

TEST(QuantizerTest, ScalesToUnitLengthTimes127RoundingHalvesAwayFromZero) {
    // 3-4-5: 0.6 × 127 = 76.2 → 76, 0.8 × 127 = 101.6 → 102.
    EXPECT_EQ(Quantizer::quantize(std::vector<float>{3, -4}), (std::vector<std::int8_t>{76, -102}));
    EXPECT_EQ(Quantizer::quantize(std::vector<float>{0, 0, 5}), (std::vector<std::int8_t>{0, 0, 127}));
    // A single component always scales to ±1, however small it is, so only its sign remains.
    EXPECT_EQ(Quantizer::quantize(std::vector<float>{-1e-3f}), (std::vector<std::int8_t>{-127}));
}

TEST(QuantizerTest, VectorsThatCannotBeNormalisedGiveNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the last vector both components are finite, but its length, about 4.24e38, is above the
    // largest float, about 3.4e38.
    for (const std::vector<float>& v : {std::vector<float>{}, std::vector<float>{0, 0, 0}, std::vector<float>{1, inf},
                                        std::vector<float>{nan, 1}, std::vector<float>{3e38f, 3e38f}})
        EXPECT_FALSE(Quantizer::quantize(v).has_value()) << v.size();
}

TEST(QuantizerTest, DotUsesTheShorterLengthAndIntegerAccumulation) {
    const std::vector<std::int8_t> a{127, 127, 127};
    // Two products count, 2 × 16129 / 16129 = 2; the third element of a has no partner.
    EXPECT_FLOAT_EQ(Quantizer::dot(a, std::vector<std::int8_t>{127, 127}), 2.0f);
    EXPECT_EQ(Quantizer::dot({}, a), 0.0f);
    // 384 products of -127 × -127 overflow 16 bits many times over but not 32.
    const std::vector<std::int8_t> low(384, -127);
    EXPECT_FLOAT_EQ(Quantizer::dot(low, low), 384.0f);
}

TEST(QuantizerTest, SimilarityComesCloseToTheCosineOfTheOriginalVectors) {
    // The fixed seed repeats the same vectors on each run with a given standard library.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const auto a = randomVector(random, 384), b = randomVector(random, 384);
        const auto qa = Quantizer::quantize(a), qb = Quantizer::quantize(b);
        ASSERT_TRUE(qa && qb);
        EXPECT_NEAR(Quantizer::dot(*qa, *qb), cosine(a, b), 0.02) << round;
        // Rounding shifts the length slightly, so even a vector with itself gives only about 1.
        EXPECT_NEAR(Quantizer::dot(*qa, *qa), 1.0, 0.02);
    }
}

} // namespace
} // namespace tarvello
