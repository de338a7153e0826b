/*
 * Checks the search by lists of words, in which each word of a list has to begin a word of the
 * name, in any order. One call takes several lists and returns one result per list, in the same
 * order. A name's score adds up its words, then kind, recency and usage boost, less the length
 * penalty. The last test turns to the vocabulary and compares the query for one first byte with
 * the full one.
 */
#include "Index/NameIndex.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);

// All five entries carry the time of the search, so recency adds 1.5 to each and does not affect
// their order.
class NameIndexWordLists : public ::testing::Test {
  protected:
    NameIndex names;
    void SetUp() override {
        names.set(1, "Annual Report 2023.pdf", FileKind::pdf, kNow);
        names.set(2, "annual-budget.xlsx", FileKind::spreadsheet, kNow);
        names.set(3, "ReportAnnual.txt", FileKind::text, kNow);
        names.set(4, "biannual report.txt", FileKind::text, kNow);
        names.set(5, "Annual Report Editor", FileKind::app, kNow);
    }
    std::vector<std::int64_t> ids(const std::vector<std::string>& words) {
        std::vector<std::int64_t> out;
        // The results need a name of their own: a loop straight over front() of the returned
        // temporary could read a vector already destroyed. front() exists even for an empty word
        // list, since each list gets a result.
        const auto results = names.searchWordLists({words}, 10, kNow);
        for (const auto& m : results.front())
            out.push_back(m.id);
        return out;
    }
};

TEST_F(NameIndexWordLists, EveryWordAtAWordStart) {
    // Both words give 15 + 9 in each of the three names. Id 5 leads with the application's 1, then
    // the 16 bytes of id 3 beat the 22 of id 1.
    EXPECT_EQ(ids({"annual", "rep"}),
              (std::vector<std::int64_t>{5, 3, 1})); // camel case counts; "biannual" not
    EXPECT_EQ(ids({"budget", "ANNUAL"}), (std::vector<std::int64_t>{2}));
    // Five bytes inside a word are not enough here, unlike in search, which accepts three.
    EXPECT_TRUE(ids({"nnual"}).empty());
    EXPECT_TRUE(ids({"!!!"}).empty());
    EXPECT_TRUE(ids({}).empty());
    // 15 + 9, the recency of now and, for two words, an application's boost of 1.
    const auto matches = names.searchWordLists({{"annual", "report"}}, 1, kNow).front();
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].id, 5);
    EXPECT_NEAR(matches[0].score, 15 + 9 + 1 + 1.5 - 0.001 * 20, 1e-6);
    // Past the 64th byte no word start is known.
    names.set(6, std::string(70, 'x') + " zebra", FileKind::text, kNow);
    EXPECT_TRUE(ids({"zebra"}).empty());
}

TEST_F(NameIndexWordLists, SeveralListsInOnePassGiveWhatEachGivesAlone) {
    const std::vector<std::vector<std::string>> lists = {{"annual", "report", "2023"},
                                                         {"report", "2023"},
                                                         {"annual", "2023"},
                                                         {"annual", "report"},
                                                         {"budget"}};
    const auto together = names.searchWordLists(lists, 3, kNow);
    ASSERT_EQ(together.size(), lists.size());
    for (std::size_t l = 0; l < lists.size(); ++l) {
        EXPECT_EQ(together[l], names.searchWordLists({lists[l]}, 3, kNow).front()) << l;
    }
    // Only id 1 contains "2023" as well.
    EXPECT_EQ(together[0].size(), 1u);
    EXPECT_EQ(together[3].size(), 3u); // the limit
    // One word: an application gets 6.
    names.set(7, "Budget", FileKind::app, kNow);
    // A word equal to the whole name gets 15 here, not the 40 that search gives, so the sum is
    // 22.494.
    EXPECT_NEAR(names.searchWordLists({{"budget"}}, 1, kNow).front()[0].score, 15 + 6 + 1.5 - 0.006, 1e-6);
}

TEST_F(NameIndexWordLists, UsageBoostAndSplitIntoParts) {
    NameIndex split(NameIndex::Split{2, 4});
    for (std::int64_t id = 1; id <= 40; ++id) {
        split.set(id, "report " + std::to_string(id), FileKind::text,
                  kNow.adding(-86400.0 * static_cast<double>(id)));
    }
    const auto newest = split.searchWordLists({{"rep"}}, 3, kNow).front();
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].id, 1);
    // Id 30 is 30 days old and far from the first three without help. Its boost must count before
    // the limit is applied, or it would already have been cut off.
    const auto boosted = split.searchWordLists({{"rep"}}, 3, kNow, {{30, 10.0}}).front();
    EXPECT_EQ(boosted[0].id, 30);
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

TEST(NameIndexVocabulary, OneFirstByteIsTheWholeVocabularyFiltered) {
    NameIndex names;
    const char* list[] = {"budget-2024 Budgets.xlsx",
                          "a bb ccc dddd",
                          "éclair béchamel",
                          "東京 tokyo",
                          "xbudget budget",
                          "re:budget",
                          "b",
                          "bud",
                          "BUDGET_final",
                          "subbudget"};
    std::int64_t id = 0;
    for (const char* name : list)
        names.set(++id, name, FileKind::text, Date(0));
    const auto all = names.vocabulary();
    // An int is needed to reach 256 and stop; an 8-bit counter would wrap to 0 and loop forever.
    for (int byte = 0; byte < 256; ++byte) {
        std::unordered_map<std::string, int> expected;
        for (const auto& [word, count] : all) {
            // char may be signed, and the first byte of "東京" is above 127, so without the cast it
            // could compare as negative and match no byte.
            if (static_cast<std::uint8_t>(word[0]) == byte) expected[word] = count;
        }
        EXPECT_EQ(names.vocabulary(static_cast<std::uint8_t>(byte)), expected) << byte;
    }
    // The four are "budget-2024", "xbudget budget", "re:budget" and "BUDGET_final". "Budgets" is a
    // different word, and "subbudget" only contains it.
    EXPECT_EQ(names.vocabulary('b').at("budget"), 4);
}

} // namespace
} // namespace tarvello
