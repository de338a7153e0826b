/*
 * Checks the text functions behind passage search, with no store involved: splitting into tokens,
 * stemming, counting the terms a text covers, and cutting an excerpt with highlights. The excerpt
 * tests pass the text, the question's words, the expansion words, the phrases and a window size,
 * in that order. Positions are UTF-16 units, and highlight ranges count from the start of the
 * excerpt. Many texts here are plain ASCII, where a byte offset from std::string::find equals a
 * UTF-16 offset, so the two are compared directly.
 */
#include "Passages/PassageSearch.h"
#include "Passages/Utf16.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using PassageSearch::Range;
using PassageSearch::Token;
using Words = std::vector<std::string>;

// The highlighted stretches of an excerpt, as text.
Words highlighted(const PassageSearch::Excerpt& excerpt) {
    Words out;
    for (const Range& r : excerpt.highlights)
        out.emplace_back(utf16::slice(excerpt.text, r.start, r.end));
    return out;
}

// Words of the form "fill12" separated by spaces, `units` UTF-16 units in all.
std::string filler(std::size_t units) {
    std::string out;
    // The loop overshoots and the resize cuts back. Word number n starts at 6 * n, and the digits
    // repeat after ten words. For 150 units, 26 words make 155, and the cut leaves the space at
    // offset 149 last, so it becomes 'x'. The length must be at least 1, because back() needs a
    // character.
    for (int i = 0; out.size() < units; ++i)
        out += (out.empty() ? "" : " ") + std::string("fill") + std::to_string(i % 10);
    out.resize(units);
    if (out.back() == ' ') out.back() = 'x';
    return out;
}

TEST(PassageExcerpts, TokensWithUtf16Ranges) {
    EXPECT_EQ(PassageSearch::tokens("Caf\u00E9_au-lait 3.5kg"),
              (std::vector<Token>{
                  {"caf\u00E9", 0, 4}, {"au", 5, 7}, {"lait", 8, 12}, {"3", 13, 14}, {"5kg", 15, 18}}));
    EXPECT_EQ(PassageSearch::tokens("\U0001F600 Hello"), (std::vector<Token>{{"hello", 3, 8}}));
    EXPECT_EQ(PassageSearch::tokens("\u0130STANBUL x\u0301"),
              (std::vector<Token>{{"i\u0307stanbul", 0, 8}, {"x\u0301", 9, 11}}));
    EXPECT_TRUE(PassageSearch::tokens("").empty());
    EXPECT_TRUE(PassageSearch::tokens("_ - . \U0001F600").empty());
}

TEST(PassageExcerpts, LightStems) {
    // One call strips one ending, so "meetings" gives "meeting" and not "meet". Stems need not be
    // words, as long as "invoiced" and "invoices" meet in the same one. Short words such as "bus",
    // "sing" and "tied" stay whole.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"policies", "policy"},
        {"meeting", "meet"},
        {"meetings", "meeting"},
        {"invoiced", "invoic"},
        {"invoices", "invoic"},
        {"notes", "not"},
        {"reports", "report"},
        {"class", "class"},
        {"bus", "bus"},
        {"tied", "tied"},
        {"ties", "tie"},
        {"sing", "sing"},
        {"caf\u00E9s", "caf\u00E9"},
        {"na\u0308ives", "na\u0308iv"},
        {"", ""},
    };
    for (const auto& [word, stem] : cases)
        EXPECT_EQ(PassageSearch::lightStem(word), stem) << word;
}

TEST(PassageExcerpts, CoverageByStemPrefixAndLiteralPhrase) {
    struct Case {
        const char* name;
        const char* text;
        Words words;
        Words phrases;
        std::int64_t covered;
    };
    // The result counts the words and phrases found, not their occurrences. In the first case
    // "budget" meets "Budgets" by stem, "meetings" stems to "meeting" and "meeting" to "meet",
    // which share too few letters, and "quarterly" is absent, so the count is 1.
    const std::vector<Case> cases = {
        {"stems and a too-short prefix",
         "Budgets were discussed at the meeting.",
         {"budget", "meetings", "quarterly"},
         {},
         1},
        {"contractor and contract share eight", "The contract is signed.", {"contractor"}, {}, 1},
        {"invoices and invoice", "One invoice arrived.", {"invoices"}, {}, 1},
        {"cats and cat", "A cat sat.", {"cats"}, {}, 1},
        {"file and filing never", "The filing is late.", {"file"}, {}, 0},
        {"phrase ignoring case", "This is the State Of The Art in design.", {}, {"state of the art"}, 1},
        {"hyphens break a phrase", "A state-of-the-art design.", {}, {"state of the art"}, 0},
        {"repeated occurrences count once", "budget budget budget", {"budget"}, {}, 1},
        {"phrase must sit on whole characters", "cafe\u0301 society", {}, {"cafe"}, 0},
        {"empty text", "", {"budget"}, {"a b"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PassageSearch::covered(c.text, c.words, c.phrases), c.covered) << c.name;
}

TEST(PassageExcerpts, ShortPassageComesBackWhole) {
    const std::string text = filler(150);
    // 150 units fit in the window of 200, so nothing is cut. The first "fill3" is the fourth word
    // and starts at 3 * 6 = 18.
    auto cut = PassageSearch::excerpt(text, {"fill3"}, {}, {}, 200);
    EXPECT_EQ(cut.text, text);
    EXPECT_FALSE(cut.goesOn);
    EXPECT_FALSE(cut.highlights.empty());
    EXPECT_EQ(cut.highlights.front().start, static_cast<std::int64_t>(text.find("fill3")));
    EXPECT_EQ(PassageSearch::excerpt("", {"a"}, {}, {"a b"}, 200), PassageSearch::Excerpt{});
}

TEST(PassageExcerpts, WindowWithoutMatchIsTheStartCutToWholeWords) {
    const std::string text = filler(1400);
    auto cut = PassageSearch::excerpt(text, {"absent"}, {}, {}, 200);
    // 33 filler words take 33 * 6 - 1 = 197 units and a 34th would pass 200, so the cut falls at
    // 197, on a space. The size is asserted first because the next checks index the text with it.
    ASSERT_LE(cut.text.size(), 200u);
    EXPECT_EQ(text.compare(0, cut.text.size(), cut.text), 0);
    EXPECT_EQ(text[cut.text.size()], ' '); // ends after a whole word
    EXPECT_GT(cut.text.size(), 190u);
    EXPECT_TRUE(cut.goesOn) << "the passage goes on after the window";
    EXPECT_TRUE(cut.highlights.empty());
}

TEST(PassageExcerpts, WindowBacksUpToAWordStartBeforeTheOnlyMatch) {
    // The match starts at offset 500 of a 1,400-unit passage.
    std::string text = filler(499) + " target " + filler(892);
    ASSERT_EQ(text.find("target"), 500u);
    auto cut = PassageSearch::excerpt(text, {"target"}, {}, {}, 200);
    const std::size_t start = text.find(cut.text);
    ASSERT_NE(start, std::string::npos);
    EXPECT_GE(start, 470u);
    EXPECT_LE(start, 500u);
    EXPECT_TRUE(start == 0 || text[start - 1] == ' '); // a word start
    EXPECT_LE(cut.text.size(), 200u);
    EXPECT_EQ(text[start + cut.text.size()], ' '); // ends after a whole word
    EXPECT_LE(start + cut.text.size(), start + 200u);
    EXPECT_EQ(highlighted(cut), (Words{"target"}));

    // No word starts between 470 and 500 when one long word covers it: the window starts at the match.
    std::string glued = filler(440) + " " + std::string(58, 'g') + " target " + filler(892);
    const std::size_t at = glued.find("target");
    auto tight = PassageSearch::excerpt(glued, {"target"}, {}, {}, 200);
    EXPECT_EQ(glued.find(tight.text), at);
}

TEST(PassageExcerpts, DensestWindowCountsEachKeyOnceAndPrefersTheEarliest) {
    // Windows of 60 units: "alpha … alpha" early (one key), "alpha … beta" later (two keys).
    const std::string gap = std::string(70, 'x');
    // A gap is one word longer than the window, so no window reaches two groups of words and no
    // word start lies just before a group.
    const std::string text = "alpha alpha " + gap + " alpha beta " + gap + " alpha beta " + gap;
    auto cut = PassageSearch::excerpt(text, {"alpha", "beta"}, {}, {}, 60);
    EXPECT_EQ(cut.text.rfind("alpha beta", 0), 0u);
    EXPECT_EQ(text.find(cut.text), text.find("alpha beta")); // the earlier of the two equal windows

    // A question word and an expansion word (1.5) beat the same question word twice (1.0).
    const std::string mixed = "alpha alpha " + gap + " alpha gamma " + gap;
    auto weighed = PassageSearch::excerpt(mixed, {"alpha"}, {"gamma"}, {}, 60);
    EXPECT_EQ(mixed.find(weighed.text), mixed.find("alpha gamma"));
    EXPECT_EQ(highlighted(weighed), (Words{"alpha", "gamma"}));
}

TEST(PassageExcerpts, HighlightsLandOnMatchedWordsWhateverTheCaseAndLength) {
    const std::string text =
        "\u0130STANBUL Office \U0001F600 met on Tuesday. The MEETINGS covered Caf\u00E9 budgets and the "
        "\u0130stanbul office lease.";
    auto cut = PassageSearch::excerpt(text, {"meetings", "caf\u00E9", "budget"}, {"lease"},
                                      {"i\u0307stanbul office"}, 200);
    EXPECT_EQ(cut.text, text); // fits whole
    EXPECT_EQ(highlighted(cut), (Words{"\u0130STANBUL Office", "MEETINGS", "Caf\u00E9", "budgets",
                                       "\u0130stanbul office", "lease"}));
    // Ranges are UTF-16 units: the emoji counts two.
    const auto& meetings = cut.highlights[1];
    EXPECT_EQ(meetings.start, utf16::length(text.substr(0, text.find("MEETINGS"))));
}

TEST(PassageExcerpts, MatchesCrossingTheEndAreNotHighlighted) {
    // "budget" starts 3 units before the window's end: the excerpt stops before it.
    const std::string text = "budget " + std::string(190, 'y') + " budget " + filler(300);
    // The second "budget" covers units 198 to 204, across the limit of 200, so the cut moves back
    // to the end of the long y word at 197.
    auto cut = PassageSearch::excerpt(text, {"budget"}, {}, {}, 200);
    EXPECT_EQ(cut.text.find("budget", 1), std::string::npos);
    EXPECT_EQ(highlighted(cut), (Words{"budget"}));
    for (const Range& r : cut.highlights)
        EXPECT_LE(r.end, utf16::length(cut.text));
}

} // namespace
} // namespace tarvello
