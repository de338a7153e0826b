#include "Index/TermMatch.h"

#include "Index/NameIndex.h"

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
    EXPECT_EQ(TermMatch::pieces("a\xFF" "b"), (Words{"a", "b"}));          // an invalid byte separates
}

TEST(TermMatch, FoldedWordsAndPhrasePrefixes) {
    const Words words = TermMatch::foldedWords("My Report final txt Résumé_2024");
    EXPECT_EQ(words, (Words{"my", "report", "final", "txt", "resume", "2024"}));
    struct Case {
        const char* typed;
        bool matches;
    };
    const Case cases[] = {
        {"rep", true},      {"REPORT", true},     {"port", false},  {"my-rep", true}, {"my-final", false},
        {"résumé", true},   {"resume 20", true},  {"final txt", true}, {"txt final", false}, {"!!!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TermMatch::matches(words, TermMatch::foldedPieces(c.typed)), c.matches) << c.typed;
    }
}

TEST(NameIndexWords, EveryWordAtAWordStart) {
    NameIndex names;
    const Date now(1'700'000'000);
    names.set(1, "Annual Report 2023.pdf", FileKind::pdf, now);
    names.set(2, "annual-budget.xlsx", FileKind::spreadsheet, now);
    names.set(3, "ReportAnnual.txt", FileKind::text, now);
    names.set(4, "biannual report.txt", FileKind::text, now);
    names.set(5, "Annual Report Editor", FileKind::app, now);
    auto ids = [&](std::vector<std::string> words) {
        std::vector<std::int64_t> out;
        for (const auto& m : names.searchWords(words, 10, now)) out.push_back(m.id);
        return out;
    };
    EXPECT_EQ(ids({"annual", "rep"}), (std::vector<std::int64_t>{5, 3, 1})); // camel case counts; "biannual" not
    EXPECT_EQ(ids({"budget", "annual"}), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(ids({"nnual"}).empty());
    EXPECT_TRUE(ids({"!!!"}).empty());
    // 15 + 9, the recency of now (1.5) and the application's boost of 1 for two words.
    const auto matches = names.searchWords({"annual", "report"}, 1, now);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_NEAR(matches[0].score, 15 + 9 + 1 + 1.5 - 0.001 * 20, 1e-6);
    // A word past the 64th byte still counts at a word start.
    names.set(6, std::string(70, 'x') + " zebra", FileKind::text, now);
    EXPECT_EQ(ids({"zebra"}), (std::vector<std::int64_t>{6}));
}

} // namespace
} // namespace tarvello
