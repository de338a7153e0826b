/*
 * Checks the nearest-row search over 8-bit vectors against a slow full sort and against small
 * matrices whose scores can be worked out by hand. A row's score is its integer dot product with
 * the query times the row's scale, and equal scores are ordered by ascending identifier. Several
 * cases place rows around the block size, because rows are scored block by block and the partial
 * results must combine into the same answer as one sort.
 */
#include "Passages/DenseIndex.h"

#include "Passages/VectorQuantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace tarvello {
namespace {

using Neighbour = DenseIndex::Neighbour;

// Random rows quantized like stored vectors, with identifiers that ascend with gaps.
DenseIndex randomIndex(std::int64_t rows, std::int64_t dimension, std::mt19937& random) {
    std::normal_distribution<float> normal(0, 1);
    std::vector<std::int64_t> ids;
    std::vector<float> scales;
    std::vector<std::int8_t> matrix;
    std::int64_t id = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        std::vector<float> vector(static_cast<std::size_t>(dimension));
        for (float& x : vector)
            x = normal(random);
        const auto q = VectorQuantizer::quantize(vector);
        // Steps of 1 to 3 keep the identifiers ascending but soon different from the row numbers,
        // so returning a row position in place of an identifier would be noticed.
        id += 1 + static_cast<std::int64_t>(random() % 3);
        ids.push_back(id);
        scales.push_back(q.scale);
        // Rows lie end to end, so row r starts at r * dimension; the reference below reads them
        // the same way.
        matrix.insert(matrix.end(), q.bytes.begin(), q.bytes.end());
    }
    return DenseIndex(std::move(ids), std::move(scales), std::move(matrix), dimension);
}

// Every row scored in double precision, fully sorted: what nearest must agree with.
std::vector<Neighbour> reference(const DenseIndex& index, const std::vector<float>& query, std::int64_t k) {
    std::vector<std::pair<double, std::int64_t>> all;
    const auto d = static_cast<std::size_t>(index.dimension());
    for (std::size_t r = 0; r < index.ids().size(); ++r) {
        double sum = 0;
        for (std::size_t i = 0; i < d; ++i)
            sum += static_cast<double>(index.matrix()[r * d + i]) * query[i];
        // The scale is applied once, after the sum, which turns the dot product of the 8-bit
        // values back into the units of the original vector.
        all.emplace_back(sum * index.scales()[r], index.ids()[r]);
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        // Breaking ties by identifier leaves one valid order, so the result doesn't depend on how
        // std::sort treats equal elements.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<Neighbour> out;
    for (std::size_t i = 0; i < all.size() && static_cast<std::int64_t>(i) < k; ++i)
        out.push_back({all[i].second, static_cast<float>(all[i].first)});
    return out;
}

void expectSameNeighbours(const std::vector<Neighbour>& ours, const std::vector<Neighbour>& expected) {
    // A size mismatch ends the function here, before the loop could index past the shorter list.
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].chunkID, expected[i].chunkID) << "position " << i;
        // Identifiers must agree exactly, but scores only within a tolerance, since the reference
        // sums in double precision and the results hold floats.
        EXPECT_NEAR(ours[i].score, expected[i].score, 1e-3f) << "position " << i;
    }
}

TEST(DenseIndex, TopKMatchesAFullSortOnRandomData) {
    // The fixed seed gives the same rows and queries on every run.
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0, 1);
    // Sizes around the block boundary: inside one block, exactly one, one row over, several.
    for (std::int64_t rows : {1, 37, 4096, 4097, 9000}) {
        SCOPED_TRACE(rows);
        const DenseIndex index = randomIndex(rows, 24, random);
        std::vector<float> query(24);
        for (float& x : query)
            x = normal(random);
        // The last k exceeds the number of rows and must give every row in order, without padding.
        for (std::int64_t k : std::initializer_list<std::int64_t>{1, 5, 50, rows + 3})
            expectSameNeighbours(index.nearest(query, k), reference(index, query, k));
    }
}

TEST(DenseIndex, TheRowAfterAFullBlockIsScoredInASecondBlock) {
    // 4096 rows that point away from the query and one more, alone in the second block,
    // that points along it.
    const std::int64_t rows = DenseIndex::blockRows + 1, d = 3;
    std::vector<std::int64_t> ids;
    std::vector<float> scales(rows, 0.5f);
    std::vector<std::int8_t> matrix;
    for (std::int64_t r = 0; r < rows; ++r) {
        ids.push_back(r + 1);
        // Only the last row is positive: it scores 100 * 0.5 = 50 and the others -50. The third
        // component varies but meets a zero in the query. If the second block were left out, the
        // best score would be -50.
        const std::int8_t sign = r + 1 == rows ? 1 : -1;
        matrix.insert(matrix.end(),
                      {static_cast<std::int8_t>(sign * 100), 0, static_cast<std::int8_t>(r % 5)});
    }
    const DenseIndex index(ids, scales, matrix, d);
    const std::vector<float> query{1, 0, 0};
    const auto best = index.nearest(query, 1);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0], (Neighbour{rows, 50.0f}));
}

TEST(DenseIndex, EqualScoresKeepTheSmallerIdentifierAlsoWhenOnlyOneFits) {
    // Rows 3 and 8 score the same; row 5 scores less and row 9 more.
    const DenseIndex index({3, 5, 8, 9}, {1, 1, 1, 1}, {10, 0, 4, 0, 10, 0, 20, 0}, 2);
    const std::vector<float> query{1, 0};
    // Identifiers 3 and 8 tie at 10 for the last place, and 3 takes it. With k = 3 both fit, still
    // in ascending order.
    EXPECT_EQ(index.nearest(query, 2), (std::vector<Neighbour>{{9, 20}, {3, 10}}));
    EXPECT_EQ(index.nearest(query, 3), (std::vector<Neighbour>{{9, 20}, {3, 10}, {8, 10}}));
    EXPECT_EQ(index.nearest(query, 10).size(), 4u);
}

TEST(DenseIndex, EqualScoresInDifferentBlocksStillGoToTheSmallerIdentifiers) {
    // Every row the same: the answer is the k smallest identifiers, whichever blocks
    // (and processors) scored them; the last block adds a better row.
    const std::int64_t rows = 2 * DenseIndex::blockRows + 10;
    std::vector<std::int64_t> ids;
    std::vector<std::int8_t> matrix;
    for (std::int64_t r = 0; r < rows; ++r) {
        ids.push_back(10 + r);
        // With the query (1, 0) only the first component counts, so each row scores 7 except the
        // last, which scores 9. Identifiers start at 10, so the last one is 10 + rows - 1.
        matrix.insert(matrix.end(), {static_cast<std::int8_t>(r + 1 == rows ? 9 : 7), 1});
    }
    const DenseIndex index(ids, std::vector<float>(rows, 1.0f), matrix, 2);
    const std::vector<float> query{1, 0};
    // Each full block holds more than enough rows scoring 7 to fill the list, so combining the
    // blocks has to compare identifiers as well as scores.
    EXPECT_EQ(index.nearest(query, 4),
              (std::vector<Neighbour>{{10 + rows - 1, 9}, {10, 7}, {11, 7}, {12, 7}}));
}

TEST(DenseIndex, NothingForNoRowsNoKOrAQueryOfAnotherLength) {
    const DenseIndex empty({}, {}, {}, 2);
    const DenseIndex index({1}, {0.0f}, {0, 0}, 2); // a placeholder row
    const std::vector<float> query{1, 1};
    EXPECT_TRUE(empty.nearest(query, 5).empty());
    EXPECT_TRUE(index.nearest(query, 0).empty());
    EXPECT_TRUE(index.nearest(query, -1).empty());
    // The index has two dimensions; a longer or an empty query gives an empty result and not an
    // exception.
    EXPECT_TRUE(index.nearest(std::vector<float>{1, 1, 1}, 5).empty());
    EXPECT_TRUE(index.nearest(std::vector<float>{}, 5).empty());
    // A row with scale 0 is still a row: it is returned with score 0, not filtered out.
    EXPECT_EQ(index.nearest(query, 5), (std::vector<Neighbour>{{1, 0.0f}}));
}

TEST(DenseIndex, RefusesPartsThatDisagree) {
    // Two identifiers come with one scale here. In the next line the scales fit, but two rows of
    // two values need four bytes and only three are given.
    EXPECT_THROW(DenseIndex({1, 2}, {1}, {0, 0, 0, 0}, 2), std::invalid_argument);
    EXPECT_THROW(DenseIndex({1, 2}, {1, 1}, {0, 0, 0}, 2), std::invalid_argument);
    EXPECT_NO_THROW(DenseIndex({1, 2}, {1, 1}, {0, 0, 0, 0}, 2));
}

} // namespace
} // namespace tarvello
