/*
 * Checks the conversion between UTF-16 unit positions and UTF-8 byte positions, on a string whose
 * characters take one to four bytes and on one with an invalid byte.
 */
#include "Passages/Utf16.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(Utf16, LengthsOffsetsAndSlicesAcrossPlanes) {
    // "a", "é" (2 bytes), "😀" (4 bytes, 2 units), "e" + combining acute (1 + 2 bytes), "z".
    const std::string s = "a\u00E9\U0001F600e\u0301z";
    EXPECT_EQ(utf16::length(s), 7);
    EXPECT_EQ(utf16::length(""), 0);

    struct Case {
        std::int64_t unit;
        std::size_t byte;
    };
    // Units below zero clamp to byte 0, and units past the end to byte 11, the size of the string.
    for (const Case& c :
         std::vector<Case>{{-3, 0}, {0, 0}, {1, 1}, {2, 3}, {4, 7}, {5, 8}, {6, 10}, {7, 11}, {99, 11}})
        EXPECT_EQ(utf16::byteOffset(s, c.unit), c.byte) << c.unit;
    EXPECT_EQ(utf16::byteOffset(s, 3), 7u); // inside the pair: on to the next scalar

    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 3}, {4, 7}, {5, 8}, {6, 10}, {7, 11}, {7, 50}})
        EXPECT_EQ(utf16::unitOffset(s, c.byte), c.unit) << c.byte;

    EXPECT_EQ(utf16::slice(s, 2, 4), "\U0001F600");
    EXPECT_EQ(utf16::slice(s, 4, 6), "e\u0301");
    // A reversed range gives an empty slice.
    EXPECT_EQ(utf16::slice(s, 5, 2), "");
    EXPECT_EQ(utf16::slice(s, 0, 100), s);
}

TEST(Utf16, InvalidBytesCountAsReplacementCharacters) {
    EXPECT_EQ(utf16::length("a\xFF"
                            "b"),
              3);
    // "a" and the bad byte count one unit each, so unit 2 is byte 2.
    EXPECT_EQ(utf16::byteOffset("a\xFF"
                                "b",
                                2),
              2u);
}

} // namespace
} // namespace tarvello
