#include "Passages/VectorQuantizer.h"

#include <algorithm>
#include <cmath>

namespace tarvello::VectorQuantizer {

Quantized quantize(std::span<const float> vector) {
    Quantized out;
    out.bytes.assign(vector.size(), 0);
    float largest = 0;
    for (float value : vector)
        largest = std::max(largest, std::fabs(value));
    // A NaN component is never larger than anything, so test every component as well.
    const bool finite = std::all_of(vector.begin(), vector.end(), [](float v) { return std::isfinite(v); });
    if (!(largest > 0) || !std::isfinite(largest) || !finite) return out;
    out.scale = largest / 127.0f;
    for (std::size_t i = 0; i < vector.size(); ++i) {
        // std::round takes halves away from zero.
        const float scaled = std::round(vector[i] / out.scale);
        out.bytes[i] = static_cast<std::int8_t>(std::clamp(scaled, -127.0f, 127.0f));
    }
    return out;
}

} // namespace tarvello::VectorQuantizer
