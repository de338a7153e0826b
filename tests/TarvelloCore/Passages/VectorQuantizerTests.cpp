/*
 * Checks how a float vector becomes signed bytes and one scale, so that byte times scale comes
 * back to within half a step of each component.
 */
#include "Passages/VectorQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tarvello {
namespace {

using Bytes = std::vector<std::int8_t>;

TEST(VectorQuantizer, RoundsHalvesAwayFromZeroAtScaleOne) {
    // The largest magnitude, 127, maps to ±127, so the scale is 1 and each byte is the rounded
    // component: 2.5 gives 3, where rounding to even would give 2.
    const std::vector<float> vector{0.5f, -0.5f, 2.5f, -127.0f};
    const auto q = VectorQuantizer::quantize(vector);
    EXPECT_EQ(q.scale, 1.0f);
    EXPECT_EQ(q.bytes, (Bytes{1, -1, 3, -127}));
}

TEST(VectorQuantizer, VectorsWithoutAScaleBecomeZeroBytes) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // One infinite or NaN component zeroes the whole vector, its finite components included.
    const std::vector<std::vector<float>> cases{{}, {0, 0, 0}, {1, inf, 2}, {1, nan, 2}, {nan}};
    for (const auto& vector : cases) {
        const auto q = VectorQuantizer::quantize(vector);
        EXPECT_EQ(q.scale, 0.0f);
        EXPECT_EQ(q.bytes, Bytes(vector.size(), 0));
    }
}

TEST(VectorQuantizer, StaysWithinHalfAStepOfRandomVectorsAndNeverGivesMinus128) {
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<float> vector(1 + trial % 50);
        // Adding 0.01 keeps the factor above zero when trial % 7 is 0; an all-zero vector would
        // have scale 0.
        for (float& x : vector)
            x = normal(random) * (trial % 7 + 0.01f);
        const auto q = VectorQuantizer::quantize(vector);
        ASSERT_GT(q.scale, 0.0f);
        ASSERT_EQ(q.bytes.size(), vector.size());
        bool reachesEnd = false;
        for (std::size_t i = 0; i < vector.size(); ++i) {
            EXPECT_NE(q.bytes[i], -128);
            EXPECT_LE(std::fabs(q.bytes[i] * q.scale - vector[i]), q.scale * 0.5001f);
            reachesEnd = reachesEnd || std::abs(q.bytes[i]) == 127;
        }
        EXPECT_TRUE(reachesEnd) << "the largest component maps to ±127";
    }
}

} // namespace
} // namespace tarvello
