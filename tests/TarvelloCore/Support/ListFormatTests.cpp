/*
 * Checks that joined lists follow the given language's separators and last word.
 */
#include "Support/ListFormat.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(ListFormat, FollowsTheLanguage) {
    EXPECT_EQ(listformat::join({"a", "b", "c"}, "en"), "a, b, and c");
    EXPECT_EQ(listformat::join({"a", "b", "c"}, "de"), "a, b und c");
    EXPECT_EQ(listformat::join({"a", "b"}, "zh-Hans"), "a和b");
    EXPECT_EQ(listformat::join({"a"}, "en"), "a");
    EXPECT_EQ(listformat::join({}, "en"), "");
    // Without an argument join uses this setting, which outlives the test, so English is restored
    // below.
    l10n::setLanguage("de");
    EXPECT_EQ(listformat::join({"a", "b"}), "a und b");
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
