/*
 * Shrinks float vectors to bytes of equal scale, so that comparing two needs only integer sums.
 */
#include "Meaning/Quantizer.h"

#include <algorithm>
#include <cmath>

namespace tarvello::Quantizer {

std::optional<std::vector<std::int8_t>> quantize(std::span<const float> vector) {
    if (vector.empty()) return std::nullopt;
    float sum = 0;
    for (float value : vector)
        sum += value * value;
    const float norm = std::sqrt(sum);
    // Written as a negation so that a NaN length fails too.
    if (!(norm > 0) || !std::isfinite(norm)) return std::nullopt;
    std::vector<std::int8_t> out;
    out.reserve(vector.size());
    // For (3, 4) the length is 5, giving 76.2 and 101.6, stored as 76 and 102.
    for (float value : vector) {
        // std::round takes halves away from zero.
        const float scaled = std::round(value / norm * 127.0f);
        out.push_back(static_cast<std::int8_t>(std::clamp(scaled, -127.0f, 127.0f)));
    }
    return out;
}

float dot(std::span<const std::int8_t> a, std::span<const std::int8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<std::int32_t>(a[i]) * static_cast<std::int32_t>(b[i]);
    // Rounding can lift the result slightly above 1: (76, 102) with itself gives 16180 / 16129.
    return static_cast<float>(sum) / 16129.0f;
}

} // namespace tarvello::Quantizer
