// The statement wrapper and the connection's cache of prepared statements.

#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"

#include <sqlite3.h>

namespace tarvello {

namespace {

// The last branch relies on a Bind holding a string, an integer or a double, as std::get throws
// for anything else. SQLITE_TRANSIENT makes SQLite copy the text during the call, so the bound
// string may be gone by the time the statement is stepped.
void bindValue(sqlite3_stmt* statement, int index, const FileIndex::Bind& value) {
    if (const auto* text = std::get_if<std::string>(&value.value)) {
        sqlite3_bind_text(statement, index, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (const auto* number = std::get_if<std::int64_t>(&value.value)) {
        sqlite3_bind_int64(statement, index, *number);
    } else {
        sqlite3_bind_double(statement, index, std::get<double>(value.value));
    }
}

} // namespace

// MARK: - Statement

FileIndex::Statement::Statement(Statement&& other) noexcept : handle_(std::move(other.handle_)) {}

// Resetting ends a read left half way, and clearing the bindings keeps these values from reaching
// the next user of the same cached statement. Finalizing is left to the last owner of the handle.
// A moved-from Statement has an empty handle and skips both.
FileIndex::Statement::~Statement() {
    if (handle_) {
        sqlite3_reset(handle_.get());
        sqlite3_clear_bindings(handle_.get());
    }
}

void FileIndex::Statement::bind(std::initializer_list<Bind> values) {
    // SQLite numbers parameters from 1, while the column readers below count from 0.
    int index = 1;
    for (const Bind& value : values)
        bindValue(handle_.get(), index++, value);
}

void FileIndex::Statement::bind(const std::vector<Bind>& values) {
    int index = 1;
    for (const Bind& value : values)
        bindValue(handle_.get(), index++, value);
}

// Errors go through the owner when there is one, so that its damage report can see them; without
// an owner the same message and extended code are thrown directly.
bool FileIndex::Statement::step() {
    int rc = sqlite3_step(handle_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3* db = sqlite3_db_handle(handle_.get());
    if (owner_ != nullptr) throw owner_->failure(sqlite3_errmsg(db));
    throw IndexError::sql(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

void FileIndex::Statement::run() {
    while (step()) {
    }
}

bool FileIndex::Statement::isNull(int column) const {
    return sqlite3_column_type(handle_.get(), column) == SQLITE_NULL;
}

std::int64_t FileIndex::Statement::integer(int column) const {
    return sqlite3_column_int64(handle_.get(), column);
}

double FileIndex::Statement::real(int column) const {
    return sqlite3_column_double(handle_.get(), column);
}

std::string FileIndex::Statement::text(int column) const {
    return std::string(bytes(column));
}

// The text is fetched before its length because that call may convert the value to UTF-8, and the
// length must be that of the converted form. The view points into SQLite's memory and ends with
// the next step or reset; text() makes a copy that outlasts it. NULL gives an empty view.
std::string_view FileIndex::Statement::bytes(int column) const {
    const unsigned char* data = sqlite3_column_text(handle_.get(), column);
    if (data == nullptr) return {};
    int length = sqlite3_column_bytes(handle_.get(), column);
    return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)};
}

// MARK: - Statements

std::string FileIndex::errorMessage() const {
    return sqlite3_errmsg(db_);
}

// The extended code is read from the connection's latest call, so this must run before another
// SQLite call replaces it. The error is returned, not thrown, after the damage report has had its
// chance to run.
IndexError FileIndex::failure(const std::string& message) const {
    IndexError error = IndexError::sql(message, sqlite3_extended_errcode(db_));
    if (damageReport_ && (databasefile::isDamageCode(error.code()) || databasefile::isDamageMessage(message)))
        damageReport_(error);
    return error;
}

void FileIndex::execute(const char* script) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, script, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is copied first because the buffer belongs to SQLite and is freed on the
        // next line.
        std::string message = error != nullptr ? error : errorMessage();
        sqlite3_free(error);
        throw failure(message);
    }
}

// A use count of 1 means that only the cache holds the statement. The Statement handed out holds a
// second reference, which is how a nested request for the same text notices that it is taken.
FileIndex::Statement FileIndex::prepared(std::string_view sql) {
    auto found = statements_.find(sql);
    // A cached statement that is still in use (a nested use of the same text)
    // is not shared: that use gets a statement of its own, not cached.
    if (found != statements_.end() && found->second.use_count() == 1) return Statement(found->second, this);

    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    if (rc != SQLITE_OK || raw == nullptr) {
        std::string message = errorMessage();
        sqlite3_finalize(raw);
        // Text with nothing but blanks or comments prepares without error yet gives no statement,
        // so there is no SQLite error to pass to failure().
        if (rc == SQLITE_OK) throw IndexError::sql("empty statement", 0);
        throw failure(message);
    }
    std::shared_ptr<sqlite3_stmt> handle(raw, [](sqlite3_stmt* s) { sqlite3_finalize(s); });
    if (found != statements_.end()) return Statement(std::move(handle), this);
    // At the limit the whole cache is emptied, not just one entry.
    if (statements_.size() >= statementCacheLimit) flushStatements();
    statements_.emplace(std::string(sql), handle);
    return Statement(std::move(handle), this);
}

void FileIndex::flushStatements() {
    // A statement still in use is finalized when its user lets it go.
    statements_.clear();
}

// The slot is prepared on first use and kept by its holder, outside the cache and its limit.
// Unlike prepared(), this does not look for a use in progress: a second Statement on the same slot
// would share its bindings and position, so one use must end before the next begins.
FileIndex::Statement FileIndex::writeStatement(std::shared_ptr<sqlite3_stmt>& slot, const char* sql) {
    if (!slot) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK ||
            raw == nullptr) {
            std::string message = errorMessage();
            sqlite3_finalize(raw);
            throw failure(message);
        }
        slot.reset(raw, [](sqlite3_stmt* s) { sqlite3_finalize(s); });
    }
    return Statement(slot, this);
}

} // namespace tarvello
