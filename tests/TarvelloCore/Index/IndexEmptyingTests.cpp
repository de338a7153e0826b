// Emptying the index at once whatever it holds, and taking out what it set aside a page at a
// time, with nothing of its text left readable in the file.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"

#include "Query/QueryParser.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/IndexQueries.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvello::testing {
namespace {

const Date kNow(1'700'000'000);

std::size_t hitsFor(FileIndex& index, const std::string& text) {
    return index.search(QueryParser::parse(text, kNow, Calendar::utc()), 50, kNow).size();
}

TEST(IndexEmptying, EmptiesAtOnceAndTakesOutWhatItSetAsideAPageAtATime) {
    const TempFolder folder;
    const std::string file = folder.file("index.db");
    constexpr int rows = 2500;
    {
        FileIndex index(file);
        auto names = std::make_shared<NameIndex>();
        index.setNames(names);
        index.beginBatch();
        for (int i = 0; i < rows; ++i)
            index.upsert(FileRecord::make("/old/figwort " + std::to_string(i) + ".txt", 1, kNow),
                         "figwortish notes " + std::to_string(i));
        index.commitBatch();
        ASSERT_EQ(hitsFor(index, "figwortish"), 50u);

        index.empty();
        EXPECT_EQ(index.count(), 0);
        EXPECT_EQ(names->count(), 0u) << "the names went with the rows";
        EXPECT_EQ(hitsFor(index, "figwortish"), 0u);
        EXPECT_EQ(hitsFor(index, "figwort"), 0u);
        EXPECT_TRUE(index.holdsEmptiedRows());

        // The new tables take rows at once, while the old ones wait.
        index.upsert(FileRecord::make("/new/kiwi.txt", 1, kNow), std::string("kiwi"));
        EXPECT_EQ(hitsFor(index, "kiwi"), 1u);
        EXPECT_FALSE(index.removeEmptiedRows(1000)) << "one page of many";

        // A second emptying before the first has ended sets its own rows aside as well.
        index.empty();
        EXPECT_EQ(index.count(), 0);
        EXPECT_EQ(hitsFor(index, "kiwi"), 0u);
        index.upsert(FileRecord::make("/new/mango.txt", 1, kNow), std::string("mango"));
        {
            // What a quit leaves is seen by the next open.
            FileIndex reopened(file);
            EXPECT_TRUE(reopened.holdsEmptiedRows());
            EXPECT_EQ(reopened.count(), 1);
        }
        int pages = 1;
        while (!index.removeEmptiedRows(1000))
            ++pages;
        EXPECT_GE(pages, 2);
        EXPECT_FALSE(index.holdsEmptiedRows());
        EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB '*emptied*'"), 0);
        EXPECT_EQ(hitsFor(index, "mango"), 1u);
        EXPECT_TRUE(index.removeEmptiedRows(1000)) << "nothing left";
        EXPECT_TRUE(index.truncateLog());
    }
    // Read once no connection holds the file.
    const std::optional<std::string> bytes = fileio::readFile(file);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->find("figwortish"), std::string::npos);
    EXPECT_EQ(bytes->find("figwort "), std::string::npos);
    EXPECT_EQ(bytes->find("kiwi"), std::string::npos);
}

TEST(IndexEmptying, AMergeOwedByARemovalIsSaidInTheFileUntilItEnds) {
    const TempFolder folder;
    const std::string file = folder.file("index.db");
    FileIndex index(file);
    index.beginBatch();
    for (int i = 0; i < 3000; ++i)
        index.upsert(FileRecord::make("/gone/report " + std::to_string(i) + ".txt", 1, kNow),
                     "saffronish minutes " + std::to_string(i));
    index.upsert(FileRecord::make("/kept/report.txt", 1, kNow), std::string("kept minutes"));
    index.commitBatch();
    EXPECT_FALSE(index.mergeOwed());
    index.remove("/kept/report.txt");
    EXPECT_FALSE(index.mergeOwed()) << "a single file counts towards the merge after many removals";
    index.removeRange(pathranges::trees({"/gone"}).back(), 1000);
    EXPECT_TRUE(index.mergeOwed());
    EXPECT_TRUE(FileIndex(file).mergeOwed()) << "said in the file";
    index.removeRange(pathranges::trees({"/gone"}).back());
    // The step that merges the last pages ends the merge: the index says no merge is under way.
    int steps = 1;
    while (index.mergeFullTextStep() && steps < 100)
        ++steps;
    EXPECT_LT(steps, 100);
    EXPECT_FALSE(index.mergeOwed());
    EXPECT_EQ(index.removedSinceMerge(), 0);
    EXPECT_TRUE(index.truncateLog());
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'saffronish'"), 0);
}

} // namespace
} // namespace tarvello::testing
