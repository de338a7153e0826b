#pragma once
// The 8-bit form of a passage vector: one signed byte per component and one scale per
// vector, so that component i is bytes[i] × scale. Unlike the whole-file quantizer the
// vector keeps its length, which lets a dot product with the query read as a cosine
// when the model's vectors have unit length.

#include <cstdint>
#include <span>
#include <vector>

namespace tarvello::VectorQuantizer {

struct Quantized {
    std::vector<std::int8_t> bytes;
    float scale = 0;
    friend bool operator==(const Quantized&, const Quantized&) = default;
};

// The scale is the largest magnitude over 127 and each component is rounded (halves
// away from zero) into −127…127. An empty, all-zero or non-finite vector gives zero
// bytes and the scale 0.
Quantized quantize(std::span<const float> vector);

} // namespace tarvello::VectorQuantizer
