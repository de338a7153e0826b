#pragma once
// The fixed GPT-2 style cut of text into pieces before byte-level merging: English
// contractions, then an optional leading space with a run of letters, of numbers or
// of other symbols, then runs of white space. Works on Unicode scalars.

#include <string_view>
#include <vector>

namespace tarvello::pretokenizer {

enum class Cls {
    letter, // general categories Lu, Ll, Lt, Lm, Lo
    number, // Nd, Nl, No
    space,  // the Unicode White_Space property
    other,
};

// Classifies one scalar, testing in the order of the enumeration.
Cls cls(char32_t c);
// The Unicode White_Space property (ICU): U+0085, U+00A0, U+2007 and U+202F included.
bool isWhiteSpace(char32_t c);

// Cuts the slice into pieces, left to right; together they cover it exactly.
std::vector<std::u32string_view> pieces(std::u32string_view slice);

} // namespace tarvello::pretokenizer
