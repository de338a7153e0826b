/*
 * Cuts text by a greedy scan: pieces asks pieceEnd where the piece at the current index stops,
 * stores that view and continues from there. The rules are tried in a fixed order, contraction
 * first, then a run of one class, then white space. The results are views into the caller's text,
 * which must outlive them.
 */
#include "Model/PreTokenizer.h"

#include <unicode/uchar.h>

#include <array>

namespace tarvello::pretokenizer {

Cls cls(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return Cls::letter;
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return Cls::number;
    default:
        break;
    }
    return isWhiteSpace(c) ? Cls::space : Cls::other;
}

bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

namespace {

// The length of the contraction starting at `i` (an apostrophe and its lower-case
// suffix), or 0.
std::size_t contractionAt(std::u32string_view s, std::size_t i) {
    static constexpr std::array<std::u32string_view, 7> suffixes{U"s", U"t", U"m", U"d", U"re", U"ve", U"ll"};
    if (s[i] != U'\'') return 0;
    // The suffixes start with different letters, so at most one can match and their order does not
    // matter.
    for (std::u32string_view suffix : suffixes)
        if (s.substr(i + 1, suffix.size()) == suffix) return 1 + suffix.size();
    return 0;
}

std::size_t pieceEnd(std::u32string_view s, std::size_t i) {
    const std::size_t m = s.size();
    if (std::size_t n = contractionAt(s, i)) return i + n;
    // Only U+0020 joins the run after it, so " cat1" gives " cat" and "1"; a tab before a word
    // stays a separate piece.
    const std::size_t j = s[i] == U' ' ? i + 1 : i;
    if (j < m && !isWhiteSpace(s[j])) {
        const Cls c = cls(s[j]);
        std::size_t k = j + 1;
        while (k < m && cls(s[k]) == c)
            ++k;
        return k;
    }
    // For "a", three spaces and "b", the scan from the first space returns two spaces, and the
    // third starts " b". A single white-space scalar is returned whole, so the scan always
    // advances.
    std::size_t k = i;
    while (k < m && isWhiteSpace(s[k]))
        ++k;
    if (k == m) return m;
    // Two or more white-space scalars before a word leave the last one to lead it.
    return k - 1 > i ? k - 1 : k;
}

} // namespace

std::vector<std::u32string_view> pieces(std::u32string_view slice) {
    std::vector<std::u32string_view> out;
    for (std::size_t i = 0; i < slice.size();) {
        const std::size_t end = pieceEnd(slice, i);
        out.push_back(slice.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace tarvello::pretokenizer
