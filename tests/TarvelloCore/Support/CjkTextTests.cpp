/*
 * Checks which characters make a text count as CJK. Each case pairs a short text with the expected
 * answer, and a single matching character anywhere is enough, as in "Tokyo 東京".
 */
#include "Support/CjkText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

TEST(CjkTextTests, OnlyTheCjkBlocksCount) {
    struct Case {
        const char* name;
        std::string text;
        bool cjk;
    };
    // Neither the length in bytes nor the plane can decide: emoji and ideograph extension B both
    // take four bytes in UTF-8, yet only the latter counts. Yi syllables stay out although their
    // block lies between the ideographs and the Hangul syllables, so one wide range would be
    // wrong.
    const std::vector<Case> cases = {
        {"plain Latin", "weather in Lisbon", false},
        {"accented Latin, Greek and Cyrillic", "café Αθήνα Москва", false},
        {"emoji", "😀", false},
        {"emoji with a skin tone and a joiner", "👍🏽 👨‍👩‍👧", false},
        {"flag", "🇯🇵", false},
        {"dingbat and arrows", "✂ → ⇒", false},
        {"mathematical and currency symbols", "∑ ≤ € ₹", false},
        {"box drawing and geometric shapes", "┌─┐ ■ ▲", false},
        {"Yi syllable", "ꀀ", false},
        {"private use", "\xEE\x80\x80", false},
        {"CJK radical", "⺁", true},
        {"Kangxi radical", "⼀", true},
        {"ideographic full stop", "。", true},
        {"hiragana", "ひらがな", true},
        {"katakana", "カタカナ", true},
        {"half-width katakana", "ｶﾀｶﾅ", true},
        {"Bopomofo", "ㄅ", true},
        {"ideograph", "天气", true},
        {"ideograph extension A", "㐀", true},
        {"ideograph extension B", "𠀀", true},
        {"ideograph extension G", "𰀀", true},
        {"compatibility ideograph", "\uF900", true},
        {"compatibility ideograph supplement", "\U0002F800", true},
        {"CJK compatibility form", "︰", true},
        {"Hangul syllables", "날씨", true},
        {"Hangul jamo", "ᄀ", true},
        {"Hangul compatibility jamo", "ㄱ", true},
        {"full-width Latin", "ＡＢＣ", true},
        {"full-width digit", "１", true},
        {"Latin with one ideograph", "Tokyo 東京", true},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::holdsCjk(c.text), c.cjk) << c.name;
}

} // namespace
} // namespace tarvello
