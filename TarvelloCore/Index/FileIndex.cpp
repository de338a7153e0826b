#include "Index/FileIndex.h"

#include "Index/AlternateNames.h"
#include "Index/DatabaseFile.h"
#include "Index/KnownFiles.h"
#include "Index/NameIndex.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <sqlite3.h>

namespace tarvello {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX; // 0x10006
constexpr int kBusyTimeoutMs = 3000;

constexpr const char* kPragmas =
    "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
    "PRAGMA temp_store=MEMORY; PRAGMA journal_size_limit=2097152;";

constexpr const char* kFirstSchema =
    "CREATE TABLE IF NOT EXISTS files(\n"
    "    id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, name TEXT NOT NULL, ext TEXT NOT NULL, kind TEXT "
    "NOT NULL,\n"
    "    size INTEGER NOT NULL, mtime REAL NOT NULL);\n"
    "CREATE INDEX IF NOT EXISTS files_kind ON files(kind);\n"
    "CREATE INDEX IF NOT EXISTS files_mtime ON files(mtime);\n"
    "CREATE TABLE IF NOT EXISTS usage(path TEXT PRIMARY KEY, count INTEGER NOT NULL, last REAL NOT NULL);";

constexpr const char* kReaderPragmas = "PRAGMA mmap_size=536870912; PRAGMA cache_size=-32768;";

// The part of a path-range condition shared by removeTree's statements.
constexpr const char* kTreeCondition = "path = ? OR (path >= ? AND path < ?)";

// "/a/b" and "/a/b/" both give "/a/b/".
std::string folderPrefix(std::string_view folder) {
    std::string prefix(folder);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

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

FileIndex::Statement::~Statement() {
    if (handle_) {
        sqlite3_reset(handle_.get());
        sqlite3_clear_bindings(handle_.get());
    }
}

void FileIndex::Statement::bind(std::initializer_list<Bind> values) {
    int index = 1;
    for (const Bind& value : values)
        bindValue(handle_.get(), index++, value);
}

void FileIndex::Statement::bind(const std::vector<Bind>& values) {
    int index = 1;
    for (const Bind& value : values)
        bindValue(handle_.get(), index++, value);
}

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

std::string_view FileIndex::Statement::bytes(int column) const {
    const unsigned char* data = sqlite3_column_text(handle_.get(), column);
    if (data == nullptr) return {};
    int length = sqlite3_column_bytes(handle_.get(), column);
    return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)};
}

// MARK: - Opening

FileIndex::FileIndex(const std::optional<std::string>& path) {
    try {
        open(path);
    } catch (...) {
        flushStatements();
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

FileIndex::FileIndex(const std::string& path, Access access) {
    try {
        if (access == Access::readOnly) {
            openReadOnly(path);
        } else if (access == Access::sharedMemory) {
            open(path, true);
        } else {
            open(path);
        }
    } catch (...) {
        flushStatements();
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

FileIndex::~FileIndex() {
    flushStatements();
    writes_ = {};
    if (db_ != nullptr) sqlite3_close(db_);
}

// Connections to a database file are made only through SQLite (and databasefile::prepare
// before the first): an own descriptor of the file, opened and closed in this process,
// would drop the locks of every connection the process holds on it (DatabaseFile.h).
void FileIndex::open(const std::optional<std::string>& path, bool sharedMemory) {
    databasefile::configureLibrary();
    std::string target = path ? *path : std::string(":memory:");
    if (sharedMemory)
        target = "file:" + paths::lastComponent(target) + "?mode=memory&cache=shared";
    else if (path)
        databasefile::prepare(*path);
    int rc =
        sqlite3_open_v2(target.c_str(), &db_, kOpenFlags | (sharedMemory ? SQLITE_OPEN_URI : 0), nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        throw IndexError::open(message, db_ != nullptr ? sqlite3_extended_errcode(db_) : rc);
    }
    if (!path) names_ = std::make_shared<NameIndex>();
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Connections of one shared in-memory index read what the others are writing rather
    // than failing on their table locks.
    if (sharedMemory) execute("PRAGMA read_uncommitted=1");
    // Before anything else: the page size applies only while the file is still empty.
    execute(("PRAGMA page_size=" + std::to_string(newFilePageBytes)).c_str());
    execute(kPragmas);
    execute(kFirstSchema);
    migrateToContentless();
    execute(fullTextSchema(libraryVersion()).c_str());
    setFullTextPendingBytes();
    sqlite3_exec(db_, "DROP TABLE IF EXISTS names_tri", nullptr, nullptr, nullptr);
}

void FileIndex::openReadOnly(const std::string& path) {
    db_ = databasefile::openReadOnly(path, kBusyTimeoutMs);
    // The first statement reads the schema: a file that is no index, or whose schema is
    // damaged, fails here rather than in a later search.
    Statement probe = prepared("SELECT 1 FROM files LIMIT 1");
    probe.run();
}

int FileIndex::libraryVersion() {
    return sqlite3_libversion_number();
}

std::string FileIndex::fullTextSchema(int libraryVersion) {
    std::string script = "CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(name, path, content";
    if (libraryVersion >= contentlessDeleteVersion) script += ", content='', contentless_delete=1";
    script +=
        ", tokenize='unicode61 remove_diacritics 2', prefix='3');\n"
        "CREATE VIRTUAL TABLE IF NOT EXISTS fts_vocab USING fts5vocab(fts, 'row');\n"
        "CREATE VIRTUAL TABLE IF NOT EXISTS fts_vocab_col USING fts5vocab(fts, 'col');\n"
        "CREATE VIRTUAL TABLE IF NOT EXISTS fts_vocab_instance USING fts5vocab(fts, 'instance');\n"
        "CREATE TABLE IF NOT EXISTS choices(q TEXT NOT NULL, path TEXT NOT NULL, count INTEGER NOT NULL, "
        "last REAL NOT NULL, PRIMARY KEY(q, path));";
    return script;
}

bool FileIndex::needsContentlessMigration(std::string_view createSql) {
    if (createSql.find("contentless_delete") == std::string_view::npos) return true;
    return createSql.find("prefix='2 3'") != std::string_view::npos;
}

void FileIndex::migrateToContentless() {
    migrateToContentless(libraryVersion());
}

void FileIndex::migrateToContentless(int libraryVersion) {
    if (libraryVersion < contentlessDeleteVersion) return;
    std::optional<std::string> createSql;
    try {
        Statement statement = prepared("SELECT sql FROM sqlite_master WHERE type='table' AND name='fts'");
        while (statement.step())
            createSql = statement.text(0);
    } catch (const IndexError&) {
        return;
    }
    if (!createSql || !needsContentlessMigration(*createSql)) return;
    transaction([&] {
        execute("DROP TABLE IF EXISTS fts_vocab");
        execute("DROP TABLE IF EXISTS fts_vocab_col");
        execute("DROP TABLE IF EXISTS fts_vocab_instance");
        execute("DROP TABLE IF EXISTS fts");
        execute("DELETE FROM files");
    });
    flushStatements();
    writes_ = {};
    migratedFromFullTextCopy_ = true;
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE); VACUUM;", nullptr, nullptr, nullptr);
}

// MARK: - Statements

std::string FileIndex::errorMessage() const {
    return sqlite3_errmsg(db_);
}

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
        std::string message = error != nullptr ? error : errorMessage();
        sqlite3_free(error);
        throw failure(message);
    }
}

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
        if (rc == SQLITE_OK) throw IndexError::sql("empty statement", 0);
        throw failure(message);
    }
    std::shared_ptr<sqlite3_stmt> handle(raw, [](sqlite3_stmt* s) { sqlite3_finalize(s); });
    if (found != statements_.end()) return Statement(std::move(handle), this);
    if (statements_.size() >= statementCacheLimit) flushStatements();
    statements_.emplace(std::string(sql), handle);
    return Statement(std::move(handle), this);
}

void FileIndex::flushStatements() {
    // A statement still in use is finalized when its user lets it go.
    statements_.clear();
}

// MARK: - Transactions

void FileIndex::rollbackIfOpen() {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void FileIndex::transaction(const std::function<void()>& body) {
    // Inside the open batch, or inside an outer transaction() (a removal within a
    // caller's transaction), the body joins what is open.
    if (batchOpen_ || inTransaction_) {
        body();
        return;
    }
    execute("BEGIN IMMEDIATE");
    inTransaction_ = true;
    try {
        body();
    } catch (...) {
        inTransaction_ = false;
        rollbackIfOpen();
        throw;
    }
    inTransaction_ = false;
    try {
        execute("COMMIT");
    } catch (const IndexError&) {
        // A failed COMMIT can leave the transaction open (a busy database, a
        // deferred constraint); close it so later writes start cleanly.
        rollbackIfOpen();
        throw;
    }
}

void FileIndex::beginBatch() {
    if (batchOpen_) return;
    execute("BEGIN IMMEDIATE");
    batchOpen_ = true;
}

void FileIndex::commitBatch() {
    if (!batchOpen_) return;
    batchOpen_ = false;
    try {
        execute("COMMIT");
    } catch (const IndexError&) {
        rollbackIfOpen();
        throw;
    }
}

// MARK: - Attaching

std::shared_ptr<NameIndex> FileIndex::names() const {
    std::lock_guard hold(namesLock_);
    return names_;
}

void FileIndex::setNames(std::shared_ptr<NameIndex> names) {
    std::lock_guard hold(namesLock_);
    names_ = std::move(names);
}

void FileIndex::tuneForReading() {
    sqlite3_exec(db_, kReaderPragmas, nullptr, nullptr, nullptr);
}

void FileIndex::loadNames(NameIndex& into, const AppDisplayNames& displayNames) {
    // The storage is reserved from the row count, which SQLite counts on the smallest index,
    // and a generous share of name bytes per row: summing the lengths of the names would read
    // the whole table once more, a third of the load's time, and the spare is trimmed below.
    constexpr std::int64_t nameBytesPerRow = 40;
    std::int64_t rows = 0;
    try {
        Statement totals = prepared("SELECT COUNT(*) FROM files");
        while (totals.step())
            rows = totals.integer(0);
    } catch (const IndexError&) {
        rows = 0;
    }
    rows = std::max<std::int64_t>(rows, 0);
    into.reserve(static_cast<std::size_t>(rows), static_cast<std::size_t>(rows * nameBytesPerRow));

    readNames(into, displayNames, "SELECT id, name, kind, mtime, path FROM files", {});
    into.trimToFit();
}

void FileIndex::loadNamesAfter(NameIndex& into, const AppDisplayNames& displayNames, std::int64_t id) {
    readNames(into, displayNames, "SELECT id, name, kind, mtime, path FROM files WHERE id > ?", {Bind(id)});
}

void FileIndex::readNames(NameIndex& into, const AppDisplayNames& displayNames, const std::string& sql,
                          const std::vector<Bind>& values) {
    std::vector<NameIndex::Entry> batch;
    try {
        Statement statement = prepared(sql);
        statement.bind(values);
        while (statement.step()) {
            NameIndex::Entry entry;
            entry.id = statement.integer(0);
            std::string name = statement.text(1);
            entry.kind = fileKind::fromRawValue(statement.bytes(2)).value_or(FileKind::other);
            entry.modified = Date(statement.real(3));
            std::vector<std::string> alternates;
            if (entry.kind == FileKind::app) {
                FileRecord app;
                app.path = statement.text(4);
                app.name = name;
                app.ext = paths::lowercasedExtension(paths::lastComponent(app.path));
                app.kind = FileKind::app;
                app.modified = entry.modified;
                alternates = alternateNames::forRecord(app, displayNames);
            }
            entry.name = NameIndex::withAlternates(name, alternates);
            if (batch.empty()) batch.reserve(loadBatchSize);
            batch.push_back(std::move(entry));
            if (batch.size() >= loadBatchSize) {
                into.load(batch);
                batch.clear();
            }
        }
    } catch (const IndexError&) {
        // A failing read leaves a partly filled name index.
    }
    if (!batch.empty()) into.load(batch);
}

std::int64_t FileIndex::highestFileID() {
    Statement statement = prepared("SELECT MAX(id) FROM files");
    return statement.step() ? statement.integer(0) : 0;
}

// MARK: - Writing

std::string FileIndex::nameColumn(std::string_view name, const std::vector<std::string>& alternateNames) {
    std::string column = words::spaced(name);
    std::string plain = words::unsplit(name);
    if (plain != column) {
        column += ' ';
        column += plain;
    }
    for (const std::string& alternate : alternateNames) {
        column += ' ';
        column += words::spaced(alternate);
    }
    return column;
}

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

namespace {

// Binds text the caller keeps alive until the statement has run: SQLite reads it in place.
// An empty text is bound as one, never as NULL.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

} // namespace

void FileIndex::upsert(const FileRecord& record, const std::optional<std::string>& content,
                       const std::vector<std::string>& alternateNames, bool likelyNew) {
    const std::string_view kind = fileKind::rawValue(record.kind);
    // True when the row was added; false when the path is indexed already.
    auto insertFile = [&] {
        Statement insert = writeStatement(
            writes_.insert, "INSERT OR IGNORE INTO files(path,name,ext,kind,size,mtime) VALUES(?,?,?,?,?,?)");
        sqlite3_stmt* raw = insert.get();
        bindText(raw, 1, record.path);
        bindText(raw, 2, record.name);
        bindText(raw, 3, record.ext);
        bindText(raw, 4, kind);
        sqlite3_bind_int64(raw, 5, record.size);
        sqlite3_bind_double(raw, 6, record.modified.secondsSince1970);
        insert.run();
        return sqlite3_changes(db_) > 0;
    };
    transaction([&] {
        std::optional<std::int64_t> id;
        if (likelyNew && insertFile()) id = sqlite3_last_insert_rowid(db_);
        if (!id) {
            {
                Statement find = writeStatement(writes_.find, "SELECT id FROM files WHERE path = ?");
                bindText(find.get(), 1, record.path);
                while (find.step())
                    id = find.integer(0);
            }
            if (id) {
                Statement update = writeStatement(
                    writes_.update, "UPDATE files SET name=?, ext=?, kind=?, size=?, mtime=? WHERE id=?");
                sqlite3_stmt* raw = update.get();
                bindText(raw, 1, record.name);
                bindText(raw, 2, record.ext);
                bindText(raw, 3, kind);
                sqlite3_bind_int64(raw, 4, record.size);
                sqlite3_bind_double(raw, 5, record.modified.secondsSince1970);
                sqlite3_bind_int64(raw, 6, *id);
                update.run();
                Statement dropText = writeStatement(writes_.dropText, "DELETE FROM fts WHERE rowid = ?");
                sqlite3_bind_int64(dropText.get(), 1, *id);
                dropText.run();
            } else {
                insertFile();
                id = sqlite3_last_insert_rowid(db_);
            }
        }
        if (auto attached = names())
            attached->set(*id, record.name, record.kind, record.modified, alternateNames);

        std::string_view document;
        std::string cut;
        if (content) {
            // A text of at most this many bytes cannot hold more characters.
            if (content->size() <= contentCharacters) {
                document = *content;
            } else {
                cut = text::graphemePrefix(*content, contentCharacters);
                document = cut;
            }
        }
        const std::string nameText = nameColumn(record.name, alternateNames);
        const std::string pathText = words::spaced(record.path);
        Statement insertText =
            writeStatement(writes_.insertText, "INSERT INTO fts(rowid,name,path,content) VALUES(?,?,?,?)");
        sqlite3_stmt* raw = insertText.get();
        sqlite3_bind_int64(raw, 1, *id);
        bindText(raw, 2, nameText);
        bindText(raw, 3, pathText);
        bindText(raw, 4, document);
        insertText.run();
    });
}

void FileIndex::remove(const std::string& path) {
    transaction([&] {
        std::optional<std::int64_t> id;
        {
            Statement find = prepared("SELECT id FROM files WHERE path = ?");
            find.bind({path});
            while (find.step())
                id = find.integer(0);
        }
        if (id) removeId(*id);
    });
}

void FileIndex::remove(std::int64_t id) {
    // One transaction, so the file's two rows never get out of step.
    transaction([&] { removeId(id); });
}

void FileIndex::removeId(std::int64_t id) {
    if (auto attached = names()) attached->remove(id);
    Statement dropText = prepared("DELETE FROM fts WHERE rowid = ?");
    dropText.bind({id});
    dropText.run();
    Statement dropFile = prepared("DELETE FROM files WHERE id = ?");
    dropFile.bind({id});
    dropFile.run();
    removedSinceMerge_ += sqlite3_changes64(db_);
}

std::string FileIndex::pathRangeEnd(std::string_view prefix) {
    std::string end(prefix);
    if (!end.empty()) end.pop_back();
    end += '0';
    return end;
}

void FileIndex::removeTree(const std::string& folder) {
    const std::string prefix = folderPrefix(folder);
    const std::string end = pathRangeEnd(prefix);
    // The folder's own row is stored without a trailing "/": "/a/b/" removes "/a/b" too.
    std::string own = folder;
    while (own.size() > 1 && own.back() == '/')
        own.pop_back();
    const std::string condition = kTreeCondition;
    transaction([&] {
        if (auto attached = names()) {
            std::vector<std::int64_t> ids;
            {
                Statement find = prepared("SELECT id FROM files WHERE " + condition);
                find.bind({own, prefix, end});
                while (find.step())
                    ids.push_back(find.integer(0));
            }
            attached->remove(ids);
        }
        Statement dropText =
            prepared("DELETE FROM fts WHERE rowid IN (SELECT id FROM files WHERE " + condition + ")");
        dropText.bind({own, prefix, end});
        dropText.run();
        Statement dropFiles = prepared("DELETE FROM files WHERE " + condition);
        dropFiles.bind({own, prefix, end});
        dropFiles.run();
        removedSinceMerge_ += sqlite3_changes64(db_);
    });
}

std::string FileIndex::normalizedQuery(std::string_view text) {
    return text::join(text::splitOnWhitespace(text::lower(text)), " ");
}

void FileIndex::recordUse(const std::string& path, Date at) {
    Statement statement =
        prepared("INSERT INTO usage(path,count,last) VALUES(?,1,?) ON CONFLICT(path) DO UPDATE SET "
                 "count=count+1, last=excluded.last");
    statement.bind({path, at.secondsSince1970});
    statement.run();
}

void FileIndex::recordChoice(std::string_view query, const std::string& path, Date at) {
    const std::string q = normalizedQuery(query);
    if (q.empty() || text::graphemeCount(q) > maxChoiceQueryCharacters) return;
    Statement statement =
        prepared("INSERT INTO choices(q,path,count,last) VALUES(?,?,1,?) ON CONFLICT(q,path) DO "
                 "UPDATE SET count=count+1, last=excluded.last");
    statement.bind({q, path, at.secondsSince1970});
    statement.run();
}

void FileIndex::forgetUsage() {
    prepared("DELETE FROM usage").run();
    prepared("DELETE FROM choices").run();
}

// MARK: - Reading

bool FileIndex::contains(const std::string& path) {
    try {
        Statement statement = prepared("SELECT 1 FROM files WHERE path = ?");
        statement.bind({path});
        bool found = false;
        while (statement.step())
            found = true;
        return found;
    } catch (const IndexError&) {
        return false;
    }
}

std::int64_t FileIndex::count() {
    try {
        Statement statement = prepared("SELECT COUNT(*) FROM files");
        std::int64_t n = 0;
        while (statement.step())
            n = statement.integer(0);
        return n;
    } catch (const IndexError&) {
        return 0;
    }
}

std::int64_t FileIndex::itemCount() {
    if (auto attached = names()) return static_cast<std::int64_t>(attached->count());
    return count();
}

namespace {

std::string filesWithExtensionsSQL(std::size_t count) {
    std::string sql = "SELECT path, mtime, size FROM files WHERE ext IN (";
    for (std::size_t i = 0; i < count; ++i)
        sql += i == 0 ? "?" : ",?";
    return sql + ") ORDER BY mtime DESC";
}

} // namespace

std::optional<std::vector<FileIndex::StoredFile>>
FileIndex::listFiles(const std::set<std::string>& withExtensions) {
    if (withExtensions.empty()) return std::vector<StoredFile>{};
    std::vector<Bind> values(withExtensions.begin(), withExtensions.end());
    std::vector<StoredFile> out;
    try {
        Statement statement = prepared(filesWithExtensionsSQL(values.size()));
        statement.bind(values);
        while (statement.step())
            out.push_back({statement.text(0), Date(statement.real(1)), statement.integer(2)});
    } catch (const IndexError&) {
        return std::nullopt;
    }
    return out;
}

std::optional<FileIndex::StorageStats> FileIndex::storageStats() {
    auto figure = [&](const char* sql) -> std::optional<std::int64_t> {
        try {
            Statement statement = prepared(sql);
            std::optional<std::int64_t> value;
            if (statement.step()) value = statement.integer(0);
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

bool FileIndex::maintain(std::int64_t minFreeBytes, double minFreeRatio) {
    if (batchOpen_) return false;
    auto overThresholds = [&](const StorageStats& stats) {
        return stats.pageSize * stats.free >= minFreeBytes &&
               static_cast<double>(stats.free) >= static_cast<double>(stats.pages) * minFreeRatio;
    };
    auto before = storageStats();
    if (!before || !overThresholds(*before)) return false;
    try {
        Statement vacuum = prepared("PRAGMA incremental_vacuum");
        while (vacuum.step()) {
        }
    } catch (const IndexError&) {
        // Ignored: the checkpoint below still runs.
    }
    auto after = storageStats();
    if (after && overThresholds(*after)) {
        flushStatements();
        writes_ = {};
        sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA auto_vacuum=INCREMENTAL; VACUUM;", nullptr,
                     nullptr, nullptr);
    }
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    return true;
}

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
        counts.names = counts.files;
    }
    return counts;
}

// MARK: - Known files

void FileIndex::knownRows(std::string_view from, std::string_view to,
                          const std::function<void(std::int64_t, std::string_view, double)>& row) {
    try {
        Statement statement = prepared("SELECT id, path, mtime FROM files WHERE path >= ? AND path < ?");
        statement.bind({from, to});
        while (statement.step()) {
            if (statement.isNull(1)) continue;
            row(statement.integer(0), statement.bytes(1), statement.real(2));
        }
    } catch (const IndexError&) {
        // Fewer rows: a scan then takes the files it meets for new.
    }
}

KnownFiles FileIndex::knownFiles(const std::string& folder) {
    const std::string from = folderPrefix(folder);
    const std::string to = pathRangeEnd(from);
    std::vector<KnownFiles::Entry> entries;
    entries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count(), 0)));
    knownRows(from, to, [&](std::int64_t id, std::string_view path, double mtime) {
        entries.push_back({KnownFiles::hash(path), mtime, id});
    });
    return KnownFiles::make(std::move(entries));
}

std::unordered_map<std::string, Date> FileIndex::modifiedTimes(const std::string& folder) {
    const std::string from = folderPrefix(folder);
    const std::string to = pathRangeEnd(from);
    std::unordered_map<std::string, Date> times;
    knownRows(from, to, [&](std::int64_t, std::string_view path, double mtime) {
        times[std::string(path)] = Date(mtime);
    });
    return times;
}

} // namespace tarvello
