/*
 * Keeps quantized vectors in an SQLite table and answers nearest-file searches from a copy in
 * memory. A write goes to the table first and then raises the change counter; it never touches the
 * copy. A search compares the counter with the one its copy was loaded under, reloads if they
 * differ, and then scores every row. Both sides depend on one fixed vector length, checked when a
 * vector is stored, when it is loaded and when a query arrives.
 */
#include "Meaning/SemanticStore.h"

#include "Index/DatabaseFile.h"
#include "Index/IndexError.h"
#include "Meaning/Quantizer.h"

#include <sqlite3.h>

#include <algorithm>

namespace tarvello {

namespace {

// One prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    // A failed prepare leaves the pointer null, which finalize accepts, so callers need only check
    // ok().
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

// Reads the message and code at once, because a later call on the connection replaces them. In a
// throw, this runs before unwinding finalizes the statement.
IndexError sqlError(sqlite3* db) { return IndexError::sql(sqlite3_errmsg(db), sqlite3_extended_errcode(db)); }

void execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw sqlError(db);
}

} // namespace

SemanticStore::SemanticStore(std::optional<std::string> path, std::string embedderID, std::int64_t dimension)
    : embedderID_(std::move(embedderID)), dimension_(dimension) {
    // Made private before any connection to it exists (see Index/DatabaseFile.h).
    databasefile::configureLibrary();
    if (path) databasefile::prepare(*path);
    const std::string file = path.value_or(":memory:");
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. Its error code must be
        // read before the close, and it is null only when memory ran out.
        const int code = db_ ? sqlite3_extended_errcode(db_) : 0;
        sqlite3_close(db_);
        db_ = nullptr;
        throw IndexError::open("semantic store", code);
    }
    // A constructor that throws never gets its destructor run, so the connection has to be closed
    // here.
    try {
        execute(db_, "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT); "
                     "CREATE TABLE IF NOT EXISTS vec(path TEXT PRIMARY KEY, v BLOB NOT NULL);");
        // Identifier m with length 3 gives "m|3", so a change of either part makes the stamps
        // differ.
        const std::string stamp = embedderID_ + "|" + std::to_string(dimension_);
        const std::optional<std::string> stored = scalarText("SELECT v FROM meta WHERE k='embedder'");
        // Vectors of another model or another length are never kept.
        if (stored && *stored != stamp) execute(db_, "DELETE FROM vec;");
        // The stamp is written after the delete. If the program stopped between the two, the old
        // stamp would remain and the next opening would delete again.
        Statement put(db_, "INSERT OR REPLACE INTO meta(k,v) VALUES('embedder',?)");
        if (!put.ok()) throw sqlError(db_);
        sqlite3_bind_text(put.get(), 1, stamp.c_str(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(put.get()) != SQLITE_DONE) throw sqlError(db_);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SemanticStore::~SemanticStore() { sqlite3_close(db_); }

// Gives nothing both for no row and for an SQL NULL; a failed statement throws instead.
std::optional<std::string> SemanticStore::scalarText(const char* sql) {
    Statement statement(db_, sql);
    if (!statement.ok()) throw sqlError(db_);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        if (!text) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    }
    if (step != SQLITE_DONE) throw sqlError(db_);
    return std::nullopt;
}

void SemanticStore::upsert(const std::string& path, const std::vector<float>& vector) {
    // This check keeps every stored blob at one byte per dimension, the width loadCache expects.
    if (static_cast<std::int64_t>(vector.size()) != dimension_) return;
    const std::optional<std::vector<std::int8_t>> quantized = Quantizer::quantize(vector);
    if (!quantized) return;
    Statement statement(db_, "INSERT OR REPLACE INTO vec(path,v) VALUES(?,?)");
    if (!statement.ok()) throw sqlError(db_);
    sqlite3_bind_text(statement.get(), 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement.get(), 2, quantized->data(), static_cast<int>(quantized->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) throw sqlError(db_);
    // Raised only after the row is written. Raised earlier, a search could load the old rows and
    // record them under the new number.
    markChanged();
}

void SemanticStore::remove(const std::string& path) {
    Statement statement(db_, "DELETE FROM vec WHERE path = ?");
    if (!statement.ok()) return;
    sqlite3_bind_text(statement.get(), 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement.get());
    // The counter goes up even when no row matched; that costs one reload at the next search.
    markChanged();
}

void SemanticStore::clear() {
    execute(db_, "DELETE FROM vec");
    markChanged();
}

std::int64_t SemanticStore::count() {
    try {
        const std::optional<std::string> text = scalarText("SELECT COUNT(*) FROM vec");
        // The number arrives as text, and a failed query or conversion ends in the catch below.
        return text ? std::stoll(*text) : 0;
    } catch (...) {
        return 0;
    }
}

bool SemanticStore::has(const std::string& path) {
    Statement statement(db_, "SELECT 1 FROM vec WHERE path = ?");
    if (!statement.ok()) return false;
    sqlite3_bind_text(statement.get(), 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

// Caller holds cacheLock_.
void SemanticStore::loadCache() {
    // The generation is read before the table: a change that lands while the rows are read
    // leaves the matrix marked out of date, so the next search reads the table again.
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    // An empty cacheGeneration_ equals no number, so the first search always loads.
    if (cacheGeneration_ == generation) return;
    cachePaths_.clear();
    cacheData_.clear();
    // Cleared before the query, so a failed prepare leaves the matrix marked invalid and the next
    // search tries again.
    cacheGeneration_.reset();
    Statement statement(db_, "SELECT path, v FROM vec");
    if (!statement.ok()) return;
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(dimension_, 0));
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const unsigned char* path = sqlite3_column_text(statement.get(), 0);
        const void* blob = sqlite3_column_blob(statement.get(), 1);
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 1));
        // A row of the wrong width is skipped whole. Path i must stay in step with the bytes from
        // i * width, or results would name the wrong files.
        if (!path || !blob || bytes != width) continue;
        cachePaths_.emplace_back(reinterpret_cast<const char*>(path));
        const auto* values = static_cast<const std::int8_t*>(blob);
        cacheData_.insert(cacheData_.end(), values, values + width);
    }
    if (afterLoadForTesting) afterLoadForTesting();
    // Stores the number read at the start, not the current one, which may have moved on.
    cacheGeneration_ = generation;
}

std::vector<SemanticStore::Neighbour> SemanticStore::nearest(const std::vector<float>& query, std::int64_t k,
                                                             float minSimilarity) {
    // Rejecting k of 0 or less here also makes the later cast to an unsigned size valid.
    if (static_cast<std::int64_t>(query.size()) != dimension_ || k <= 0) return {};
    const std::optional<std::vector<std::int8_t>> q = Quantizer::quantize(query);
    if (!q) return {};

    // Held to the end, because the kept row numbers point into the matrix and another search could
    // reload it.
    std::lock_guard lock(cacheLock_);
    loadCache();
    const std::size_t rows = cachePaths_.size();
    if (rows == 0) return {};
    const auto width = static_cast<std::size_t>(dimension_);

    std::vector<std::pair<float, std::size_t>> kept; // similarity, row
    for (std::size_t row = 0; row < rows; ++row) {
        // With a width of 3, row 2 covers bytes 6 to 8.
        const float similarity = Quantizer::dot(*q, std::span(cacheData_.data() + row * width, width));
        if (similarity >= minSimilarity) kept.emplace_back(similarity, row);
    }
    // Most similar first; equal similarities keep the order of the table.
    auto better = [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); };
    const std::size_t take = std::min<std::size_t>(kept.size(), static_cast<std::size_t>(k));
    // Orders only the first take entries, which is cheaper than a full sort for a small k. The
    // algorithm is not stable, so the comparison itself has to settle ties by row.
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(take), kept.end(), better);

    std::vector<Neighbour> out;
    out.reserve(take);
    for (std::size_t i = 0; i < take; ++i)
        out.push_back({cachePaths_[kept[i].second], kept[i].first});
    return out;
}

} // namespace tarvello
