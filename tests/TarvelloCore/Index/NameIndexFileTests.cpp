/*
 * Checks that a NameIndex written to a file and read back searches like the one in memory, and
 * that a file which does not fit is turned down. Writing takes the path of the database the names
 * belong to; reading takes that path again with the highest id the index holds now, and gives no
 * value on a mismatch. The write calls return something that is true on failure, so ASSERT_FALSE
 * around them means success.
 */
#include "Index/NameIndexFile.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using testing::TempFolder;

const Date kNow(1'700'000'000);

// daysAgo is taken off kNow when an index is filled, so 0.5 dates a name 43,200 seconds before it.
struct Named {
    std::int64_t id;
    std::string name;
    FileKind kind;
    double daysAgo;
};

// The ids leave gaps at 6, 8, 10 and 11 and end at 12, the highest id that most reads below are
// given.
const std::vector<Named> kNames = {
    {1, "Quarterly Report 2024.pdf", FileKind::pdf, 3},
    {2, "report.txt", FileKind::text, 40},
    {3, "Résumé Ünïcode.docx", FileKind::document, 1},
    {4, "Reports", FileKind::folder, 10},
    {5, "Report Viewer", FileKind::app, 200},
    {7, "budget_notes.md", FileKind::text, 0.5},
    {9, "IMG_20240101_123456.jpg", FileKind::image, 90},
    {12, "a name longer than sixty-four bytes so that the long path of the scan is taken.txt", FileKind::text,
     5},
};

void fill(NameIndex& names) {
    for (const Named& n : kNames)
        names.set(n.id, n.name, n.kind, kNow.adding(-n.daysAgo * 86400));
}

// Every kind of search over both indexes gives the same answers.
void expectSearchesAlike(const NameIndex& expected, const NameIndex& actual) {
    // A failed ASSERT on a size returns from this helper before a loop could run past the shorter
    // list, but the calling test goes on.
    ASSERT_EQ(expected.count(), actual.count());
    for (const std::string query : {"report", "rep", "re", "resume", "unicode", "img", "sixty", "zzz", "r"}) {
        for (bool anywhere : {false, true}) {
            const auto a = expected.search(query, 20, true, anywhere, kNow);
            const auto b = actual.search(query, 20, true, anywhere, kNow);
            ASSERT_EQ(a.size(), b.size()) << query;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].id, b[i].id) << query;
                EXPECT_DOUBLE_EQ(a[i].score, b[i].score) << query;
            }
        }
    }
    // Each list of words has its own list of hits, so the results are compared list by list and
    // then hit by hit.
    const std::vector<std::vector<std::string>> lists = {
        {"quarterly", "report"}, {"budget", "notes"}, {"report"}};
    const auto a = expected.searchWordLists(lists, 20, kNow);
    const auto b = actual.searchWordLists(lists, 20, kNow);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t l = 0; l < a.size(); ++l) {
        ASSERT_EQ(a[l].size(), b[l].size()) << l;
        for (std::size_t i = 0; i < a[l].size(); ++i)
            EXPECT_EQ(a[l][i].id, b[l][i].id) << l;
    }
    EXPECT_EQ(expected.vocabulary(), actual.vocabulary());
}

class NameIndexFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Any file stands for the database: the names file records which one it was.
        ASSERT_FALSE(fileio::writeAtomically(database, "the index"));
    }

    // Declared first because the two paths below are built from it; members are initialised in the
    // order they are declared.
    TempFolder folder;
    std::string database = folder.file("index.db");
    std::string path = folder.file(nameindexfile::fileName);
};

TEST_F(NameIndexFileTest, SavedNamesSearchAsTheLoadedOnesAndTakeChanges) {
    NameIndex loaded;
    fill(loaded);
    loaded.remove(7); // a removed name leaves a row behind until compaction
    loaded.set(2, "report final.txt", FileKind::text, kNow);
    ASSERT_FALSE(nameindexfile::write(loaded, path, database));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The owner may read and write the file, and nobody else has any access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The highest id now equals the highest one saved, 12, so the file fits.
    auto saved = nameindexfile::read(path, database, 12);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->highestID, 12);
    expectSearchesAlike(loaded, *saved->names);

    // Changes after the load, as the rows added since the save are brought in.
    const std::uint64_t changes = saved->names->changeCount();
    // Both indexes take the same new id, rename and removal, so a difference in the searches
    // afterwards comes from how the saved one was read or changed.
    for (NameIndex* names : {&loaded, saved->names.get()}) {
        names->set(13, "report addendum.txt", FileKind::text, kNow);
        names->set(1, "Quarterly Report 2025.pdf", FileKind::pdf, kNow);
        names->remove(9);
    }
    EXPECT_GT(saved->names->changeCount(), changes);
    expectSearchesAlike(loaded, *saved->names);
}

// With no names the highest id is 0, and the index read back must still take its first name.
TEST_F(NameIndexFileTest, AnEmptyIndexIsSavedAndRead) {
    NameIndex empty;
    ASSERT_FALSE(nameindexfile::write(empty, path, database));
    auto saved = nameindexfile::read(path, database, 0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->highestID, 0);
    EXPECT_EQ(saved->names->count(), 0u);
    EXPECT_TRUE(saved->names->search("anything", 5, true, true, kNow).empty());
    saved->names->set(1, "first.txt", FileKind::text, kNow);
    EXPECT_EQ(saved->names->search("first", 5, true, true, kNow).size(), 1u);
}

// The file is a cache: whatever is wrong with it, it is not used, and reading it never fails
// harder than that.
TEST_F(NameIndexFileTest, AFileThatDoesNotFitTheIndexAsItIsNowIsNotUsed) {
    NameIndex names;
    fill(names);
    ASSERT_FALSE(nameindexfile::write(names, path, database));
    const std::string sound = *fileio::readFile(path);
    const std::size_t rows = kNames.size();
    // The columns start on 8-byte boundaries after a 64-byte header. With 8 rows, 20 bytes a row
    // end at 64 + 160 = 224, where the 4-byte name offsets start; those end at 256, and a 2-byte
    // column ends at 272, where the kinds start. A change of the file's layout has to be repeated
    // here, or the cases below change the wrong bytes.
    const std::size_t offsets = (64 + rows * 20 + 7) / 8 * 8;
    const std::size_t kinds = ((offsets + rows * 4 + 7) / 8 * 8 + rows * 2 + 7) / 8 * 8;

    // highestNow is 12 unless a case says otherwise. The case with 11 leaves the bytes as they
    // are, so it is turned down for the id alone.
    struct Case {
        std::string what;
        std::function<void(std::string&)> change;
        std::int64_t highestNow = 12;
    };
    // memcpy writes the value in the machine's own byte order and at any offset, aligned or not.
    auto put32 = [](std::string& data, std::size_t at, std::uint32_t value) {
        std::memcpy(data.data() + at, &value, sizeof value);
    };
    // In the header, put32 reaches the byte order mark at 8, the version at 12 and the row count
    // at 16.
    const std::vector<Case> cases = {
        {"sound", [](std::string&) {}},
        {"the index's highest id fell below the file's", [](std::string&) {}, 11},
        {"cut short", [](std::string& data) { data.pop_back(); }},
        {"longer than its columns", [](std::string& data) { data.push_back('x'); }},
        {"only part of a header", [](std::string& data) { data.resize(20); }},
        {"empty", [](std::string& data) { data.clear(); }},
        {"another format", [](std::string& data) { data[0] = 'X'; }},
        {"a later version", [&](std::string& data) { put32(data, 12, 2); }},
        {"another byte order", [&](std::string& data) { put32(data, 8, 0x04030201); }},
        {"a name beyond the name bytes", [&](std::string& data) { put32(data, offsets, 0xFFFFFF00u); }},
        {"an unknown kind", [&](std::string& data) { data[kinds] = 9; }},
        {"more rows than the file holds", [&](std::string& data) { put32(data, 16, 1000); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy of the sound bytes, so only its own change can have the
        // file turned down; the sound case shows that the unchanged bytes are accepted.
        std::string data = sound;
        c.change(data);
        ASSERT_FALSE(fileio::writeAtomically(path, data)) << c.what;
        const bool used = nameindexfile::read(path, database, c.highestNow).has_value();
        EXPECT_EQ(used, c.what == "sound") << c.what;
    }
}

TEST_F(NameIndexFileTest, TheNamesOfAnotherDatabaseOrNoFileAreNotUsed) {
    NameIndex names;
    fill(names);
    EXPECT_FALSE(nameindexfile::read(path, database, 12)) << "no file yet";
    ASSERT_FALSE(nameindexfile::write(names, path, database));
    ASSERT_TRUE(nameindexfile::read(path, database, 12));

    // The index was set aside and a new one made at the same path.
    std::filesystem::rename(database, database + ".damaged");
    // The renamed file still exists, so the new one cannot be given its inode number. The same
    // path alone must not make it the same database.
    ASSERT_FALSE(fileio::writeAtomically(database, "a new index"));
    EXPECT_FALSE(nameindexfile::read(path, database, 12));
    std::filesystem::remove(database);
    EXPECT_FALSE(nameindexfile::read(path, database, 12)) << "no index";
    EXPECT_TRUE(nameindexfile::write(names, path, database)) << "nothing to take the names of";
}

TEST_F(NameIndexFileTest, APipeInPlaceOfTheFileNeitherBlocksNorIsUsed) {
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(nameindexfile::read(path, database, 0));
}

} // namespace
} // namespace tarvello
