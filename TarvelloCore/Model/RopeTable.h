#pragma once
// Rotary position tables: for each position and each of the head's half-size
// frequencies, the cosine and sine of the rotation angle.

#include <cstdint>
#include <vector>

namespace tarvello {

struct RopeTable {
    // Every step in single precision: inv = 1 / theta^(2j / headDim), angle = inv × p.
    RopeTable(float theta, std::int64_t headDim, std::int64_t positions);

    std::int64_t half = 0;
    std::vector<float> cos; // positions × half, one row per position
    std::vector<float> sin;
};

} // namespace tarvello
