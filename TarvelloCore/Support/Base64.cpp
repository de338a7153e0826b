/*
 * Turns bytes into base64 text and back, refusing a text that encode would not have written. Both
 * directions rest on one alphabet: encode indexes it directly, and decodeStrict looks characters
 * up in a reverse table built from it at compile time. Each packs three bytes, or four characters,
 * into a 24-bit group.
 */
#include "Support/Base64.h"

#include <array>
#include <cstdint>

namespace tarvello::base64 {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeValues() {
    std::array<int, 256> values{};
    // Zero is the value of "A", so characters outside the alphabet need -1.
    for (int& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}
constexpr std::array<int, 256> values = makeValues();

} // namespace

std::optional<std::string> decodeStrict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // "QQ==" has padding 2 and gives the single byte 0x41.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - padding) {
                v = values[static_cast<unsigned char>(text[i + k])];
                if (v < 0) return std::nullopt; // also "=" out of place
            }
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
        // The bits that padding leaves unused must be zero, so one text stands for the bytes.
        if (padding == 1 && (group & 0xFF) != 0) return std::nullopt;
        // "QR==" leaves 0x1000 here and is refused, since "QQ==" already stands for that byte.
        if (padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    }
    return out;
}

std::string encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        // Without the unsigned cast, a byte from 0x80 up could sign-extend into the other bits.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        out.push_back(n > 1 ? alphabet[(group >> 6) & 63] : '=');
        out.push_back(n > 2 ? alphabet[group & 63] : '=');
    }
    return out;
}

} // namespace tarvello::base64
