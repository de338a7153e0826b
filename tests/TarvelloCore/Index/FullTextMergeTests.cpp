#include "Index/FileIndex.h"

#include "Query/QueryParser.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);

// The rows of the full-text index's own pages: its segments, and the entries and
// removal marks they hold.
std::int64_t fullTextPages(FileIndex& index) {
    FileIndex::Statement statement = index.prepared("SELECT count(*) FROM fts_data");
    std::int64_t count = -1;
    while (statement.step())
        count = statement.integer(0);
    return count;
}

class FullTextMerge : public ::testing::Test {
  protected:
    FileIndex index;

    void SetUp() override {
        index.beginBatch();
        for (int i = 0; i < 3000; ++i) {
            index.upsert(FileRecord::make("/gone/report " + std::to_string(i) + ".txt", 1, kNow),
                         "minutes of meeting " + std::to_string(i) + " about the quarterly figures");
        }
        for (int i = 0; i < 3; ++i)
            index.upsert(FileRecord::make("/kept/report " + std::to_string(i) + ".txt", 1, kNow),
                         "kept minutes");
        index.commitBatch();
    }
};

TEST_F(FullTextMerge, RemovedRowsLeaveTheIndexOnceMerged) {
    EXPECT_EQ(index.removedSinceMerge(), 0);
    index.removeTree("/gone");
    index.remove("/kept/report 2.txt");
    EXPECT_EQ(index.removedSinceMerge(), 3001);
    // Until a merge, the removed rows' entries and the marks of their removal stay.
    const std::int64_t before = fullTextPages(index);

    EXPECT_TRUE(index.mergeFullText());
    EXPECT_EQ(index.removedSinceMerge(), 0);
    const std::int64_t after = fullTextPages(index);
    EXPECT_LT(after * 10, before) << before << " pages before, " << after << " after";

    // What is left is found as before.
    const std::vector<Hit> hits =
        index.search(QueryParser::parse("minutes", kNow, Calendar::utc()), 10, kNow);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].record.path.rfind("/kept/", 0), 0u);
    EXPECT_TRUE(index.mergeFullText()) << "nothing left to merge ends at once";
}

TEST_F(FullTextMerge, AStopBetweenStepsLeavesTheCountForTheNextMerge) {
    index.removeTree("/gone");
    EXPECT_FALSE(index.mergeFullText([] { return true; }));
    EXPECT_EQ(index.removedSinceMerge(), 3000);
    // A merge never runs inside an open write batch.
    index.beginBatch();
    EXPECT_FALSE(index.mergeFullText());
    index.commitBatch();
    EXPECT_EQ(index.removedSinceMerge(), 3000);
}

TEST_F(FullTextMerge, RemovedRowsOutweighKeptOnlyOnceAsManyAsLeftWent) {
    struct Case {
        int removed;
        std::int64_t atLeast;
        bool outweigh;
    };
    // 3,003 rows: half of them is 1,502 removed against 1,501 left.
    for (const Case& c : {Case{1501, 1, false}, Case{1502, 1, true}, Case{1502, 1503, false},
                          Case{3000, 3000, true}}) {
        FileIndex fresh;
        fresh.beginBatch();
        for (int i = 0; i < 3003; ++i)
            fresh.upsert(FileRecord::make("/f/" + std::to_string(10000 + i), 1, kNow), "words");
        fresh.commitBatch();
        EXPECT_FALSE(fresh.removedOutweighKept(1));
        EXPECT_EQ(fresh.removeRange(pathranges::Range{"/f/", std::string("/f0")}, c.removed), c.removed);
        EXPECT_EQ(fresh.removedOutweighKept(c.atLeast), c.outweigh) << c.removed << " removed";
        // A merge starts the count again.
        EXPECT_TRUE(fresh.mergeFullText());
        EXPECT_FALSE(fresh.removedOutweighKept(1));
    }
}

} // namespace
} // namespace tarvello
