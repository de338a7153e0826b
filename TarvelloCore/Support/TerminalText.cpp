/*
 * Rewrites text so that it prints as one harmless-looking line, working from front to back. Each
 * round asks sequence() for one UTF-8 character and then drops exactly the bytes it handled, so
 * the loop ends when the view is empty. Bytes that decode to nothing are escaped one at a time.
 */
#include "Support/TerminalText.h"

#include "Support/Text.h"

#include <cstdint>
#include <cstdio>

namespace tarvello::terminaltext {

namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its scalar, or 0 when
// the first byte starts no valid sequence (overlong forms and surrogates included).
std::size_t sequence(std::string_view text, char32_t& scalar) {
    // Needs non-empty text, since the lead byte is read before any length check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, scalar = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, scalar = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, scalar = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // U+00E9.
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 AF decodes to 0x2F, below 0x80, though its bit
    // pattern is well formed.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
    return length;
}

void appendHex(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

} // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t scalar = 0;
        const std::size_t length = sequence(text, scalar);
        if (length == 0) {
            appendHex(out, "\\x%02X", static_cast<unsigned char>(text.front()));
            // Skipping a single byte lets decoding resume at once, so E2 followed by "A" gives
            // "\xE2A".
            text.remove_prefix(1);
            continue;
        }
        if (scalar == '\\') {
            // Doubling the backslash keeps a literal backslash and "n" in the text distinct from
            // an escaped line feed.
            out += "\\\\";
        } else if (scalar == '\n') {
            out += "\\n";
        } else if (scalar == '\r') {
            out += "\\r";
        } else if (scalar == '\t') {
            out += "\\t";
        } else if (scalar < 0x20 || scalar == 0x7F) {
            appendHex(out, "\\x%02X", static_cast<unsigned>(scalar));
        } else if (tarvello::text::lineHazardAt(text, 0) != 0) {
            // The C1 controls, the line separators and the direction controls.
            appendHex(out, "\\u{%04X}", static_cast<unsigned>(scalar));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

} // namespace tarvello::terminaltext
