#pragma once
// Unicode text helpers shared by every area. All strings are UTF-8.
//
// Comparison follows one rule everywhere: two texts are equal (and one begins
// with or contains another) when they are canonically equivalent; ordering
// compares the Unicode scalar values of the NFC forms, so "Z" sorts before "a".
// Lengths in "characters" are user-perceived characters (grapheme clusters).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::text {

// Canonical composition (NFC). Invalid UTF-8 sequences become U+FFFD.
std::string nfc(std::string_view s);

bool equal(std::string_view a, std::string_view b);
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);
// <0, 0, >0 by the scalar values of the NFC forms.
int compare(std::string_view a, std::string_view b);
inline bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

// Full Unicode case mapping, independent of the user's locale ("ß" upper-cases to "SS").
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Case-insensitive equality: both sides lower-cased, then compared canonically.
bool equalIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view s, std::string_view needle);
bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix);
// For words that are ASCII by definition (extensions, keywords, desktop names): only
// the letters A to Z are lowered, every other byte stays as it is.
std::string asciiLower(std::string_view s);
// Whether `s` starts with `lowerPrefix` (given in lower case), A to Z matching a to z.
bool hasPrefixIgnoringAsciiCase(std::string_view s, std::string_view lowerPrefix);

// Grapheme clusters.
std::size_t graphemeCount(std::string_view s);
// The first `count` grapheme clusters of `s` (the whole text when it is shorter).
std::string graphemePrefix(std::string_view s, std::size_t count);
// Splits the text into its grapheme clusters.
std::vector<std::string> graphemes(std::string_view s);

// Unicode scalar values.
std::u32string toUtf32(std::string_view s);
std::string fromUtf32(std::u32string_view s);
std::string fromCodePoint(char32_t c);
bool isValidUtf8(std::string_view s);
// Decodes the scalar at byte `i` and moves `i` past it; an invalid sequence gives
// U+FFFD and moves past the bytes ICU takes as one error.
char32_t decodeAt(std::string_view s, std::size_t& i);
// Appends the UTF-8 bytes of a scalar; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendCodePoint(std::string& out, char32_t c);

// General-category tests on one scalar value.
bool isLetter(char32_t c);   // L*
bool isMark(char32_t c);     // M*
bool isNumber(char32_t c);   // N*
bool isLetterOrNumber(char32_t c);
bool isUpper(char32_t c);
bool isLower(char32_t c);
bool isWhitespace(char32_t c);          // Unicode White_Space, without line breaks
bool isWhitespaceOrNewline(char32_t c); // White_Space including line breaks

// Tests on one user-perceived character (a grapheme cluster, as graphemes() gives).
// Upper/lower: a single scalar by its Uppercase/Lowercase property; a longer cluster
// when case mapping leaves it as it is and the other mapping changes it.
bool isUpperCharacter(std::string_view character);
bool isLowerCharacter(std::string_view character);
// By the character's first scalar, so a letter keeps its combining marks.
bool isLetterOrNumberCharacter(std::string_view character);

// The two trim sets the program uses: White_Space with line breaks, and
// spaces and tabs only (the space separators Zs and U+0009).
std::string trimWhitespaceAndNewlines(std::string_view s);
std::string trimSpacesAndTabs(std::string_view s);

// The whitespace-separated words of a text (white space and line breaks separate).
// At most `maxSplits` splits are made, the rest stays in the last piece as it is;
// with `omitEmpty` runs of whitespace give no empty pieces.
std::vector<std::string> splitOnWhitespace(std::string_view s, std::size_t maxSplits = SIZE_MAX,
                                           bool omitEmpty = true);

// Splits on every occurrence of `separator` (a single scalar), keeping empty pieces.
std::vector<std::string> split(std::string_view s, char32_t separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Byte-for-byte replacement of every occurrence of `from`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// The length in bytes of the character at byte `i` when it would break a shown line or turn
// the direction of the text around it, else zero: C0 and C1 controls, DEL, the line and
// paragraph separators U+2028 and U+2029, and the direction controls (the marks U+061C,
// U+200E and U+200F, the embeddings and overrides U+202A…U+202E, the isolates U+2066…U+2069).
std::size_t lineHazardAt(std::string_view s, std::size_t i);
// Text from outside (a file name, a desktop entry, a clip, a program's message) for one line
// shown to the user: every character lineHazardAt finds is shown as U+FFFD, so such text can
// neither draw a line of its own nor turn itself or its neighbours around.
std::string shownOnOneLine(std::string_view s);
// The same for text of several lines (what a program printed): each line shown as
// shownOnOneLine shows it, the line feeds and tabs between kept.
std::string shownAsLines(std::string_view s);

// Natural, case-insensitive comparison as file managers sort names: digit runs
// compare by their numeric value ("file2" < "file10"), other text by the root
// collation, ignoring case but not accents. Equal ignoring case gives 0.
int naturalCompare(std::string_view a, std::string_view b);

} // namespace tarvello::text
