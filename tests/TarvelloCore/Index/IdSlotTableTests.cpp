/*
 * Checks IdSlotTable, which maps an id to its row number, by running the same inserts and erases
 * on a std::unordered_map and comparing the two. The table is handed the id column with each
 * insert, find and erase, so the tests keep that column beside it and append an id before
 * inserting its row. A find that misses gives -1.
 */
#include "Index/IdSlotTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarvello {
namespace {

// Replays inserts and erases against a plain map, with the id column the table reads.
void replay(const std::vector<std::int64_t>& keys, std::size_t eraseEvery) {
    IdSlotTable table;
    std::vector<std::int64_t> ids;
    std::unordered_map<std::int64_t, std::int32_t> reference;
    for (std::int64_t key : keys) {
        if (reference.count(key)) continue;
        const auto row = static_cast<std::int32_t>(ids.size());
        ids.push_back(key);
        table.insert(key, row, ids);
        reference[key] = row;
    }
    std::size_t n = 0;
    for (std::int64_t key : keys) {
        // Each key is counted, so eraseEvery 2 takes out the 2nd, the 4th and so on. The erased id
        // stays in the column, which keeps the other row numbers valid.
        if (++n % eraseEvery != 0 || !reference.count(key)) continue;
        EXPECT_TRUE(table.erase(key, ids));
        EXPECT_FALSE(table.erase(key, ids));
        reference.erase(key);
    }
    ASSERT_EQ(table.size(), reference.size());
    for (std::int64_t key : keys) {
        auto it = reference.find(key);
        EXPECT_EQ(table.find(key, ids), it == reference.end() ? -1 : it->second) << key;
    }
    EXPECT_EQ(table.find(-987654321, ids), -1);
}

TEST(IdSlotTable, AgreesWithAMapForMixedKeyShapes) {
    std::vector<std::int64_t> sequential, strided, scattered, negative;
    std::uint64_t state = 99;
    for (std::int64_t i = 0; i < 5000; ++i) {
        sequential.push_back(i + 1);
        strided.push_back(i << 17);
        // Unsigned arithmetic wraps, so the sequence is well defined and the same on each run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        scattered.push_back(static_cast<std::int64_t>(state));
        negative.push_back(-i * 7);
    }
    for (std::size_t every : {2u, 3u, 7u}) {
        replay(sequential, every);
        replay(strided, every);
        replay(scattered, every);
        replay(negative, every);
    }
}

TEST(IdSlotTable, ClearAndReserve) {
    IdSlotTable table;
    std::vector<std::int64_t> ids = {10, 20};
    table.reserve(1000, ids);
    table.insert(10, 0, ids);
    table.insert(20, 1, ids);
    EXPECT_EQ(table.find(20, ids), 1);
    // The column still holds 10 and 20 after this, so the misses below come from the table itself.
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(10, ids), -1);
    EXPECT_FALSE(table.erase(10, ids));
}

} // namespace
} // namespace tarvello
