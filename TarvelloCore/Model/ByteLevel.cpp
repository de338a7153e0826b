/*
 * Builds the byte-to-character table at compile time, so a lookup is a single array read.
 */
#include "Model/ByteLevel.h"

#include <array>

namespace tarvello::bytelevel {

namespace {

constexpr bool standsForItself(unsigned b) {
    return (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174;
}

constexpr std::array<char32_t, 256> makeTable() {
    std::array<char32_t, 256> table{};
    char32_t next = 0x100;
    // Bytes 0 to 32 take U+0100 to U+0120, so byte 127 is next with U+0121.
    for (unsigned b = 0; b < 256; ++b)
        table[b] = standsForItself(b) ? static_cast<char32_t>(b) : next++;
    return table;
}

constexpr std::array<char32_t, 256> table = makeTable();

} // namespace

char32_t characterOf(std::uint8_t byte) {
    return table[byte];
}

} // namespace tarvello::bytelevel
