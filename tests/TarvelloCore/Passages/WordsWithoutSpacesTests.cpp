// Text written without spaces (Chinese, Japanese, Thai) in the two full-text indexes, the file
// contents and the passages: each run between two punctuation marks is one word to them, so a
// word inside a run is not found, only the whole run. The README says so.

#include "Index/FileIndex.h"
#include "Passages/PassageStore.h"
#include "TarvelloCore/Index/IndexQueries.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

struct Case {
    std::string text;   // a sentence as a document holds it
    std::string run;    // its run of characters between two marks
    std::string inside; // a word of it, written inside the run
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"灯塔守望者记录了三月的九场风暴，并修好了港口。", "灯塔守望者记录了三月的九场风暴", "九场风暴"},
        {"灯台守は三月に九つの嵐を記録しました。", "灯台守は三月に九つの嵐を記録しました", "九つの嵐"},
        {"ผู้ดูแลประภาคารบันทึกพายุเก้าครั้งในเดือนมีนาคม", "ผู้ดูแลประภาคารบันทึกพายุเก้าครั้งในเดือนมีนาคม", "พายุ"},
    };
    return all;
}

std::string phrase(const std::string& words) {
    return "\"" + words + "\"";
}

TEST(WordsWithoutSpaces, FileContentsFindTheWholeRunOnly) {
    testing::TempFolder folder;
    FileIndex index(folder.file("index.db"));
    for (std::size_t i = 0; i < cases().size(); ++i)
        index.upsert(FileRecord::make("/docs/" + std::to_string(i) + ".txt", 10, Date(1'700'000'000)),
                     cases()[i].text);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.inside);
        auto count = [&](const std::string& words) {
            return testing::integerOf(index,
                                      "SELECT COUNT(*) FROM fts WHERE fts MATCH '" + phrase(words) + "'");
        };
        EXPECT_EQ(count(c.run), 1);
        EXPECT_EQ(count(c.inside), 0);
    }
}

TEST(WordsWithoutSpaces, PassagesFindTheWholeRunOnly) {
    testing::TempFolder folder;
    PassageStore store(folder.file(PassageStore::fileName));
    for (std::size_t i = 0; i < cases().size(); ++i) {
        PassageChunk chunk;
        chunk.text = cases()[i].text;
        chunk.end = static_cast<std::int64_t>(chunk.text.size());
        ASSERT_TRUE(store.upsert("/docs/" + std::to_string(i) + ".txt", Date(1), 1, {chunk}, false));
    }
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.inside);
        EXPECT_EQ(store.matchChunkIDs(phrase(c.run), 10).size(), 1u);
        EXPECT_TRUE(store.matchChunkIDs(phrase(c.inside), 10).empty());
    }
}

} // namespace
} // namespace tarvello
