#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvello {
namespace {

using Words = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

const NoWordNeighbours noModel;

// Passages whose words are counted so that, with the bound lowered to 5, "budget",
// "report" and the phrase "project budget" are common and the other words rare.
// Passage identifiers are given in the order of the list, from 1.
class BoundedMatchesStore : public ::testing::Test {
  protected:
    static constexpr std::int64_t bound = 5;

    void SetUp() override {
        std::vector<std::string> passages;
        for (int i = 0; i < 24; ++i) // budget alone, of varied lengths
            passages.push_back("the budget note " + std::string(static_cast<std::size_t>(i % 5) * 6, 'x') +
                               " ends here");
        for (int i = 0; i < 8; ++i) // report, four of them with budget
            passages.push_back(i % 2 ? "a report on the budget" : "the yearly report");
        for (int i = 0; i < 12; ++i) // the phrase, which also holds budget
            passages.push_back(i == 3 ? "project budget for the falcon launch" : "project budget draft");
        passages.push_back("falcon falcon budget");                        // 45
        passages.push_back("falcon sighted near the harbour in a report"); // 46
        passages.push_back("falcon");                                      // 47
        for (int i = 0; i < 7; ++i)                                        // one over the bound
            passages.push_back("harbour walk " + std::to_string(i));
        passages.push_back("lisbon lisbon tapas");                   // 55
        passages.push_back("lisbon trip with a long tail of words"); // 56
        passages.push_back("lisbon tapas bar with orchard views");   // 57
        passages.push_back("lisbon");                                // 58
        passages.push_back("tapas menu");                            // 59
        passages.push_back("orchard");                               // 60
        std::vector<PassageChunk> chunks;
        for (std::size_t i = 0; i < passages.size(); ++i) {
            PassageChunk chunk;
            chunk.seq = static_cast<std::int64_t>(i);
            chunk.text = passages[i];
            chunk.snippet = passages[i];
            chunks.push_back(std::move(chunk));
        }
        ASSERT_TRUE(store.upsert("/docs/notes.txt", Date(1), 1, chunks, false));
    }

    // The whole expression ranked by bm25, as the store's plain statement ranks it.
    Ids plain(const Words& words, const Words& phrases, std::int64_t limit) {
        const auto expression = PassageSearch::matchExpression(words, phrases);
        return expression ? store.matchChunkIDs(*expression, limit) : Ids{};
    }

    Ids newest(const std::string& expression) { return store.newestMatches(expression, 1000); }

    PassageStore store{std::nullopt};
};

TEST_F(BoundedMatchesStore, TheFixtureHasTheCountsItSays) {
    EXPECT_EQ(store.countMatches("\"budget\"", 1000), 24 + 4 + 12 + 1);
    EXPECT_EQ(store.countMatches("\"report\"", 1000), 9);
    EXPECT_EQ(store.countMatches("\"project budget\"", 1000), 12);
    EXPECT_EQ(store.countMatches("\"harbour\"", 1000), 8);
    EXPECT_EQ(store.countMatches("\"falcon\"", 1000), 4);
    EXPECT_EQ(store.countMatches("\"budget\"", 10), 10); // the count stops at its cap
    EXPECT_EQ(store.countMatches("\"budget", 10), 0);    // an expression FTS5 rejects
}

TEST_F(BoundedMatchesStore, WithoutACommonClauseTheListIsThePlainStatements) {
    struct Case {
        const char* name;
        Words words;
        Words phrases;
    };
    const std::vector<Case> cases = {
        {"one rare word", {"lisbon"}, {}},
        {"rare words", {"lisbon", "tapas"}, {}},
        {"three rare words", {"orchard", "lisbon", "tapas"}, {}},
        {"a rare phrase and a word", {"orchard"}, {"lisbon tapas"}},
        {"a rare phrase with a common word", {"budget"}, {"falcon launch"}},
        {"a word over the bound with a rare companion", {"harbour", "orchard"}, {}},
        {"a word found nowhere", {"zebra"}, {}},
    };
    for (const Case& c : cases) {
        for (std::int64_t limit : {2, 100}) {
            EXPECT_EQ(PassageSearch::boundedMatches(store, c.words, c.phrases, limit, bound),
                      plain(c.words, c.phrases, limit))
                << c.name << ", limit " << limit;
        }
        QuestionTerms terms{c.words, c.phrases};
        EXPECT_EQ(PassageSearch::lexicalLists(store, terms, false, noModel, bound).primary,
                  plain(c.words, c.phrases, PassageSearch::listLimit))
            << c.name;
    }
    // The bound the program uses leaves every question of this small store exact.
    EXPECT_EQ(PassageSearch::boundedMatches(store, {"budget", "report"}, {}, 100,
                                            PassageSearch::commonClausePassages),
              plain({"budget", "report"}, {}, 100));
}

// What every bounded list must be: only passages that match the whole expression,
// none twice, at most `limit`.
void expectSoundList(const Ids& ids, const Ids& allMatches, std::size_t limit) {
    EXPECT_LE(ids.size(), limit);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size()) << "a passage listed twice";
    for (std::int64_t id : ids)
        EXPECT_NE(std::find(allMatches.begin(), allMatches.end(), id), allMatches.end())
            << id << " does not match the expression";
}

TEST_F(BoundedMatchesStore, ACommonWordComesAfterTheRareWordsRankedByBm25) {
    const Ids ids = PassageSearch::boundedMatches(store, {"budget", "falcon"}, {}, 12, bound);
    expectSoundList(ids, plain({"budget", "falcon"}, {}, 1000), 12);
    // The falcon passages first, best first by the rare word, then the passages of the
    // common word newest first (those holding both are all among the first already).
    Ids expected = store.matchChunkIDs("\"falcon\"", 12);
    ASSERT_EQ(expected.size(), 4u);
    for (std::int64_t id : newest("\"budget\""))
        if (expected.size() < 12 && std::find(expected.begin(), expected.end(), id) == expected.end())
            expected.push_back(id);
    EXPECT_EQ(ids, expected);
    // The plain statement would rank every budget passage; its list is not this one.
    EXPECT_NE(ids, plain({"budget", "falcon"}, {}, 12));
}

TEST_F(BoundedMatchesStore, CommonWordsAloneListPassagesHoldingEveryWordFirst) {
    const Ids ids = PassageSearch::boundedMatches(store, {"report", "budget"}, {}, 10, bound);
    expectSoundList(ids, plain({"report", "budget"}, {}, 1000), 10);
    // The four passages holding both, newest first, then the newest of either.
    Ids expected = {32, 30, 28, 26};
    EXPECT_EQ(Ids(ids.begin(), ids.begin() + 4), expected);
    for (std::int64_t id : newest("\"report\" OR \"budget\""))
        if (expected.size() < 10 && std::find(expected.begin(), expected.end(), id) == expected.end())
            expected.push_back(id);
    EXPECT_EQ(ids, expected);
}

TEST_F(BoundedMatchesStore, ACommonPhraseStaysRequiredAroundTheRareWord) {
    const Ids ids = PassageSearch::boundedMatches(store, {"falcon"}, {"project budget"}, 5, bound);
    const Ids all = plain({"falcon"}, {"project budget"}, 1000);
    expectSoundList(ids, all, 5);
    ASSERT_EQ(all.size(), 12u);
    // The one passage holding the phrase and the word, then the phrase's newest.
    EXPECT_EQ(ids, (Ids{36, 44, 43, 42, 41}));
}

TEST_F(BoundedMatchesStore, ManyRarePassagesFillTheWholeList) {
    // Two rare words with more matches together than the list holds: no common passage
    // is read into it.
    const Ids ids = PassageSearch::boundedMatches(store, {"budget", "lisbon", "tapas"}, {}, 3, bound);
    EXPECT_EQ(ids, store.matchChunkIDs("\"lisbon\" OR \"tapas\"", 3));
}

TEST_F(BoundedMatchesStore, NothingToSearchGivesNothing) {
    EXPECT_TRUE(PassageSearch::boundedMatches(store, {}, {}, 10, bound).empty());
    EXPECT_TRUE(PassageSearch::boundedMatches(store, {"budget"}, {}, 0, bound).empty());
    EXPECT_TRUE(PassageSearch::boundedMatches(store, {"?!"}, {}, 10, bound).empty());
}

} // namespace
} // namespace tarvello
