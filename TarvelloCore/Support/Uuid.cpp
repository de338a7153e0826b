/*
 * Converts identifiers between 16 bytes and hyphenated text, and makes random ones. Parsing and
 * writing place the hyphens alike, so text() output parses back to the same bytes.
 */
#include "Support/Uuid.h"

#include "Support/RandomSource.h"

namespace tarvello {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // A negative result marks a character that is no hexadecimal digit.
    return -1;
}

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length bounds all later indexing: 32 digits and four hyphens fill exactly 16
    // bytes.
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        // "E6" gives 14 * 16 + 6 = 230.
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

Uuid Uuid::random(RandomSource& random) {
    Uuid uuid;
    // Each draw fills eight bytes, most significant first, so the text shows its digits in order.
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t value = random.next();
        for (std::size_t k = 0; k < 8; ++k)
            uuid.bytes[i + k] = static_cast<std::uint8_t>(value >> (56 - 8 * k));
    }
    // Keeps the low four bits: 0xAB becomes 0x4B.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    // Sets the top two bits to 10, so 0xFF becomes 0xBF.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens precede these bytes, landing at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace tarvello
