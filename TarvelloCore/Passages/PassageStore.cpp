#include "Passages/PassageStore.h"

#include "Index/DatabaseFile.h"
#include "Index/FullTextStructure.h"
#include "Passages/PassageChanges.h"
#include "Passages/PassageChunker.h"
#include "Support/Paths.h"
#include "Support/Utf8Prefix.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvello {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

// secure_delete: what is deleted is overwritten, in its page and in the pages freed, so that
// nothing of a document taken out (its passages, its path) can be read in the file.
constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA foreign_keys=ON; "
    "PRAGMA secure_delete=ON;";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS file(\n"
    "    id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, mtime REAL NOT NULL, size INTEGER NOT NULL,\n"
    "    chunker_version INTEGER NOT NULL, chunk_count INTEGER NOT NULL, truncated INTEGER NOT NULL DEFAULT "
    "0);\n"
    "CREATE TABLE IF NOT EXISTS chunk(\n"
    "    id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL REFERENCES file(id) ON DELETE CASCADE,\n"
    "    seq INTEGER NOT NULL, start INTEGER NOT NULL, \"end\" INTEGER NOT NULL, page INTEGER, heading "
    "TEXT,\n"
    "    snippet TEXT NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS chunk_file ON chunk(file_id);\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(content, tokenize='porter unicode61 "
    "remove_diacritics 2');\n"
    "CREATE TRIGGER IF NOT EXISTS chunk_gone AFTER DELETE ON chunk BEGIN\n"
    "    DELETE FROM chunk_fts WHERE rowid = old.id;\n"
    "END;\n"
    "CREATE TABLE IF NOT EXISTS vec(\n"
    "    chunk_id INTEGER PRIMARY KEY REFERENCES chunk(id) ON DELETE CASCADE, model TEXT NOT NULL,\n"
    "    scale REAL NOT NULL, v BLOB NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS upkeep(task TEXT PRIMARY KEY);";

// Pages of the full-text index merged per step: each step is its own short transaction.
constexpr std::int64_t kMergePagesPerStep = 500;

// Dates closer than this are the same date: the file system and a REAL column may
// round a modification date differently.
constexpr double kSameDate = 0.001;

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Prepared for one call and finalized when it goes out of scope; nothing when the
// statement cannot be prepared.
Statement prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

void bind(sqlite3_stmt* statement, const std::vector<PassageStore::Bind>& parameters) {
    int index = 1;
    for (const auto& parameter : parameters) {
        const auto& value = parameter.value;
        if (const auto* text = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, index, *real);
        } else if (const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value)) {
            if (blob->empty())
                sqlite3_bind_zeroblob(statement, index, 0);
            else
                sqlite3_bind_blob(statement, index, blob->data(), static_cast<int>(blob->size()),
                                  SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
        ++index;
    }
}

std::int64_t sizeOnDisk(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
}

} // namespace

// MARK: - Row

bool PassageStore::Row::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t PassageStore::Row::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double PassageStore::Row::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string PassageStore::Row::text(int column) const {
    const unsigned char* data = sqlite3_column_text(statement_, column);
    if (data == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(data),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::vector<std::uint8_t> PassageStore::Row::blob(int column) const {
    const auto bytes = blobBytes(column);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> PassageStore::Row::blobBytes(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// MARK: - Opening

PassageStore::PassageStore(const std::optional<std::string>& path)
    : filePath_(path), changes_(PassageChanges::forFile(path)) {
    try {
        open();
    } catch (...) {
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

PassageStore::~PassageStore() {
    if (db_ != nullptr) sqlite3_close(db_);
}

void PassageStore::open() {
    const std::string target = filePath_ ? *filePath_ : std::string(":memory:");
    // The database holds the text of the user's documents: it is made private before any
    // connection to it exists (see Index/DatabaseFile.h for why never through a descriptor).
    databasefile::configureLibrary();
    if (filePath_) databasefile::prepare(*filePath_);
    int rc = sqlite3_open_v2(target.c_str(), &db_, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        throw PassageError::open(message, db_ != nullptr ? sqlite3_extended_errcode(db_) : rc);
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    for (const char* script : {kPragmas, kSchema}) {
        char* error = nullptr;
        if (sqlite3_exec(db_, script, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw PassageError::sql(message, sqlite3_extended_errcode(db_));
        }
    }
}

void PassageStore::fail() const {
    throw PassageError::sql(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

// MARK: - Statement primitives

void PassageStore::rows(std::string_view sql, const std::vector<Bind>& parameters,
                        const std::function<void(const Row&)>& each) {
    Statement statement = prepare(db_, sql);
    if (!statement) fail();
    bind(statement.get(), parameters);
    const Row row(statement.get());
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        each(row);
}

void PassageStore::run(std::string_view sql, const std::vector<Bind>& parameters) {
    Statement statement = prepare(db_, sql);
    if (!statement) fail();
    bind(statement.get(), parameters);
    int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
}

void PassageStore::transaction(const std::function<void()>& body) {
    run("BEGIN IMMEDIATE");
    try {
        body();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        PassageError error = PassageError::sql(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

std::optional<std::int64_t> PassageStore::scalarInt(std::string_view sql,
                                                    const std::vector<Bind>& parameters) {
    std::optional<std::int64_t> value;
    rows(sql, parameters, [&](const Row& row) { value = row.integer(0); });
    return value;
}

// MARK: - Documents

bool PassageStore::needsIndexing(const std::string& path, Date mtime, std::int64_t size) {
    bool current = false;
    try {
        rows("SELECT mtime, size, chunker_version FROM file WHERE path = ?", {path}, [&](const Row& row) {
            current = std::fabs(row.real(0) - mtime.secondsSince1970) < kSameDate && row.integer(1) == size &&
                      row.integer(2) == PassageChunker::version;
        });
    } catch (const PassageError&) {
        return true;
    }
    return !current;
}

bool PassageStore::upsert(const std::string& path, Date mtime, std::int64_t size,
                          const std::vector<PassageChunk>& chunks, bool truncated) {
    if (!needsIndexing(path, mtime, size)) return false;
    changingPassages([&] {
        transaction([&] {
            run("DELETE FROM file WHERE path = ?", {path});
            run("INSERT INTO file(path, mtime, size, chunker_version, chunk_count, truncated) "
                "VALUES(?,?,?,?,?,?)",
                {path, mtime.secondsSince1970, size, PassageChunker::version, chunks.size(),
                 truncated ? 1 : 0});
            const std::int64_t fileID = sqlite3_last_insert_rowid(db_);
            for (const PassageChunk& chunk : chunks) {
                run("INSERT INTO chunk(file_id, seq, start, \"end\", page, heading, snippet) "
                    "VALUES(?,?,?,?,?,?,?)",
                    {fileID, chunk.seq, chunk.start, chunk.end, Bind::optional(chunk.page),
                     Bind::optional(chunk.heading), chunk.snippet});
                const std::int64_t chunkID = sqlite3_last_insert_rowid(db_);
                run("INSERT INTO chunk_fts(rowid, content) VALUES(?,?)", {chunkID, chunk.text});
            }
        });
    });
    return true;
}

std::vector<std::string> PassageStore::allPaths() {
    std::vector<std::string> paths;
    try {
        rows("SELECT path FROM file", {}, [&](const Row& row) { paths.push_back(row.text(0)); });
    } catch (const PassageError&) {
    }
    return paths;
}

// Every removal says in the file, in its own transaction, that the full-text index owes a
// merge: the words of the passages removed stay in its segments until they are merged.
void PassageStore::removeWhere(const std::string& condition, const std::vector<Bind>& values) {
    changingPassages([&] {
        transaction([&] {
            run("DELETE FROM file WHERE " + condition, values);
            if (sqlite3_changes(db_) > 0) {
                run("INSERT OR IGNORE INTO upkeep(task) VALUES('merge')");
                removedSinceGather_ = true;
            }
        });
    });
}

void PassageStore::remove(const std::string& path) {
    removeWhere("path = ?", {path});
}

void PassageStore::removeTree(const std::string& root) {
    // An empty or relative root names no folder; read as a prefix it would match every path.
    if (root.empty() || root.front() != '/') return;
    std::string folder = root;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    removeWhere("path = ? OR (path >= ? AND path < ?)",
                {folder, paths::rangeStart(folder), paths::rangeEnd(folder)});
}

void PassageStore::removeRanges(const pathranges::Ranges& ranges) {
    for (const pathranges::Range& range : ranges) {
        std::vector<Bind> values{range.from};
        std::string condition = "path >= ?";
        if (range.to) {
            condition += " AND path < ?";
            values.emplace_back(*range.to);
        }
        if (!scalarInt("SELECT 1 FROM file WHERE " + condition + " LIMIT 1", values)) continue;
        removeWhere(condition, values);
    }
}

void PassageStore::clear() {
    removeWhere("1", {});
}

// MARK: - Merging away removed text

bool PassageStore::mergeOwed() {
    try {
        return scalarInt("SELECT 1 FROM upkeep WHERE task = 'merge'").has_value();
    } catch (const PassageError&) {
        return false;
    }
}

bool PassageStore::mergeTextStep() {
    // A negative count gathers every segment into one new level and merges that many pages of
    // them. It gathers again at every step that finds a segment outside that level, so that
    // passages written between two steps started the merge afresh each time: only the first
    // step of a merge gathers, and the steps after it carry on with a positive count, which
    // merges the merge under way (and any level of as many segments as FTS5 merges at once).
    // Once it ended, the passages removed after it gathered are merged by another that
    // gathers. The pages freed are overwritten (secure_delete).
    const bool gather = !mergeGathered_;
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    run("INSERT INTO chunk_fts(chunk_fts, rank) VALUES('merge', ?)",
        {gather ? -kMergePagesPerStep : kMergePagesPerStep});
    if (gather) {
        mergeGathered_ = true;
        removedSinceGather_ = false;
    }
    // A step carrying on may find new segments to merge at every step while passages keep
    // coming: the merge ends once the index says no merge is under way.
    std::optional<bool> underWay;
    rows("SELECT block FROM chunk_fts_data WHERE id = 10", {},
         [&](const Row& row) {
             const std::span<const std::uint8_t> block = row.blobBytes(0);
             underWay = fulltextstructure::mergeUnderWay(
                 std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
         });
    const bool changed = sqlite3_total_changes64(db_) - before >= 2;
    if (underWay.value_or(changed)) {
        // A merge of few segments waits while a level written since holds as many but fewer
        // than FTS5 merges at once: the next step gathers them all.
        if (!changed) mergeGathered_ = false;
        return true;
    }
    mergeGathered_ = false;
    if (removedSinceGather_) return true;
    run("DELETE FROM upkeep WHERE task = 'merge'");
    return false;
}

bool PassageStore::truncateLog() {
    return sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

// MARK: - Counts and health

std::int64_t PassageStore::count() {
    try {
        return scalarInt("SELECT COUNT(*) FROM chunk").value_or(0);
    } catch (const PassageError&) {
        return 0;
    }
}

std::int64_t PassageStore::fileCount() {
    try {
        return scalarInt("SELECT COUNT(*) FROM file").value_or(0);
    } catch (const PassageError&) {
        return 0;
    }
}

std::int64_t PassageStore::diskBytes() {
    if (filePath_)
        return sizeOnDisk(*filePath_) + sizeOnDisk(*filePath_ + "-wal") + sizeOnDisk(*filePath_ + "-shm");
    try {
        return scalarInt("PRAGMA page_count").value_or(0) * scalarInt("PRAGMA page_size").value_or(0);
    } catch (const PassageError&) {
        return 0;
    }
}

std::optional<PassageStore::FileInfo> PassageStore::fileInfo(const std::string& path) {
    std::optional<FileInfo> info;
    try {
        rows("SELECT chunk_count, truncated FROM file WHERE path = ?", {path}, [&](const Row& row) {
            info = FileInfo{row.integer(0), row.integer(1) != 0};
        });
    } catch (const PassageError&) {
        return std::nullopt;
    }
    return info;
}

bool PassageStore::quickCheck() {
    try {
        std::optional<std::string> last;
        rows("PRAGMA quick_check", {}, [&](const Row& row) { last = row.text(0); });
        if (last != "ok") return false;
        run("INSERT INTO chunk_fts(chunk_fts, rank) VALUES('integrity-check', 1)");
        return true;
    } catch (const PassageError&) {
        return false;
    }
}

// MARK: - Reading passages

std::vector<std::int64_t> PassageStore::matchChunkIDs(const std::string& expression, std::int64_t limit) {
    std::vector<std::int64_t> ids;
    try {
        rows("SELECT rowid FROM chunk_fts WHERE chunk_fts MATCH ? ORDER BY bm25(chunk_fts) LIMIT ?",
             {expression, limit}, [&](const Row& row) { ids.push_back(row.integer(0)); });
    } catch (const PassageError&) {
        return {};
    }
    return ids;
}

std::int64_t PassageStore::countMatches(const std::string& expression, std::int64_t cap) {
    try {
        return scalarInt("SELECT count(*) FROM (SELECT 1 FROM chunk_fts WHERE chunk_fts MATCH ? LIMIT ?)",
                         {expression, std::max<std::int64_t>(cap, 0)})
            .value_or(0);
    } catch (const PassageError&) {
        return 0;
    }
}

std::vector<std::int64_t> PassageStore::newestMatches(const std::string& expression, std::int64_t limit) {
    std::vector<std::int64_t> ids;
    try {
        rows("SELECT rowid FROM chunk_fts WHERE chunk_fts MATCH ? ORDER BY rowid DESC LIMIT ?",
             {expression, std::max<std::int64_t>(limit, 0)},
             [&](const Row& row) { ids.push_back(row.integer(0)); });
    } catch (const PassageError&) {
        return {};
    }
    return ids;
}

std::vector<StoredChunk> PassageStore::chunks(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    std::string sql =
        "SELECT c.id, f.path, c.seq, c.start, c.\"end\", c.page, c.heading, substr(c.snippet, 1, ?), "
        "substr(t.content, 1, ?)\n"
        "FROM chunk c JOIN file f ON f.id = c.file_id JOIN chunk_fts t ON t.rowid = c.id WHERE c.id IN (";
    // Rows written before passages were bounded in bytes are cut here, so no row read is
    // larger than a passage made now: first to as many characters as bytes allowed (a
    // character has at least one byte), then to the bytes.
    std::vector<Bind> parameters;
    parameters.reserve(ids.size() + 2);
    parameters.emplace_back(static_cast<std::int64_t>(PassageChunker::maxSnippetBytes));
    parameters.emplace_back(static_cast<std::int64_t>(PassageChunker::maxTextBytes));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        sql += i == 0 ? "?" : ",?";
        parameters.emplace_back(ids[i]);
    }
    sql += ")";
    std::vector<StoredChunk> out;
    try {
        rows(sql, parameters, [&](const Row& row) {
            StoredChunk chunk;
            chunk.id = row.integer(0);
            chunk.path = row.text(1);
            chunk.seq = row.integer(2);
            chunk.start = row.integer(3);
            chunk.end = row.integer(4);
            if (!row.isNull(5)) chunk.page = row.integer(5);
            if (!row.isNull(6)) chunk.heading = row.text(6);
            chunk.snippet = std::string(text::bytePrefix(row.text(7), PassageChunker::maxSnippetBytes));
            chunk.text = std::string(text::bytePrefix(row.text(8), PassageChunker::maxTextBytes));
            out.push_back(std::move(chunk));
        });
    } catch (const PassageError&) {
        return {};
    }
    return out;
}

} // namespace tarvello
