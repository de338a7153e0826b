#pragma once
// The 8-bit form of a meaning vector: scaled to unit length and multiplied by 127. The
// similarity of two such vectors is their integer dot product over 127², which comes
// close to the cosine of the vectors they were made from.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvello::Quantizer {

// Nothing for an empty vector or one whose length is zero or not finite.
std::optional<std::vector<std::int8_t>> quantize(std::span<const float> vector);

// Integer dot product over the shorter length, divided by 16129; 0 for empty input.
float dot(std::span<const std::int8_t> a, std::span<const std::int8_t> b);

} // namespace tarvello::Quantizer
