// Upkeep of the index file: its storage figures, reclaiming free pages, and the
// primitives of the health check.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace tarvello {

std::optional<FileIndex::StorageStats> FileIndex::storageStats() {
    auto figure = [&](const char* sql) -> std::optional<std::int64_t> {
        try {
            Statement statement = prepared(sql);
            std::optional<std::int64_t> value;
            if (statement.step()) value = statement.integer(0);
            // Runs the statement to its end, since a statement left half-stepped can keep its read
            // open.
            while (statement.step()) {
            }
            return value;
        } catch (const IndexError&) {
            return std::nullopt;
        }
    };
    auto pageSize = figure("PRAGMA page_size");
    auto pages = figure("PRAGMA page_count");
    auto free = figure("PRAGMA freelist_count");
    if (!pageSize || !pages || !free) return std::nullopt;
    return StorageStats{*pageSize, *pages, *free};
}

// Returns false when nothing was attempted. True means that the upkeep ran, not that space was
// won: failures of the vacuum and the checkpoints are not reported.
bool FileIndex::maintain(std::int64_t minFreeBytes, double minFreeRatio) {
    if (batchOpen_) return false;
    auto overThresholds = [&](const StorageStats& stats) {
        // Both bounds must be reached. With 4096-byte pages, 10000 free of 40000 are 40960000
        // bytes and a ratio of 0.25; a minimum ratio of 0.3 would still refuse.
        return stats.pageSize * stats.free >= minFreeBytes &&
               static_cast<double>(stats.free) >= static_cast<double>(stats.pages) * minFreeRatio;
    };
    auto before = storageStats();
    if (!before || !overThresholds(*before)) return false;
    try {
        // Pages are released as the statement is stepped, hence the loop. SQLite frees nothing
        // here unless the file is in incremental auto-vacuum mode.
        Statement vacuum = prepared("PRAGMA incremental_vacuum");
        while (vacuum.step()) {
        }
    } catch (const IndexError&) {
        // Ignored: the checkpoint below still runs.
    }
    auto after = storageStats();
    if (after && overThresholds(*after)) {
        // VACUUM fails while other statements of the connection are running, so held statements
        // are let go first.
        flushStatements();
        writes_ = {};
        sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA auto_vacuum=INCREMENTAL; VACUUM;", nullptr,
                     nullptr, nullptr);
    }
    // In WAL mode a rebuild itself goes through the log, so the log is emptied once more.
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    return true;
}

// The argument 1 stops at the first problem. Only a last row of "ok" passes; no row or an error
// counts as failure.
bool FileIndex::quickCheck() {
    try {
        Statement statement = prepared("PRAGMA quick_check(1)");
        std::optional<std::string> last;
        while (statement.step())
            last = statement.text(0);
        return last && *last == "ok";
    } catch (const IndexError&) {
        return false;
    }
}

// A count of -1 means the table could not be read, as distinct from 0 for an empty one.
FileIndex::TableCounts FileIndex::tableCounts() {
    auto countOf = [&](const char* sql) -> std::int64_t {
        try {
            Statement statement = prepared(sql);
            std::int64_t n = -1;
            while (statement.step())
                n = statement.integer(0);
            return n;
        } catch (const IndexError&) {
            return -1;
        }
    };
    TableCounts counts;
    counts.files = countOf("SELECT COUNT(*) FROM files");
    counts.text = countOf("SELECT COUNT(*) FROM fts_docsize");
    if (auto attached = names()) {
        counts.names = static_cast<std::int64_t>(attached->count());
    } else {
        // Without a name index the file count stands in, -1 included, so comparing the two shows
        // no difference.
        counts.names = counts.files;
    }
    return counts;
}

std::int64_t FileIndex::logBytes() const {
    const char* file = sqlite3_db_filename(db_, "main");
    // A database without a file, such as one in memory, has no log.
    if (file == nullptr || *file == '\0') return 0;
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(std::string(file) + "-wal", missing);
    return missing ? 0 : static_cast<std::int64_t>(size);
}

// Also false when another connection's reading or writing keeps the checkpoint from completing.
bool FileIndex::truncateLog() {
    if (batchOpen_) return false;
    return sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

} // namespace tarvello
