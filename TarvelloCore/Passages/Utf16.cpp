/*
 * Converts between UTF-8 bytes and UTF-16 offsets by walking the text from its start, so the cost
 * grows with the distance walked. The loops rely on text::decodeAt moving the index it is given
 * past the scalar it decoded.
 */
#include "Passages/Utf16.h"

#include "Support/Text.h"

#include <algorithm>

namespace tarvello::utf16 {

std::int64_t length(std::string_view utf8) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) { // the common case, without decoding
            ++total;
            ++i;
            continue;
        }
        total += units(text::decodeAt(utf8, i));
    }
    return total;
}

std::size_t byteOffset(std::string_view utf8, std::int64_t unit) {
    if (unit <= 0) return 0;
    std::int64_t at = 0;
    std::size_t i = 0;
    // For a four-byte character followed by "a", unit 1 takes at to 2 and i to 4, the start of
    // "a".
    while (i < utf8.size() && at < unit)
        at += units(text::decodeAt(utf8, i));
    return i;
}

std::int64_t unitOffset(std::string_view utf8, std::size_t byte) {
    std::int64_t at = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t next = i;
        char32_t c = text::decodeAt(utf8, next);
        if (next > byte) break;
        at += units(c);
        i = next;
    }
    return at;
}

std::string_view slice(std::string_view utf8, std::int64_t start, std::int64_t end) {
    std::size_t from = byteOffset(utf8, start);
    // An end before the start gives an empty slice; without the max, to - from would wrap around.
    std::size_t to = std::max(from, byteOffset(utf8, end));
    return utf8.substr(from, to - from);
}

} // namespace tarvello::utf16
