/*
 * Checks how byte counts are written for people: the unit, the rounding, the decimal separator and
 * the words of the current language.
 */
#include "Support/ByteCountText.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(ByteCountText, FileStyleUsesDecimalUnitsAndDropsTrailingZeros) {
    struct Case {
        std::int64_t bytes;
        const char* expected;
    };
    // Decimals grow with the unit: none for KB, one for MB, two for GB. Rounding can move a value
    // up a unit, as 999,500 would be 1000 KB and becomes 1 MB.
    const Case cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},
        {999, "999 bytes"},      {1000, "1 KB"},
        {12'345, "12 KB"},       {999'499, "999 KB"},
        {999'500, "1 MB"},       {1'500'000, "1.5 MB"},
        {120'000'000, "120 MB"}, {1'234'567'890, "1.23 GB"},
        {1'999'999'999, "2 GB"}, {-1500, "-2 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytecount::fileStyle(c.bytes, "."), c.expected) << c.bytes;
    EXPECT_EQ(bytecount::fileStyle(1'500'000, ","), "1,5 MB");
}

TEST(ByteCountText, BytesAreCountedInTheLanguageOfTheProgram) {
    l10n::setLanguage("de");
    EXPECT_EQ(bytecount::fileStyle(1), "1 Byte");
    EXPECT_EQ(bytecount::fileStyle(5), "5 Bytes");
    l10n::setLanguage("ja");
    EXPECT_EQ(bytecount::fileStyle(2), "2 バイト");
    l10n::setLanguage("zh-Hans");
    EXPECT_EQ(bytecount::fileStyle(2), "2 字节");
    // Set back because the language outlives this test.
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
