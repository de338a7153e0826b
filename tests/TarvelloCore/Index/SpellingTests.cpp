/*
 * Checks how the file index tells known words from misspelled ones and suggests near words.
 * Candidates share the first letter of the given word and lie within a maximum number of edits;
 * nearer ones come first, then the more common. They come from the name index if one is set,
 * otherwise from the name column of the full text. With a name index, vocabularies are cached by
 * first byte, and the last tests follow when such an entry is evicted or rebuilt.
 */
#include "Index/FileIndex.h"

#include "Index/NameIndex.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);

std::vector<std::string> termsOf(const std::vector<SpellingCandidate>& candidates) {
    std::vector<std::string> terms;
    for (const auto& c : candidates) terms.push_back(c.term);
    return terms;
}

// A FileIndex comes with a name index of its own, so upsert alone is enough for the tests that
// look for candidates there.
class Spelling : public ::testing::Test {
protected:
    FileIndex index;
    void add(const std::string& path, const std::string& content = "") {
        // Empty content is passed as no content at all, not as an empty text.
        index.upsert(FileRecord::make(path, 1, kNow), content.empty() ? std::nullopt : std::optional(content));
    }
};

TEST_F(Spelling, HasTerm) {
    add("/docs/receipts.pdf", "quarterly accommodation costs");
    EXPECT_TRUE(index.hasTerm("receipts"));
    EXPECT_TRUE(index.hasTerm("RECEIPT"));       // begins a longer word
    EXPECT_TRUE(index.hasTerm("accommodation")); // content counts
    EXPECT_TRUE(index.hasTerm("docs"));          // and the path
    // Swapped letters inside the word mean that it begins no stored word; hasTerm does not correct
    // spelling.
    EXPECT_FALSE(index.hasTerm("reciept"));
    EXPECT_FALSE(index.hasTerm("!!!"));          // no expression can be built
    EXPECT_FALSE(index.hasTerm(""));
}

TEST_F(Spelling, CandidatesFromTheNameIndex) {
    add("/docs/receipt 1.pdf");
    add("/docs/receipt 2.pdf");
    add("/docs/recipe.txt");
    add("/docs/budget.xlsx");
    add("/docs/budgets.xlsx");
    add("/docs/nudget.txt");
    add("/docs/accommodation.pdf");

    EXPECT_EQ(termsOf(index.similarTerms("reciept", 1, kNow)), std::vector<std::string>{"receipt"}); // a swap counts 1
    EXPECT_EQ(index.similarTerms("reciept", 1, kNow).front().docs, 2);
    // Two characters are too few to look for neighbours.
    EXPECT_TRUE(index.similarTerms("re", 1, kNow).empty());
    EXPECT_TRUE(index.similarTerms("", 1, kNow).empty());
    // Never the word itself, never another first letter; the nearer first.
    EXPECT_EQ(termsOf(index.similarTerms("budget", 1, kNow)), std::vector<std::string>{"budgets"});
    // "budget" is one swap away, "budgets" a swap and an added letter, so a maximum of 2 admits
    // both in that order.
    EXPECT_EQ(termsOf(index.similarTerms("Budgte", 2, kNow)), (std::vector<std::string>{"budget", "budgets"}));
    EXPECT_EQ(termsOf(index.similarTerms("accomodation", 2, kNow)), std::vector<std::string>{"accommodation"});
    EXPECT_TRUE(index.similarTerms("xbudget", 1, kNow).empty());
    // Three characters may find a word.
    EXPECT_EQ(termsOf(index.similarTerms("pdd", 1, kNow)), std::vector<std::string>{"pdf"});
}

TEST_F(Spelling, EqualDistanceMoreCommonFirst) {
    add("/a/plan.txt");
    add("/b/plan.txt");
    add("/c/plan.txt");
    add("/a/flan.txt");
    add("/a/clan.txt");
    add("/a/play.txt");
    add("/b/play.txt");
    std::vector<SpellingCandidate> candidates = index.similarTerms("plam", 1, kNow);
    // "plan" and "play" are both one replacement away from "plam", so the counts decide, 3 before
    // 2. "flan" and "clan" are two away and also begin with another letter.
    EXPECT_EQ(termsOf(candidates), (std::vector<std::string>{"plan", "play"}));
    EXPECT_EQ(candidates[0].docs, 3);
    EXPECT_EQ(candidates[1].docs, 2);
}

TEST_F(Spelling, CandidatesFromTheFullTextVocabularyWithoutANameIndex) {
    // Without a name index the words have to come from the full-text index, and prewarming at the
    // end has nothing to cache.
    index.setNames(nullptr);
    add("/docs/receipt 1.pdf");
    add("/docs/receipt 2.pdf");
    add("/docs/notes.txt", "receive"); // content is not the name column
    add("/docs/recipe.txt");
    EXPECT_EQ(termsOf(index.similarTerms("reciept", 1, kNow)), std::vector<std::string>{"receipt"});
    EXPECT_EQ(index.similarTerms("reciept", 1, kNow).front().docs, 2);
    // "receive" is one swap away but stands only in the content, so it is not offered.
    EXPECT_TRUE(index.similarTerms("recieve", 1, kNow).empty());
    EXPECT_EQ(termsOf(index.similarTerms("recipee", 1, kNow)), std::vector<std::string>{"recipe"});
    index.prewarmSpelling(kNow);
    EXPECT_TRUE(index.cachedVocabularyOrder().empty());
}

// The tests share the name index with the file index and write to it directly, which lets the
// names change behind the cached vocabularies.
class SpellingCache : public ::testing::Test {
protected:
    FileIndex index;
    std::shared_ptr<NameIndex> names = std::make_shared<NameIndex>();
    void SetUp() override { index.setNames(names); }
    // The range is half open: fill(1, 101, ...) stores 100 names.
    void fill(std::int64_t from, std::int64_t to, const std::string& prefix) {
        for (std::int64_t id = from; id < to; ++id) names->set(id, prefix + std::to_string(id), FileKind::text, kNow);
    }
    // Asking is not free of effects: the first call for a first byte builds and caches its
    // vocabulary. The tests below use a failed lookup of "zebar" to cache the words in z before
    // "zebra" is stored.
    bool knows(const std::string& misspelled, const std::string& word, Date now) {
        auto terms = termsOf(index.similarTerms(misspelled, 1, now));
        return std::find(terms.begin(), terms.end(), word) != terms.end();
    }
};

TEST_F(SpellingCache, FourFirstBytesLeastRecentlyUsedGoesFirst) {
    names->set(1, "apple banana cherry damson elder", FileKind::text, kNow);
    index.prewarmSpelling(kNow);
    // The order runs from least to most recently used. Prewarming caches "s" and "p" although no
    // name here has a word beginning with them.
    EXPECT_EQ(index.cachedVocabularyOrder(), (std::vector<std::uint8_t>{'s', 'c', 'p', 'a'}));
    // b pushes out s, c is already cached and moves to the end, d pushes out p and e pushes out a,
    // which leaves b, c, d, e.
    for (const char* word : {"bnana", "cherri", "dmson", "eldre"}) index.similarTerms(word, 1, kNow);
    EXPECT_EQ(index.cachedVocabularyOrder(), (std::vector<std::uint8_t>{'b', 'c', 'd', 'e'}));
    index.similarTerms("bananna", 1, kNow); // b used again
    EXPECT_EQ(index.cachedVocabularyOrder(), (std::vector<std::uint8_t>{'c', 'd', 'e', 'b'}));
}

TEST_F(SpellingCache, AnEntryIsTrustedFor600Seconds) {
    fill(1, 101, "report ");
    EXPECT_FALSE(knows("zebar", "zebra", kNow));
    names->set(500, "zebra", FileKind::text, kNow); // 101 names: within a twentieth
    // This use at 599 seconds must not restart the clock, or the entry would still be valid at
    // 600.
    EXPECT_FALSE(knows("zebar", "zebra", kNow.adding(599)));
    EXPECT_TRUE(knows("zebar", "zebra", kNow.adding(600)));
}

TEST_F(SpellingCache, AnEntryIsRebuiltWhenTheNamesDriftByMoreThanATwentieth) {
    fill(1, 1001, "file ");
    EXPECT_FALSE(knows("zebar", "zebra", kNow));
    fill(2000, 2049, "other ");
    names->set(5000, "zebra", FileKind::text, kNow); // 1,050 names
    // The entry was built with 1000 names, and a drift of exactly 50 is still allowed. At 1060 the
    // drift is 60 and the entry is rebuilt; only two seconds have passed, so age plays no part.
    EXPECT_FALSE(knows("zebar", "zebra", kNow.adding(1)));
    fill(3000, 3010, "more "); // 1,060 names
    EXPECT_TRUE(knows("zebar", "zebra", kNow.adding(2)));
}

TEST_F(SpellingCache, SmallCountsMustNotChangeAtAll) {
    names->set(1, "apple", FileKind::text, kNow);
    EXPECT_FALSE(knows("zebar", "zebra", kNow));
    // A twentieth of one name is less than one, so a single added name is already too much drift.
    names->set(2, "zebra", FileKind::text, kNow); // one name became two
    EXPECT_TRUE(knows("zebar", "zebra", kNow.adding(1)));
}

} // namespace
} // namespace tarvello
