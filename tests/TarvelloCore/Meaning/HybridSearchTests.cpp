/*
 * Checks how HybridSearch::fuse merges lexical hits and meaning neighbours into one list. At rank
 * r, counted from 0, a lexical hit weighs 1/(60+r) and a neighbour 0.6/(60+r), and a path found
 * both ways gets the sum. Neighbours under the minimum similarity are dropped, and a path known
 * only by meaning must be turned into a record by the lookup. LookupLog supplies that lookup and
 * notes which paths were asked for, so the tests can check the calls as well as the order.
 */
#include "Meaning/HybridSearch.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvello {
namespace {

Hit hit(const std::string& path, double score = 5, bool matchedName = true) {
    return Hit{FileRecord::make(path, 1, Date(0)), score, matchedName};
}

std::vector<std::string> paths(const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const Hit& h : hits)
        out.push_back(h.record.path);
    return out;
}

// The engine's values.
constexpr double weight = 0.6;
constexpr float minimum = 0.38f;

// The lookup holds a pointer to this log, so the log must outlive the call to fuse. A path missing
// from known gives nullopt, like a file that is no longer indexed.
struct LookupLog {
    std::vector<std::string> asked;
    std::set<std::string> known;
    HybridSearch::Lookup lookup() {
        return [this](const std::string& path) -> std::optional<FileRecord> {
            asked.push_back(path);
            if (!known.count(path)) return std::nullopt;
            return FileRecord::make(path, 2, Date(0));
        };
    }
};

TEST(HybridSearchTest, WithoutNeighboursTheLexicalHitsComeBackInOrderCutToTheLimit) {
    LookupLog log;
    const auto out = HybridSearch::fuse({hit("/a"), hit("/b"), hit("/c")}, {}, log.lookup(), 2, weight, minimum);
    EXPECT_EQ(paths(out), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(log.asked.empty());
    // A limit of 0 gives an empty list even when both inputs have something to offer.
    EXPECT_TRUE(HybridSearch::fuse({hit("/a")}, {{"/b", 0.9f}}, log.lookup(), 0, weight, minimum).empty());
}

TEST(HybridSearchTest, AFileFoundBothWaysKeepsItsLexicalHitAndAddsBothShares) {
    LookupLog log;
    // /b: 1/61 + 0.6/60 beats /a: 1/60.
    const auto out = HybridSearch::fuse({hit("/a", 9), hit("/b", 3, true)}, {{"/b", 0.9f}}, log.lookup(), 10, weight,
                                        minimum);
    ASSERT_EQ(paths(out), (std::vector<std::string>{"/b", "/a"}));
    // The hit keeps its own score of 3; the fused weight decides only the order.
    EXPECT_EQ(out[0].score, 3);
    EXPECT_TRUE(out[0].matchedName);
    EXPECT_TRUE(log.asked.empty()) << "a path the lexical list holds is never looked up";
}

TEST(HybridSearchTest, SkippedNeighboursUseUpTheirRankAndAreNeverLookedUp) {
    LookupLog log;
    log.known = {"/m1", "/m3"};
    // The third neighbour weighs 0.6/62 ≈ 0.00968, below the lexical hit at rank 42
    // (1/102 ≈ 0.00980); had the skipped neighbour not used up its place it would weigh
    // 0.6/61 ≈ 0.00984 and come first. The first neighbour, 0.6/60, ties rank 40 (1/100).
    std::vector<Hit> lexical;
    for (int i = 0; i < 43; ++i)
        lexical.push_back(hit("/l" + std::to_string(i)));
    const auto out = HybridSearch::fuse(lexical, {{"/m1", 0.5f}, {"/low", 0.2f}, {"/m3", 0.38f}}, log.lookup(), 100,
                                        weight, minimum);
    EXPECT_EQ(log.asked, (std::vector<std::string>{"/m1", "/m3"}));
    const auto order = paths(out);
    ASSERT_EQ(order.size(), 45u) << "the neighbour below the minimum is left out";
    // At rank 40 the lexical hit weighs 1/100, the same as /m1 with 0.6/60, and the tie goes to
    // the lexical hit. 43 hits plus two accepted neighbours make the 45 entries.
    EXPECT_EQ(order[40], "/l40");
    EXPECT_EQ(order[41], "/m1");
    EXPECT_EQ(order[42], "/l41");
    EXPECT_EQ(order[43], "/l42");
    EXPECT_EQ(order[44], "/m3");
}

TEST(HybridSearchTest, MeaningOnlyHitsCarryTheirSimilarityAndUnknownPathsDrop) {
    LookupLog log;
    log.known = {"/known"};
    const auto out =
        HybridSearch::fuse({}, {{"/gone", 0.9f}, {"/known", 0.5f}}, log.lookup(), 10, weight, minimum);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].record.path, "/known");
    EXPECT_DOUBLE_EQ(out[0].score, 0.5);
    EXPECT_FALSE(out[0].matchedName);
}

TEST(HybridSearchTest, WithTheEngineValuesEveryFileHitOutranksEveryMeaningOnlyHit) {
    LookupLog log;
    std::vector<Hit> lexical;
    std::vector<HybridSearch::Neighbour> semantic;
    // The last of 14 hits, at rank 13, still weighs 1/73 ≈ 0.0137, more than the best neighbour's
    // 0.6/60 = 0.01. The limit of 30 then cuts the 34 candidates within the neighbours.
    for (int i = 0; i < 14; ++i) // fewer than a result limit of 15
        lexical.push_back(hit("/l" + std::to_string(i)));
    for (int i = 0; i < 20; ++i) {
        semantic.emplace_back("/m" + std::to_string(i), 0.99f);
        log.known.insert("/m" + std::to_string(i));
    }
    const auto out = HybridSearch::fuse(lexical, semantic, log.lookup(), 30, weight, minimum);
    ASSERT_EQ(out.size(), 30u);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)].record.path, "/l" + std::to_string(i));
}

} // namespace
} // namespace tarvello
