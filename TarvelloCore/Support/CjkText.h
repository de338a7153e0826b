#pragma once
// Texts in the CJK scripts, whose words are one or two characters long and are written
// without spaces between them: searches that wait for longer words let such a text through.

#include <string_view>

namespace tarvello::text {

// Whether a scalar belongs to the CJK blocks: Hangul, CJK radicals and strokes, CJK
// symbols and punctuation, kana, Bopomofo, CJK ideographs with their extensions and
// compatibility forms, and the full-width forms. Emoji and other symbols do not.
bool isCjk(char32_t c);

// Whether the text holds a scalar of the CJK blocks.
bool holdsCjk(std::string_view s);

} // namespace tarvello::text
