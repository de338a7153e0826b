// Writes to the file index (transactions and batches, upserts, removals), attaching and
// loading the name index, the plain reads, and the snapshots of known files a walk takes.

#include "Index/FileIndex.h"

#include "Index/AlternateNames.h"
#include "Index/KnownFiles.h"
#include "Index/NameIndex.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <sqlite3.h>

namespace tarvello {

namespace {

// The part of a path-range condition shared by removeTree's statements.
constexpr const char* kTreeCondition = "path = ? OR (path >= ? AND path < ?)";

// "/a/b" and "/a/b/" both give "/a/b/".
std::string folderPrefix(std::string_view folder) {
    // An empty folder gives "/", and "/" stays as it is, so the result ends in a slash as
    // pathRangeEnd needs.
    std::string prefix(folder);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

} // namespace

// MARK: - Transactions

void FileIndex::rollbackIfOpen() {
    // Autocommit is off exactly while a transaction is open. SQLite ends the transaction itself
    // after some errors, so this asks first; the result of ROLLBACK is ignored so that the
    // caller's own error is the one that gets thrown.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Runs the body so that its writes land together or not at all. When the body joins something
// already open, nothing is committed or rolled back here: an exception passes through, and what
// the body had written by then stays pending until the owner of the outer transaction or batch
// ends it.
void FileIndex::transaction(const std::function<void()>& body) {
    // Inside the open batch, or inside an outer transaction() (a removal within a
    // caller's transaction), the body joins what is open.
    if (batchOpen_ || inTransaction_) {
        body();
        return;
    }
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before the body has
    // changed anything. The flag is set only after this succeeds; otherwise a failed BEGIN would
    // make later calls join a transaction that does not exist.
    execute("BEGIN IMMEDIATE");
    inTransaction_ = true;
    try {
        body();
    } catch (...) {
        inTransaction_ = false;
        rollbackIfOpen();
        throw;
    }
    // Cleared before COMMIT, so that a commit that throws does not leave the flag set and later
    // calls running without a transaction of their own.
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

// Repeated calls keep the open batch. Do not call this from within a transaction() body: only
// batchOpen_ is tested, and SQLite refuses a BEGIN inside an open transaction.
void FileIndex::beginBatch() {
    if (batchOpen_) return;
    execute("BEGIN IMMEDIATE");
    batchOpen_ = true;
}

// Does nothing without an open batch. The flag drops before COMMIT, so even after a failure the
// next beginBatch starts afresh; the failed batch's rows are then rolled back as a whole.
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
    // The lock covers only the copying of the pointer. The caller's copy keeps that name index
    // alive even if setNames replaces it meanwhile, so methods here take one copy and use it
    // throughout.
    std::lock_guard hold(namesLock_);
    return names_;
}

void FileIndex::setNames(std::shared_ptr<NameIndex> names) {
    std::lock_guard hold(namesLock_);
    names_ = std::move(names);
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
        // A failed count costs only the reservation: the load below still runs and the storage
        // grows as it goes.
        rows = 0;
    }
    rows = std::max<std::int64_t>(rows, 0);
    // For 1,000 rows this asks for room for 1,000 entries and 40,000 bytes of names.
    into.reserve(static_cast<std::size_t>(rows), static_cast<std::size_t>(rows * nameBytesPerRow));

    readNames(into, displayNames, "SELECT id, name, kind, mtime, path FROM files", {});
    into.trimToFit();
}

void FileIndex::loadNamesAfter(NameIndex& into, const AppDisplayNames& displayNames, std::int64_t id) {
    // Picks up rows added after a known id, such as one taken earlier from highestFileID. A row
    // that upsert rewrites keeps its id, so a change to an older row is not seen here.
    readNames(into, displayNames, "SELECT id, name, kind, mtime, path FROM files WHERE id > ?", {Bind(id)});
}

// Both loads share this reader, so each statement must select id, name, kind, mtime and path in
// that order. Rows are handed over in batches of loadBatchSize, which bounds how many entries wait
// in memory at once.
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
            // A kind the program does not recognise is loaded as "other", so the row still appears
            // among the names.
            entry.kind = fileKind::fromRawValue(statement.bytes(2)).value_or(FileKind::other);
            entry.modified = Date(statement.real(3));
            std::vector<std::string> alternates;
            // Only apps get alternate names here. The record built for the lookup holds just what
            // the row offers; its extension is derived from the path because the statement does
            // not select the ext column.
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
    // Hands over the last, incomplete batch. After a failed read it also delivers the rows read
    // before the error.
    if (!batch.empty()) into.load(batch);
}

std::int64_t FileIndex::highestFileID() {
    // Unlike count(), this catches nothing, so a failing read reaches the caller and cannot be
    // mistaken for an empty table.
    Statement statement = prepared("SELECT MAX(id) FROM files");
    return statement.step() ? statement.integer(0) : 0;
}

// MARK: - Writing

std::string FileIndex::nameColumn(std::string_view name, const std::vector<std::string>& alternateNames) {
    // Builds the searchable name text: the spaced form, then the unsplit form when it differs,
    // then the spaced form of each alternate name. A name whose two forms agree is written once.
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

namespace {

// Binds text the caller keeps alive until the statement has run: SQLite reads it in place.
// An empty text is bound as one, never as NULL.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // A default-made string_view has a null data pointer, which SQLite would bind as NULL whatever
    // the length. The length is passed along because a view need not end in a zero byte.
    sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

} // namespace

// Writes a file's row, its entry in the attached name index and its full-text row in one
// transaction. An existing path keeps its id and has its full-text row replaced. likelyNew is only
// a hint about which statement to try first: a wrong guess costs one extra statement and gives the
// same result.
void FileIndex::upsert(const FileRecord& record, const std::optional<std::string>& content,
                       const std::vector<std::string>& alternateNames, bool likelyNew,
                       std::optional<Contents> contents) {
    const std::string_view kind = fileKind::rawValue(record.kind);
    // Without an explicit state, the presence of content decides: a given text counts as read even
    // when it is empty, and no text counts as none.
    const Contents said = contents.value_or(content ? Contents::read : Contents::none);
    const bool text = content && !content->empty();
    // The column's values (FileIndexSchema.cpp).
    auto bindContents = [said, text](sqlite3_stmt* statement, int index) {
        // The stored values are NULL for none, 1 for read but empty, 2 for read with text, 0 for
        // unread and 3 for the remaining state. Content "abc" with no explicit state gives 2, and
        // "" gives 1. The readers below select on 0, 2 and 3 as literal numbers, so a change here
        // must be made there too.
        if (said == Contents::none)
            sqlite3_bind_null(statement, index);
        else if (said == Contents::read)
            sqlite3_bind_int(statement, index, text ? 2 : 1);
        else
            sqlite3_bind_int(statement, index, said == Contents::unread ? 0 : 3);
    };
    // True when the row was added; false when the path is indexed already.
    auto insertFile = [&] {
        Statement insert = writeStatement(
            writes_.insert, "INSERT OR IGNORE INTO files(path,name,ext,kind,size,mtime,contents_read) "
                            "VALUES(?,?,?,?,?,?,?)");
        sqlite3_stmt* raw = insert.get();
        bindText(raw, 1, record.path);
        bindText(raw, 2, record.name);
        bindText(raw, 3, record.ext);
        bindText(raw, 4, kind);
        sqlite3_bind_int64(raw, 5, record.size);
        sqlite3_bind_double(raw, 6, record.modified.secondsSince1970);
        bindContents(raw, 7);
        insert.run();
        // An ignored insert is no error and changes no row, so the change count is what tells the
        // two outcomes apart. It must be read before another write runs on the connection.
        return sqlite3_changes(db_) > 0;
    };
    transaction([&] {
        std::optional<std::int64_t> id;
        // The row id is read only after an insert that added a row; after an ignored one SQLite
        // would still report the id of some earlier insert.
        if (likelyNew && insertFile()) id = sqlite3_last_insert_rowid(db_);
        if (!id) {
            {
                Statement find = writeStatement(writes_.find, "SELECT id FROM files WHERE path = ?");
                bindText(find.get(), 1, record.path);
                while (find.step())
                    id = find.integer(0);
            }
            if (id) {
                // The row is updated in place, so its id stays valid for the name index and the
                // full-text table. The old full-text row is deleted here because a new one is
                // inserted under the same rowid at the end.
                Statement update = writeStatement(
                    writes_.update,
                    "UPDATE files SET name=?, ext=?, kind=?, size=?, mtime=?, contents_read=? WHERE id=?");
                sqlite3_stmt* raw = update.get();
                bindText(raw, 1, record.name);
                bindText(raw, 2, record.ext);
                bindText(raw, 3, kind);
                sqlite3_bind_int64(raw, 4, record.size);
                sqlite3_bind_double(raw, 5, record.modified.secondsSince1970);
                bindContents(raw, 6);
                sqlite3_bind_int64(raw, 7, *id);
                update.run();
                Statement dropText = writeStatement(writes_.dropText, "DELETE FROM fts WHERE rowid = ?");
                sqlite3_bind_int64(dropText.get(), 1, *id);
                dropText.run();
            } else {
                // The lookup has just found no such path within this same transaction, so the
                // insert adds the row and the id read next belongs to it.
                insertFile();
                id = sqlite3_last_insert_rowid(db_);
            }
        }
        if (auto attached = names())
            attached->set(*id, record.name, record.kind, record.modified, alternateNames);

        // The view points into the caller's content or into the shortened copy. That copy is
        // declared out here because bindText lets SQLite read the bytes in place, so they must
        // last until insertText has run; the same goes for nameText and pathText.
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
        // The full-text row takes the id of its files row as rowid. That shared number is the link
        // between the two tables, and the removals rely on it.
        sqlite3_bind_int64(raw, 1, *id);
        bindText(raw, 2, nameText);
        bindText(raw, 3, pathText);
        bindText(raw, 4, document);
        insertText.run();
    });
}

// A path that is not indexed is left alone without an error. The lookup and the removal share one
// transaction, so the id cannot go stale between them.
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

// Expects to be called inside a transaction, since it deletes from two tables. An unknown id
// deletes nothing and adds 0 to the merge count, which is read right after the files row is
// dropped so that it counts that statement alone.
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

// Gives the first text after everything below a folder, in byte order. The prefix must end in "/",
// whose successor in ASCII is "0": "/a/b/" becomes "/a/b0". The range then holds "/a/b/c" but
// neither "/a/b-c", which sorts before "/a/b/", nor "/a/b0" itself.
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
    // Stops at one character, so the root "/" is not reduced to nothing.
    while (own.size() > 1 && own.back() == '/')
        own.pop_back();
    const std::string condition = kTreeCondition;
    transaction([&] {
        if (auto attached = names()) {
            std::vector<std::int64_t> ids;
            {
                // The ids are collected while the rows still exist; once the deletions below have
                // run, nothing could tell the name index which entries to drop.
                Statement find = prepared("SELECT id FROM files WHERE " + condition);
                find.bind({own, prefix, end});
                while (find.step())
                    ids.push_back(find.integer(0));
            }
            attached->remove(ids);
        }
        // The full-text rows must go first, because their subquery finds them through the files
        // table. With the order reversed it would match nothing and leave them behind.
        Statement dropText =
            prepared("DELETE FROM fts WHERE rowid IN (SELECT id FROM files WHERE " + condition + ")");
        dropText.bind({own, prefix, end});
        dropText.run();
        Statement dropFiles = prepared("DELETE FROM files WHERE " + condition);
        dropFiles.bind({own, prefix, end});
        dropFiles.run();
        const std::int64_t removed = sqlite3_changes64(db_);
        removedSinceMerge_ += removed;
        // A merge is owed only when rows really went. Removing a single file through removeId just
        // raises the count.
        if (removed > 0) oweMerge();
    });
}

namespace {

// The condition of a range of paths, and its values.
std::string rangeCondition(const pathranges::Range& range, std::vector<FileIndex::Bind>& values) {
    // Appends the values in the order of the placeholders, so a caller must add its own later
    // values, such as a limit, after this call. A range without an end runs to the last path.
    values.emplace_back(range.from);
    if (!range.to) return "path >= ?";
    values.emplace_back(*range.to);
    return "path >= ? AND path < ?";
}

} // namespace

// Removes at most limit rows and returns how many went, so a large range can be cleared in several
// short transactions by calling again until it returns 0.
std::int64_t FileIndex::removeRange(const pathranges::Range& range, std::int64_t limit) {
    std::vector<Bind> values;
    // The first rows in path order: the same ones for each statement of the transaction.
    const std::string rows =
        "SELECT id FROM files WHERE " + rangeCondition(range, values) + " ORDER BY path LIMIT ?";
    values.emplace_back(limit);
    std::int64_t removed = 0;
    transaction([&] {
        if (auto attached = names()) {
            std::vector<std::int64_t> ids;
            {
                Statement find = prepared(rows);
                find.bind(values);
                while (find.step())
                    ids.push_back(find.integer(0));
            }
            attached->remove(ids);
        }
        Statement dropText = prepared("DELETE FROM fts WHERE rowid IN (" + rows + ")");
        dropText.bind(values);
        dropText.run();
        // The full-text deletion leaves the files table untouched, so this subquery still yields
        // the same first rows as the two before it. Only this statement moves the range's start on
        // for the next call.
        Statement dropFiles = prepared("DELETE FROM files WHERE id IN (" + rows + ")");
        dropFiles.bind(values);
        dropFiles.run();
        removed = sqlite3_changes64(db_);
        if (removed > 0) oweMerge();
    });
    // Added once the transaction has returned, so a removal that threw does not count.
    removedSinceMerge_ += removed;
    return removed;
}

// MARK: - Reading

bool FileIndex::holdsRowsIn(const pathranges::Range& range) {
    // When the read fails the answer is true: a caller is never told that a range is empty merely
    // because it could not be read.
    std::vector<Bind> values;
    const std::string condition = rangeCondition(range, values);
    try {
        Statement statement = prepared("SELECT 1 FROM files WHERE " + condition + " LIMIT 1");
        statement.bind(values);
        bool found = false;
        while (statement.step())
            found = true;
        return found;
    } catch (const IndexError&) {
        return true;
    }
}

std::vector<std::string> FileIndex::pathsStoredUnread(const pathranges::Range& range, std::size_t limit) {
    return pathsWithContents(0, range, limit);
}

std::vector<std::string> FileIndex::pathsWithText(const pathranges::Range& range, std::size_t limit) {
    return pathsWithContents(2, range, limit);
}

std::vector<std::string> FileIndex::pathsWithContents(int state, const pathranges::Range& range,
                                                      std::size_t limit) {
    // The value is written into the statement: a partial index serves only a statement whose
    // condition names its own.
    std::vector<Bind> values;
    const std::string condition = rangeCondition(range, values);
    values.emplace_back(static_cast<std::int64_t>(limit));
    // The state is an integer supplied by the two methods above, so joining it into the text needs
    // no quoting; the paths and the limit remain bound values.
    Statement statement = prepared("SELECT path FROM files WHERE contents_read = " + std::to_string(state) +
                                   " AND " + condition + " ORDER BY path LIMIT ?");
    statement.bind(values);
    std::vector<std::string> found;
    while (statement.step())
        found.push_back(statement.text(0));
    return found;
}

// Reads in pages by id: the caller passes the last id it received. With matching ids 4, 7 and 9
// and a limit of 2, a call with 0 gives 4 and 7, and a call with 7 gives 9. Since ids do not
// shift, marking a page's rows in between skips none of the later ones.
std::vector<std::pair<std::int64_t, std::string>> FileIndex::rowsStoredWhileOff(std::int64_t afterID,
                                                                                std::size_t limit) {
    Statement statement =
        prepared("SELECT id, path FROM files WHERE contents_read = 3 AND id > ? ORDER BY id LIMIT ?");
    statement.bind({afterID, static_cast<std::int64_t>(limit)});
    std::vector<std::pair<std::int64_t, std::string>> found;
    while (statement.step())
        found.emplace_back(statement.integer(0), statement.text(1));
    return found;
}

void FileIndex::markStoredUnread(const std::vector<std::int64_t>& ids) {
    transaction([&] {
        for (const std::int64_t id : ids) {
            // The state is tested again for each row, so one that upsert has rewritten since the
            // ids were read keeps its newer state. A marked row goes from 3 to 0 and from then on
            // is returned by pathsStoredUnread.
            Statement mark =
                prepared("UPDATE files SET contents_read = 0 WHERE id = ? AND contents_read = 3");
            mark.bind({id});
            mark.run();
        }
    });
}

bool FileIndex::contains(const std::string& path) {
    try {
        Statement statement = prepared("SELECT 1 FROM files WHERE path = ?");
        statement.bind({path});
        bool found = false;
        while (statement.step())
            found = true;
        return found;
    } catch (const IndexError&) {
        // A failed read counts as not indexed, the opposite choice to holdsRowsIn.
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
        // A failed read also gives 0, so callers cannot take 0 as proof of an empty table;
        // knownFiles uses the number only to reserve room.
        return 0;
    }
}

std::int64_t FileIndex::itemCount() {
    // An attached name index answers from memory, which spares the count over the table.
    if (auto attached = names()) return static_cast<std::int64_t>(attached->count());
    return count();
}

namespace {

std::string filesWithExtensionsSQL(std::size_t count) {
    std::string sql = "SELECT path, mtime, size FROM files WHERE ext IN (";
    // Writes one placeholder per extension: a count of 3 gives "IN (?,?,?)". The newest files come
    // first.
    for (std::size_t i = 0; i < count; ++i)
        sql += i == 0 ? "?" : ",?";
    return sql + ") ORDER BY mtime DESC";
}

} // namespace

std::optional<std::vector<FileIndex::StoredFile>>
FileIndex::listFiles(const std::set<std::string>& withExtensions) {
    // No extensions means an empty list, not a failure, and avoids an empty IN list. A failed read
    // gives nullopt instead, and the rows gathered so far are dropped.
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

// MARK: - Known files

void FileIndex::knownRows(std::string_view from, std::string_view to,
                          const std::function<void(std::int64_t, std::string_view, double)>& row) {
    try {
        Statement statement = prepared("SELECT id, path, mtime FROM files WHERE path >= ? AND path < ?");
        statement.bind({from, to});
        while (statement.step()) {
            if (statement.isNull(1)) continue;
            // The path is passed as a view of the current row, so a callback must not keep it past
            // its own return: knownFiles hashes it at once and modifiedTimes copies it into a
            // string.
            row(statement.integer(0), statement.bytes(1), statement.real(2));
        }
    } catch (const IndexError&) {
        // Fewer rows: a scan then takes the files it meets for new.
    }
}

KnownFiles FileIndex::knownFiles(const std::string& folder) {
    // The range starts at the prefix with its slash, so the folder's own row is left out: "/a/b"
    // sorts before "/a/b/".
    const std::string from = folderPrefix(folder);
    const std::string to = pathRangeEnd(from);
    std::vector<KnownFiles::Entry> entries;
    // The count covers the whole table, so it is an upper estimate for one folder.
    entries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count(), 0)));
    knownRows(from, to, [&](std::int64_t id, std::string_view path, double mtime) {
        // Only a hash of each path is kept, not its text, which keeps the snapshot small;
        // modifiedTimes below holds the full paths instead.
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

std::optional<std::uint64_t> FileIndex::rootDevice(const std::string& root) {
    try {
        Statement statement = prepared("SELECT device FROM root_devices WHERE path = ?");
        statement.bind({root});
        // A device number is stored as a signed 64-bit integer, and the cast turns it back. No row
        // and a failed read both give nullopt.
        if (statement.step()) return static_cast<std::uint64_t>(statement.integer(0));
    } catch (const IndexError&) {
        // An index that cannot say keeps the walk's usual course.
    }
    return std::nullopt;
}

void FileIndex::recordRootDevice(const std::string& root, std::uint64_t device) {
    // Joins the open batch or starts one, and leaves it open: the record becomes permanent only
    // with the next commitBatch. A device already recorded for this root is overwritten.
    beginBatch();
    Statement statement = prepared("INSERT INTO root_devices(path, device) VALUES(?, ?) "
                                   "ON CONFLICT(path) DO UPDATE SET device = excluded.device");
    statement.bind({root, static_cast<std::int64_t>(device)});
    statement.run();
}

} // namespace tarvello
