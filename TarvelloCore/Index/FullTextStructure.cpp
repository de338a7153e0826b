/*
 * Walks the record front to back with one shared offset that each varint read moves on, so the
 * reads must follow the record's order. A record that ends early or whose counts disagree gives
 * nothing instead of a guess. Bytes after the last level are not looked at.
 */
#include "Index/FullTextStructure.h"

#include <cstdint>
#include <cstring>

namespace tarvello::fulltextstructure {

namespace {

// SQLite's varint: big-endian groups of 7 bits, the high bit set on all but the last; the
// ninth byte, when there is one, gives 8 bits.
std::optional<std::uint64_t> varint(std::string_view record, std::size_t& at) {
    std::uint64_t value = 0;
    for (int byte = 0; byte < 9; ++byte) {
        if (at >= record.size()) return std::nullopt;
        const auto c = static_cast<unsigned char>(record[at++]);
        if (byte == 8) return (value << 8) | c;
        // The bytes 81 00 give 1, then 1 * 128 + 0 = 128.
        value = (value << 7) | (c & 0x7f);
        if ((c & 0x80) == 0) return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> mergeUnderWay(std::string_view record) {
    constexpr char kSecondForm[4] = {'\xff', '\x00', '\x00', '\x01'};
    std::size_t at = 4; // the cookie
    if (record.size() < at) return std::nullopt;
    const bool secondForm = record.size() >= 8 && std::memcmp(record.data() + 4, kSecondForm, 4) == 0;
    if (secondForm) at += 4;
    const auto levels = varint(record, at);
    const auto segments = varint(record, at);
    if (!levels || !segments || !varint(record, at) || *levels > 1000 || *segments > 100'000)
        return std::nullopt;
    const int perSegment = secondForm ? 8 : 3;
    std::uint64_t seen = 0;
    bool underWay = false;
    for (std::uint64_t level = 0; level < *levels; ++level) {
        const auto merging = varint(record, at);
        const auto count = varint(record, at);
        // seen never passes *segments, so the unsigned subtraction cannot wrap: with 5 segments
        // and 3 seen, a level claiming 3 is refused.
        if (!merging || !count || *count > *segments - seen || *merging > *count) return std::nullopt;
        underWay = underWay || *merging > 0;
        seen += *count;
        // The values go unused, but reading them is what brings the offset to the next level.
        for (std::uint64_t segment = 0; segment < *count; ++segment)
            for (int field = 0; field < perSegment; ++field)
                if (!varint(record, at)) return std::nullopt;
    }
    if (seen != *segments) return std::nullopt;
    return underWay;
}

} // namespace tarvello::fulltextstructure
