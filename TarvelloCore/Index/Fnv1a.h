#pragma once
// FNV-1a with 64-bit arithmetic: the hash of the known-files snapshot and of the
// name index's word counting.

#include <cstdint>
#include <string_view>

namespace tarvello::fnv1a {

inline constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t prime = 0x100000001b3ULL;

inline std::uint64_t hash64(std::string_view bytes) {
    std::uint64_t value = offsetBasis;
    for (char c : bytes) {
        value ^= static_cast<unsigned char>(c);
        value *= prime;
    }
    return value;
}

} // namespace tarvello::fnv1a
