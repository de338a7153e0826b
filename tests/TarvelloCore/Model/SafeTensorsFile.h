#pragma once
// Builds safetensors files for tests: raw (header text and data as given) or from
// named tensors of floats stored as F32, F16 or BF16.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tarvello::testing {

// Round to nearest, ties to even, into IEEE half precision.
inline std::uint16_t toHalf(float f) {
    const std::uint16_t sign = (std::bit_cast<std::uint32_t>(f) >> 16) & 0x8000u;
    const float a = std::fabs(f);
    if (std::isnan(f)) return sign | 0x7e00u;
    if (a >= 65520.0f) return sign | 0x7c00u;
    if (a < 0x1p-14f) return sign | static_cast<std::uint16_t>(std::nearbyint(a * 0x1p24f));
    int e = 0;
    const float m = std::frexp(a, &e); // a = m · 2^e, m in [0.5, 1)
    auto mantissa = static_cast<std::uint32_t>(std::nearbyint((m * 2.0f - 1.0f) * 1024.0f));
    std::uint32_t exponent = static_cast<std::uint32_t>(e - 1 + 15);
    if (mantissa == 1024) mantissa = 0, ++exponent;
    if (exponent >= 31) return sign | 0x7c00u;
    return static_cast<std::uint16_t>(sign | (exponent << 10) | mantissa);
}

inline std::uint16_t toBFloat16(float f) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
    return static_cast<std::uint16_t>((x + 0x7fffu + ((x >> 16) & 1u)) >> 16);
}

inline std::string littleEndian64(std::uint64_t v) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

// The header length, the header text and the data, as given.
inline std::string rawSafeTensors(const std::string& header, const std::string& data) {
    return littleEndian64(header.size()) + header + data;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct TensorBytes {
    std::string name;
    std::string dtype; // "F32", "F16", "BF16" or any other text
    std::vector<std::int64_t> shape;
    std::string bytes;
};

// The bytes of the values in the dtype (little-endian).
inline std::string encodeFloats(const std::vector<float>& values, const std::string& dtype) {
    std::string out;
    for (float v : values) {
        if (dtype == "F32") {
            const auto bits = std::bit_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
        } else {
            const std::uint16_t bits = dtype == "F16" ? toHalf(v) : toBFloat16(v);
            out.push_back(static_cast<char>(bits & 0xff));
            out.push_back(static_cast<char>(bits >> 8));
        }
    }
    return out;
}

// The value the dtype stores for v (what a reader must give back).
inline float roundedTo(float v, const std::string& dtype) {
    if (dtype == "F32") return v;
    if (dtype == "BF16") return std::bit_cast<float>(static_cast<std::uint32_t>(toBFloat16(v)) << 16);
    const std::uint16_t h = toHalf(v);
    const int e = (h >> 10) & 0x1f, m = h & 0x3ff;
    const float magnitude = e == 0 ? std::ldexp(static_cast<float>(m), -24)
                                   : std::ldexp(1.0f + static_cast<float>(m) / 1024.0f, e - 15);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Tensors laid out one after the other, in the order given.
inline std::string safeTensors(const std::vector<TensorBytes>& tensors, const std::string& metadata = {}) {
    std::vector<std::string> entries;
    if (!metadata.empty()) entries.push_back("\"__metadata__\":" + metadata);
    std::string data;
    for (const TensorBytes& t : tensors) {
        std::string entry = "\"" + t.name + "\":{\"dtype\":\"" + t.dtype + "\",\"shape\":[";
        for (std::size_t i = 0; i < t.shape.size(); ++i)
            entry += (i ? "," : "") + std::to_string(t.shape[i]);
        entry += "],\"data_offsets\":[" + std::to_string(data.size()) + "," +
                 std::to_string(data.size() + t.bytes.size()) + "]}";
        entries.push_back(std::move(entry));
        data += t.bytes;
    }
    std::string header = "{";
    for (std::size_t i = 0; i < entries.size(); ++i)
        header += (i ? "," : "") + entries[i];
    header += "}";
    return rawSafeTensors(header, data);
}

} // namespace tarvello::testing
