#include "Index/BackgroundCheckpoint.h"

#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"

#include <sqlite3.h>

#include <string>

namespace tarvello {

namespace {

// A second connection to the writer's file, through SQLite alone (DatabaseFile.h), that
// leaves the log to the writer when it closes. Null when the index has no file or the
// connection cannot be made or cannot read the file.
sqlite3* openCopier(sqlite3* writer) {
    const char* file = sqlite3_db_filename(writer, "main");
    if (file == nullptr || *file == '\0') return nullptr;
    databasefile::configureLibrary();
    sqlite3* copier = nullptr;
    if (sqlite3_open_v2(file, &copier, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(copier);
        return nullptr;
    }
    sqlite3_db_config(copier, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A connection learns that the file is in WAL mode, and finds the log, at its first read.
    if (sqlite3_exec(copier, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(copier);
        return nullptr;
    }
    return copier;
}

// Copies what it can without waiting: pages that a reader may still need stay in the log.
// A copy that cannot run now (another is under way) is left for the next commit.
void copyLog(sqlite3* connection) {
    sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// Copies all of the log and waits up to `waitMs` for the readers still reading from it, so
// that the next write starts the log over; what a reader still needs stays in the log.
void copyLogForRestart(sqlite3* writer, int waitMs, int busyTimeoutMs) {
    sqlite3_busy_timeout(writer, waitMs);
    sqlite3_wal_checkpoint_v2(writer, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    sqlite3_busy_timeout(writer, busyTimeoutMs);
}

} // namespace

BackgroundCheckpoint::BackgroundCheckpoint(FileIndex& index, int firstPages, int restartPages)
    : writer_(index.handle()), firstPages_(firstPages), restartPages_(restartPages) {
    if (writer_ == nullptr) return;
    copier_ = openCopier(writer_);
    if (copier_ == nullptr) return;
    thread_ = std::thread([this] { copyOnThread(); });
    sqlite3_wal_hook(writer_, &BackgroundCheckpoint::afterCommit, this);
}

BackgroundCheckpoint::~BackgroundCheckpoint() {
    if (copier_ == nullptr) return;
    // SQLite's own checkpoints from here on (this replaces the hook set above).
    sqlite3_wal_autocheckpoint(writer_, defaultFirstPages);
    {
        std::lock_guard hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
    sqlite3_close(copier_);
    // What the walk's last commits left in the log, and the log file cut back to nothing
    // (waiting for readers as every statement of the index does); with a reader that does
    // not finish, the log is copied as far as it can be and left for the next write.
    sqlite3_wal_checkpoint_v2(writer_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

int BackgroundCheckpoint::afterCommit(void* self, sqlite3* writer, const char*, int pages) {
    auto& checkpoint = *static_cast<BackgroundCheckpoint*>(self);
    if (pages < checkpoint.firstPages_) return SQLITE_OK;
    if (pages < checkpoint.restartPages_) {
        {
            std::lock_guard hold(checkpoint.lock_);
            checkpoint.wanted_ = true;
        }
        checkpoint.changed_.notify_all();
        return SQLITE_OK;
    }
    // Everything but the newest pages is copied by now, or is being copied: once that is
    // done, the writer copies the rest, and its next write starts the log over.
    checkpoint.waitUntilIdle();
    copyLogForRestart(writer, readerWaitMs, FileIndex::busyTimeoutMs);
    return SQLITE_OK;
}

void BackgroundCheckpoint::waitUntilIdle() {
    std::unique_lock hold(lock_);
    wanted_ = false; // the writer's own copy takes in what was asked for
    changed_.wait(hold, [&] { return !copying_; });
}

void BackgroundCheckpoint::copyOnThread() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return wanted_ || ending_; });
        if (ending_) return;
        wanted_ = false;
        copying_ = true;
        hold.unlock();
        copyLog(copier_);
        hold.lock();
        copying_ = false;
        changed_.notify_all();
    }
}

} // namespace tarvello
