// Opening the index: the connection, its pragmas, the schema and the one-time migration
// to a contentless full-text table.

#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Support/Paths.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX; // 0x10006

// secure_delete: what is deleted is overwritten, in its page and in the pages freed, so that
// nothing of a file taken out of the index (its path, its text) can be read in the file.
constexpr const char* kPragmas =
    "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
    "PRAGMA temp_store=MEMORY; PRAGMA journal_size_limit=2097152; PRAGMA secure_delete=ON;";

constexpr const char* kFirstSchema =
    "CREATE TABLE IF NOT EXISTS files(\n"
    "    id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, name TEXT NOT NULL, ext TEXT NOT NULL, kind TEXT "
    "NOT NULL,\n"
    "    size INTEGER NOT NULL, mtime REAL NOT NULL, contents_read INTEGER);\n"
    "CREATE INDEX IF NOT EXISTS files_kind ON files(kind);\n"
    "CREATE INDEX IF NOT EXISTS files_mtime ON files(mtime);\n"
    "CREATE TABLE IF NOT EXISTS usage(path TEXT PRIMARY KEY, count INTEGER NOT NULL, last REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS upkeep(task TEXT PRIMARY KEY);";

// `contents_read`: NULL says nothing (a folder, a package, a link), 0 stored
// unread where a folder is indexed by name only, 1 read without text, 2 read with text, 3 stored
// while no contents were read at all. The rows stored unread and those read with text, in path
// order, so that those out of step with what is read now are found a range at a time; the rows
// stored while contents were off, by id, in an index of small entries a walk adds to at its
// end, since they are all read once contents are read again. The rows read without text, most
// of an index of names, are in none: no change of what is read asks anything of them.
constexpr const char* kContentsIndexes =
    "CREATE INDEX IF NOT EXISTS files_unread ON files(path) WHERE contents_read = 0;\n"
    "CREATE INDEX IF NOT EXISTS files_text ON files(path) WHERE contents_read = 2;\n"
    "CREATE INDEX IF NOT EXISTS files_off ON files(contents_read) WHERE contents_read = 3;";

// The file system each folder to search was read from (a device number), one row a folder:
// an index made before has none, and gets the table when it is opened; its first walk of a
// folder holding something fills the folder's row in.
constexpr const char* kRootDevicesSchema =
    "CREATE TABLE IF NOT EXISTS root_devices(path TEXT PRIMARY KEY, device INTEGER NOT NULL);";

constexpr const char* kReaderPragmas = "PRAGMA mmap_size=536870912; PRAGMA cache_size=-32768;";

} // namespace

// MARK: - Opening

FileIndex::FileIndex(const std::optional<std::string>& path) {
    try {
        open(path);
    } catch (...) {
        close();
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
        close();
        throw;
    }
}

FileIndex::~FileIndex() {
    close();
}

void FileIndex::close() {
    flushStatements();
    writes_ = {};
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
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
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // Connections of one shared in-memory index read what the others are writing rather
    // than failing on their table locks.
    if (sharedMemory) execute("PRAGMA read_uncommitted=1");
    // Before anything else: the page size applies only while the file is still empty.
    execute(("PRAGMA page_size=" + std::to_string(newFilePageBytes)).c_str());
    execute(kPragmas);
    execute(kFirstSchema);
    execute(kRootDevicesSchema);
    addContentsColumn();
    migrateToContentless();
    execute(fullTextSchema(libraryVersion()).c_str());
    giveOlderRowsAState();
    setFullTextSettings();
    sqlite3_exec(db_, "DROP TABLE IF EXISTS names_tri", nullptr, nullptr, nullptr);
}

void FileIndex::createEmptyTables() {
    execute(kFirstSchema);
    execute(kContentsIndexes);
    execute(fullTextSchema(libraryVersion()).c_str());
}

void FileIndex::openReadOnly(const std::string& path) {
    db_ = databasefile::openReadOnly(path, busyTimeoutMs);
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

void FileIndex::addContentsColumn() {
    bool present = false;
    {
        Statement column = prepared("SELECT 1 FROM pragma_table_info('files') WHERE name = 'contents_read'");
        while (column.step())
            present = true;
    }
    // An index of an earlier version: adding a column that may be NULL rewrites no row, and
    // readers of the file (the command-line modes) never ask for it.
    if (!present) execute("ALTER TABLE files ADD COLUMN contents_read INTEGER");
    execute(kContentsIndexes);
}

namespace {

// The index file's own version (SQLite's user version) once every row says whether its
// contents were read.
constexpr std::int64_t rowStatesVersion = 1;

// The count of words in a column of the full-text index's size record of a row: one varint
// for each column, in SQLite's form (seven bits a byte, the first byte highest, the ninth
// byte whole). Nothing when the record is cut short.
std::optional<std::uint64_t> columnWords(std::string_view record, int column) {
    std::size_t at = 0;
    for (int index = 0;; ++index) {
        std::uint64_t value = 0;
        for (int byte = 0;; ++byte) {
            if (at >= record.size()) return std::nullopt;
            const auto b = static_cast<unsigned char>(record[at++]);
            if (byte == 8) {
                value = (value << 8) | b;
                break;
            }
            value = (value << 7) | (b & 0x7f);
            if (!(b & 0x80)) break;
        }
        if (index == column) return value;
    }
}

} // namespace

void FileIndex::giveOlderRowsAState() {
    {
        Statement version = prepared("PRAGMA user_version");
        while (version.step())
            if (version.integer(0) >= rowStatesVersion) return;
    }
    transaction([&] {
        // The content column is the third of the full-text index's.
        std::vector<std::int64_t> withText;
        {
            Statement sizes = prepared("SELECT id, sz FROM fts_docsize");
            while (sizes.step()) {
                const std::optional<std::uint64_t> words = columnWords(sizes.bytes(1), 2);
                if (words && *words > 0) withText.push_back(sizes.integer(0));
            }
        }
        for (const std::int64_t id : withText) {
            Statement mark =
                prepared("UPDATE files SET contents_read = 2 WHERE id = ? AND contents_read IS NULL");
            mark.bind({id});
            mark.run();
        }
        execute("UPDATE files SET contents_read = 3 WHERE contents_read IS NULL AND kind <> 'folder'");
        execute(("PRAGMA user_version = " + std::to_string(rowStatesVersion)).c_str());
    });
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
    // The VACUUM below writes the file afresh, with no free page: overwriting every page the
    // old table frees would only double the work.
    execute("PRAGMA secure_delete=OFF");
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
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA secure_delete=ON;", nullptr, nullptr,
                 nullptr);
}

void FileIndex::tuneForReading() {
    sqlite3_exec(db_, kReaderPragmas, nullptr, nullptr, nullptr);
}

} // namespace tarvello
