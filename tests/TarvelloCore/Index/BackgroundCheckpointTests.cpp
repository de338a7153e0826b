#include "Index/BackgroundCheckpoint.h"

#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"
#include "TarvelloCore/Index/IndexQueries.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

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
    EXPECT_EQ(sizeOf(dbPath + "-wal"), 0u) << "the log file is cut back when the walk ends";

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

// The bound a walk's log keeps with the thresholds it runs with: the log starts over once it
// holds `defaultRestartPages`, so it never holds more than that and one batch. Batches of 2 MB,
// quicker to write than to copy, put about three times the restart point through the log. A
// log that never starts over, or one whose restart is missed because the writer copied while
// the background copy was under way, holds at least one batch more.
TEST_F(BackgroundCheckpointTest, AWalkKeepsItsLogWithinTheRestartPointAndOneBatch) {
    FileIndex index(dbPath);
    index.execute("CREATE TABLE bulk(data BLOB)");
    const std::int64_t pageBytes = integerOf(index, "PRAGMA page_size");
    // Each page of the log comes with a header of 24 bytes.
    const std::int64_t restartBytes = BackgroundCheckpoint::defaultRestartPages * (pageBytes + 24);
    constexpr int batchBytes = 2 * 1024 * 1024;
    // One batch of a walk: the last batch's rows go, 2 MB of new ones come.
    auto writeBulk = [&] {
        index.beginBatch();
        index.execute("DELETE FROM bulk");
        index.execute(("INSERT INTO bulk VALUES(zeroblob(" + std::to_string(batchBytes) + "))").c_str());
        index.commitBatch();
    };
    std::int64_t largestLog = 0;
    std::int64_t oneBatch = 0;
    {
        BackgroundCheckpoint checkpoints(index);
        ASSERT_TRUE(checkpoints.active());
        writeBulk();
        oneBatch = index.logBytes();
        const std::int64_t batches = 3 * restartBytes / batchBytes;
        for (std::int64_t batch = 1; batch < batches; ++batch) {
            writeBulk();
            largestLog = std::max(largestLog, index.logBytes());
        }
    }
    ASSERT_GT(oneBatch, batchBytes);
    EXPECT_GT(largestLog, restartBytes) << "the walk reached the restart point";
    EXPECT_LE(largestLog, restartBytes + oneBatch)
        << largestLog / (1024 * 1024) << " MiB with the restart at " << restartBytes / (1024 * 1024)
        << " MiB";
    EXPECT_EQ(index.logBytes(), 0) << "the log file is cut back when the walk ends";
    EXPECT_TRUE(index.quickCheck());
}

// Readers that come and go all the while (other processes searching the index) do not keep
// the log from starting over: the writer gives them a moment to finish.
TEST_F(BackgroundCheckpointTest, ReadersThatComeAndGoDoNotKeepTheLogFromStartingOver) {
    FileIndex index(dbPath);
    writeBatch(index, 0);
    std::atomic<bool> walking{true};
    std::atomic<int> reads{0};
    std::thread readers([&] {
        while (walking) {
            FileIndex reader(dbPath, FileIndex::Access::readOnly);
            integerOf(reader, "SELECT COUNT(*) FROM files");
            ++reads;
        }
    });
    std::uintmax_t largestLog = 0;
    {
        BackgroundCheckpoint checkpoints(index, 4, 16);
        for (int batch = 1; batch < 40; ++batch) {
            writeBatch(index, batch);
            largestLog = std::max(largestLog, sizeOf(dbPath + "-wal"));
        }
    }
    walking = false;
    readers.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_LT(largestLog, 4u * 1024 * 1024);
}

// The system's file layer with its sleeps counted: how long SQLite asked to wait, on one
// thread, while busy. Made the default for the connections opened while it lives.
class CountedSleeps {
  public:
    CountedSleeps() {
        databasefile::configureLibrary();
        system_ = sqlite3_vfs_find(nullptr);
        counted_ = *system_;
        counted_.zName = "tarvello-counted-sleeps";
        counted_.xSleep = [](sqlite3_vfs* self, int microseconds) {
            (void)self; // its app data is the system layer's own
            CountedSleeps& layer = *current();
            if (std::this_thread::get_id() == layer.watched_) layer.slept_ += microseconds;
            return layer.system_->xSleep(layer.system_, microseconds);
        };
        current() = this;
        sqlite3_vfs_register(&counted_, 1);
    }
    ~CountedSleeps() {
        sqlite3_vfs_register(system_, 1);
        sqlite3_vfs_unregister(&counted_);
        current() = nullptr;
    }
    CountedSleeps(const CountedSleeps&) = delete;
    CountedSleeps& operator=(const CountedSleeps&) = delete;

    // Counts from now, on the calling thread.
    void watchThisThread() {
        watched_ = std::this_thread::get_id();
        slept_ = 0;
    }
    std::int64_t sleptMicroseconds() const { return slept_; }

  private:
    static CountedSleeps*& current() {
        static CountedSleeps* layer = nullptr;
        return layer;
    }

    sqlite3_vfs* system_ = nullptr;
    sqlite3_vfs counted_{};
    std::atomic<std::thread::id> watched_{};
    std::atomic<std::int64_t> slept_{0};
};

// A reader still reading from the log when the writer starts it over is given its moment, the
// production one, and no more: the writer asks to wait `readerWaitMs` for it, then goes on.
TEST_F(BackgroundCheckpointTest, TheWriterGivesAReaderOfTheLogItsMomentBeforeGoingOn) {
    CountedSleeps sleeps;
    FileIndex index(dbPath);
    writeBatch(index, 0);
    sqlite3* reader = databasefile::openReadOnly(dbPath, 3000);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM files;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        // Every batch takes the log past the restart point: no copy runs beside the writer.
        BackgroundCheckpoint checkpoints(index, 4, 4);
        ASSERT_TRUE(checkpoints.active());
        sleeps.watchThisThread();
        writeBatch(index, 1);
        EXPECT_EQ(sleeps.sleptMicroseconds(), BackgroundCheckpoint::readerWaitMs * 1000);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(reader);
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM files"), 200);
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
