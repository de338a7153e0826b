/*
 * Pins how text is cut into pieces and folded into words, and when a typed phrase matches a word
 * list.
 */
#include "Index/TermMatch.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Words = std::vector<std::string>;

TEST(TermMatch, Pieces) {
    EXPECT_EQ(TermMatch::pieces("Q3-plan"), (Words{"Q3", "plan"}));
    EXPECT_EQ(TermMatch::pieces("\"quoted\""), (Words{"quoted"}));
    EXPECT_EQ(TermMatch::pieces("!!!"), Words{});
    EXPECT_EQ(TermMatch::pieces("東京/写真"), (Words{"東京", "写真"}));
    EXPECT_EQ(TermMatch::pieces("cafe\xCC\x81!"), (Words{"cafe\xCC\x81"})); // the mark stays with its letter
    EXPECT_EQ(TermMatch::pieces("a\xFF"
                                "b"),
              (Words{"a", "b"})); // an invalid byte separates
}

TEST(TermMatch, FoldedWordsAndPhrasePrefixes) {
    // The underscore separates as well, and folding drops case and accents: Résumé_2024 gives
    // resume and 2024.
    const Words words = TermMatch::foldedWords("My Report final txt Résumé_2024");
    EXPECT_EQ(words, (Words{"my", "report", "final", "txt", "resume", "2024"}));
    struct Case {
        const char* typed;
        bool matches;
    };
    // A phrase must meet neighbouring words in order: my-final fails because report stands between
    // them, while resume 20 passes because 2024 begins with 20. Text without any piece matches
    // nothing.
    const Case cases[] = {
        {"rep", true},    {"REPORT", true},    {"port", false},     {"my-rep", true},     {"my-final", false},
        {"résumé", true}, {"resume 20", true}, {"final txt", true}, {"txt final", false}, {"!!!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TermMatch::matches(words, TermMatch::foldedWords(c.typed)), c.matches) << c.typed;
    }
}

} // namespace
} // namespace tarvello
