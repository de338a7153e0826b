#pragma once
// Passage positions are UTF-16 code units (a character outside the Basic Multilingual
// Plane counts two), while every text of the passage area is held as UTF-8. These are
// the only conversions between the two: every offset, length and slice of the area
// goes through them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvello::utf16 {

// The units a scalar takes in UTF-16.
constexpr std::int64_t units(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

// The UTF-16 length of UTF-8 text (an invalid byte counts as one U+FFFD).
std::int64_t length(std::string_view utf8);

// The byte offset of the scalar that starts at UTF-16 offset `unit`. An offset that
// falls between the two halves of a pair moves on to the next scalar; one below 0
// gives 0 and one beyond the end gives the text's size.
std::size_t byteOffset(std::string_view utf8, std::int64_t unit);

// The UTF-16 offset of byte `byte` (which should start a scalar; a byte inside one
// counts from the scalar's start). Beyond the end gives the whole length.
std::int64_t unitOffset(std::string_view utf8, std::size_t byte);

// The text between two UTF-16 offsets (half-open), clamped to the text.
std::string_view slice(std::string_view utf8, std::int64_t start, std::int64_t end);

} // namespace tarvello::utf16
