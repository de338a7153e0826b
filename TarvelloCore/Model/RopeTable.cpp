/*
 * Fills the cosine and sine tables once per theta, so that rotating a query or key needs only a
 * lookup of its position's row.
 */
#include "Model/RopeTable.h"

#include <cmath>

namespace tarvello {

RopeTable::RopeTable(float theta, std::int64_t headDim, std::int64_t positions) : half(headDim / 2) {
    cos.resize(static_cast<std::size_t>(positions * half));
    sin.resize(cos.size());
    for (std::int64_t j = 0; j < half; ++j) {
        // With theta 10000 and a head size of 32, j = 0 turns by 1 radian per position and j = 8
        // by 0.01.
        const float inv = 1.0f / std::pow(theta, static_cast<float>(2 * j) / static_cast<float>(headDim));
        for (std::int64_t p = 0; p < positions; ++p) {
            const float angle = inv * static_cast<float>(p);
            cos[static_cast<std::size_t>(p * half + j)] = std::cos(angle);
            sin[static_cast<std::size_t>(p * half + j)] = std::sin(angle);
        }
    }
}

} // namespace tarvello
