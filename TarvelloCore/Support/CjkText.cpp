#include "Support/CjkText.h"

#include "Support/Text.h"

#include <utility>

namespace tarvello::text {
namespace {

// Inclusive ranges, in order.
constexpr std::pair<char32_t, char32_t> cjkBlocks[] = {
    {0x1100, 0x11FF},   // Hangul Jamo
    {0x2E80, 0x2FDF},   // CJK Radicals Supplement, Kangxi Radicals
    {0x2FF0, 0x4DBF},   // ideographic description, CJK symbols and punctuation, kana,
                        // Bopomofo, Hangul compatibility jamo, Kanbun, CJK strokes, enclosed
                        // CJK letters, CJK compatibility, CJK ideographs extension A
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA960, 0xA97F},   // Hangul Jamo Extended-A
    {0xAC00, 0xD7FF},   // Hangul syllables, Hangul Jamo Extended-B
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFE30, 0xFE4F},   // CJK compatibility forms
    {0xFF00, 0xFFEF},   // half-width and full-width forms
    {0x1AFF0, 0x1B16F}, // kana extensions and supplement
    {0x20000, 0x3FFFF}, // planes 2 and 3: CJK ideographs extensions B to I, compatibility supplement
};

} // namespace

bool isCjk(char32_t c) {
    for (const auto& [first, last] : cjkBlocks) {
        if (c < first) return false;
        if (c <= last) return true;
    }
    return false;
}

bool holdsCjk(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size())
        if (isCjk(decodeAt(s, i))) return true;
    return false;
}

} // namespace tarvello::text
