#include "Index/BackgroundCheckpoint.h"

#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"
#include "TarvelloCore/Index/IndexQueries.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tarvello {
namespace {

using testing::TempFolder;
using testing::integerOf;

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

class BackgroundCheckpointTest : public ::testing::Test {
  protected:
    // One batch of a walk: 100 rows, each with 2 KB of text, about 20 pages of the log.
    void writeBatch(FileIndex& index, int batch) {
        index.beginBatch();
        for (int i = 0; i < 100; ++i) {
            const std::string path = "/home/u/Batch " + std::to_string(batch) + "/notes " + std::to_string(i) + ".txt";
            index.upsert(FileRecord::make(path, 10, Date(1'700'000'000)), std::string(2000, 'a' + i % 26), {},
                         true);
        }
        index.commitBatch();
    }

    TempFolder folder;
    std::string dbPath = folder.file("index.db");
};

// Forty batches put about 13 MB through the log. Copied beside the writer with no pause the
// log would never start over and would hold all of it; the writer's own copy at 16 pages
// keeps it near the 2 MiB the index lets a log keep between uses.
TEST_F(BackgroundCheckpointTest, ALongWalkKeepsTheLogSmallAndLeavesItCopied) {
    FileIndex index(dbPath);
    std::uintmax_t largestLog = 0;
    {
        BackgroundCheckpoint checkpoints(index, 4, 16);
        ASSERT_TRUE(checkpoints.active());
        EXPECT_EQ(integerOf(index, "PRAGMA wal_autocheckpoint"), 0); // SQLite's own are off meanwhile
        for (int batch = 0; batch < 40; ++batch) {
            writeBatch(index, batch);
            largestLog = std::max(largestLog, sizeOf(dbPath + "-wal"));
        }
    }
    EXPECT_LT(largestLog, 4u * 1024 * 1024);
    EXPECT_EQ(integerOf(index, "PRAGMA wal_autocheckpoint"), BackgroundCheckpoint::defaultFirstPages);

    // Everything is in the file: a copy now has nothing left to do.
    int logPages = -1;
    int copiedPages = -1;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(index.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages),
              SQLITE_OK);
    EXPECT_EQ(logPages, copiedPages);
    FileIndex reader(dbPath, FileIndex::Access::readOnly);
    EXPECT_EQ(integerOf(reader, "SELECT COUNT(*) FROM files"), 4000);
    EXPECT_TRUE(index.quickCheck());
}

// A reader that keeps an old snapshot open holds the log's pages: nothing waits for it, the
// walk goes on, and the log is copied once the reader is done.
TEST_F(BackgroundCheckpointTest, AReaderInTheMiddleOfAReadHoldsNothingUp) {
    FileIndex index(dbPath);
    writeBatch(index, 0);
    sqlite3* reader = databasefile::openReadOnly(dbPath, 3000);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM files;", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        BackgroundCheckpoint checkpoints(index, 4, 16);
        for (int batch = 1; batch < 10; ++batch)
            writeBatch(index, batch);
    }
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM files"), 1000);
    int logPages = -1;
    int copiedPages = -1;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(index.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages),
              SQLITE_OK);
    EXPECT_EQ(logPages, copiedPages);
}

// An index in memory has no log to copy: SQLite's own handling stays.
TEST_F(BackgroundCheckpointTest, AnIndexWithoutAFileKeepsItsOwnCheckpoints) {
    FileIndex index(std::nullopt);
    BackgroundCheckpoint checkpoints(index);
    EXPECT_FALSE(checkpoints.active());
    writeBatch(index, 0);
    EXPECT_EQ(index.count(), 100);
}

} // namespace
} // namespace tarvello
