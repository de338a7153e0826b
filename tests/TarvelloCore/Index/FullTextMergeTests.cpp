#include "Index/FileIndex.h"

#include "Query/QueryParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
        std::int64_t times = 1;
    };
    // 3,003 rows: half of them is 1,502 removed against 1,501 left; eight times as many as those
    // left is 2,670 removed against 333 left.
    for (const Case& c : {Case{1501, 1, false}, Case{1502, 1, true}, Case{1502, 1503, false},
                          Case{3000, 3000, true}, Case{2669, 1, false, 8}, Case{2670, 1, true, 8}}) {
        FileIndex fresh;
        fresh.beginBatch();
        for (int i = 0; i < 3003; ++i)
            fresh.upsert(FileRecord::make("/f/" + std::to_string(10000 + i), 1, kNow), "words");
        fresh.commitBatch();
        EXPECT_FALSE(fresh.removedOutweighKept(1));
        EXPECT_EQ(fresh.removeRange(pathranges::Range{"/f/", std::string("/f0")}, c.removed), c.removed);
        EXPECT_EQ(fresh.removedOutweighKept(c.atLeast, c.times), c.outweigh) << c.removed << " removed";
        // A merge starts the count again.
        EXPECT_TRUE(fresh.mergeFullText());
        EXPECT_FALSE(fresh.removedOutweighKept(1));
    }
}

// An index whose full-text entries take a merge several steps: `rows` rows under /gone/ and
// as many under /kept/, each with a text of its own words, in pages of FTS5's smallest size.
void fillWithText(FileIndex& index, int rows) {
    index.execute("INSERT INTO fts(fts, rank) VALUES('pgsz', 64)");
    index.beginBatch();
    for (const char* folder : {"/gone/", "/kept/"}) {
        for (int i = 0; i < rows; ++i) {
            std::string text;
            for (int word = 0; word < 150; ++word)
                text += " w" + std::to_string((i * 7919 + word * 104729) % 200'000);
            index.upsert(FileRecord::make(folder + std::string("note ") + std::to_string(i) + ".txt", 1, kNow),
                         text);
        }
    }
    index.commitBatch();
}

const pathranges::Range kGone{"/gone/", std::string("/gone0")};

// Steps of a merge until it ends, at most `limit`, with `between` run after each step that
// leaves more; how many steps it took.
int stepsToTheEnd(FileIndex& index, int limit, const std::function<void(int)>& between = {}) {
    for (int step = 1; step <= limit; ++step) {
        if (!index.mergeFullTextStep(step == 1)) return step;
        if (between) between(step);
    }
    return limit + 1;
}

// Files written between two steps (a program making files while the merge runs) have the merge
// carry on, not start it again: gathering every segment at each step rewrote all that the steps
// before had merged, and added levels to the index until FTS5 took it for damaged.
TEST(FullTextMergeSteps, FilesWrittenBetweenStepsNeverStartTheMergeAgain) {
    constexpr int rows = 400;
    FileIndex quiet;
    fillWithText(quiet, rows);
    quiet.removeRange(kGone);
    const int alone = stepsToTheEnd(quiet, 1000);
    ASSERT_GE(alone, 3) << "the fixture needs a merge of several steps";

    FileIndex busy;
    fillWithText(busy, rows);
    busy.removeRange(kGone);
    const int limit = 4 * alone + 10;
    const int steps = stepsToTheEnd(busy, limit, [&](int step) {
        busy.upsert(FileRecord::make("/kept/new " + std::to_string(step) + ".txt", 1, kNow),
                    std::string("fresh words"));
    });
    EXPECT_LE(steps, limit) << "alone the merge took " << alone << " steps";
    EXPECT_FALSE(busy.mergeOwed());
    EXPECT_EQ(busy.removedSinceMerge(), 0);
    const std::vector<Hit> hits = busy.search(QueryParser::parse("fresh", kNow, Calendar::utc()), 1000, kNow);
    EXPECT_EQ(hits.size(), static_cast<std::size_t>(steps - 1)) << "every file written meanwhile is found";
}

// A merge takes out the rows removed before it gathered its segments; a folder's rows removed
// after that leave the merge owed, and counted, for the next merge that gathers.
TEST(FullTextMergeSteps, RowsRemovedAfterTheMergeGatheredWaitForTheNext) {
    FileIndex index;
    fillWithText(index, 400);
    EXPECT_EQ(index.removeRange(kGone, 300), 300);
    ASSERT_TRUE(index.mergeFullTextStep(true)) << "the fixture needs a merge of several steps";
    EXPECT_EQ(index.removedUnmerged(), 0);
    EXPECT_EQ(index.removeRange(kGone), 100);
    EXPECT_EQ(index.removedUnmerged(), 100);
    while (index.mergeFullTextStep()) {
    }
    EXPECT_TRUE(index.mergeOwed()) << "the last rows went after the merge gathered";
    EXPECT_EQ(index.removedSinceMerge(), 100);

    EXPECT_TRUE(index.mergeFullText());
    EXPECT_FALSE(index.mergeOwed());
    EXPECT_EQ(index.removedSinceMerge(), 0);
}

} // namespace
} // namespace tarvello
