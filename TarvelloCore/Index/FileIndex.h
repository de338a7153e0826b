#pragma once
// One connection to the file index, the SQLite database "index.db".
//
// The search engine opens two on the same file: a writer, used only on the index
// queue, and a reader, used for searches under the engine's reader lock. One
// NameIndex is attached to both, so every change the writer makes to it is seen by
// the reader's searches at once. A connection is used by one thread at a time.
//
// Statements: take one from prepared(), bind its parameters, step it to its end;
// the Statement resets it and clears its bindings when it goes out of scope. A
// writing step succeeds on a row or on done; anything else throws IndexError::sql.
//
// Lock order: `namesLock_` guards only the reference to the name index and is
// released before the name index's own lock is taken; `vocabLock_` is taken after
// `namesLock_` has been released, and while it is held the name index is read.

#include "Index/FileRecord.h"
#include "Index/Hit.h"
#include "Index/IndexError.h"
#include "Index/SpellingCandidate.h"
#include "Support/Date.h"
#include "Support/PathRanges.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvello {

class AppDisplayNames;
class NameIndex;
struct KnownFiles;
struct NameMatch;
struct Query;
namespace SearchRows {
struct Row;
}

class FileIndex final {
  public:
    // A statement parameter: text, a whole number or a real number.
    struct Bind {
        std::variant<std::string, std::int64_t, double> value;

        Bind(std::string text) : value(std::move(text)) {}
        Bind(std::string_view text) : value(std::string(text)) {}
        Bind(const char* text) : value(std::string(text)) {}
        template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
        Bind(T number) : value(static_cast<std::int64_t>(number)) {}
        Bind(double number) : value(number) {}
    };

    // A statement taken from the connection's cache. When it goes out of scope it
    // is reset and its bindings are cleared, so the cache can hand it out again.
    // A statement in use stays valid when the cache is flushed meanwhile.
    class Statement {
      public:
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        Statement(const Statement&) = delete;
        ~Statement();

        sqlite3_stmt* get() const { return handle_.get(); }
        void bind(std::initializer_list<Bind> values);
        void bind(const std::vector<Bind>& values);
        // One step: true on a row, false when done; anything else throws IndexError::sql.
        bool step();
        // Steps a writing statement to its end; throws IndexError::sql on failure.
        void run();

        bool isNull(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;
        // NULL gives an empty text.
        std::string text(int column) const;
        // The bytes SQLite holds for the column, valid until the next step.
        std::string_view bytes(int column) const;

      private:
        friend class FileIndex;
        Statement(std::shared_ptr<sqlite3_stmt> handle, const FileIndex* owner)
            : handle_(std::move(handle)), owner_(owner) {}
        std::shared_ptr<sqlite3_stmt> handle_;
        const FileIndex* owner_ = nullptr;
    };

    // A row of files(withExtensions:).
    struct StoredFile {
        std::string path;
        Date modified;
        std::int64_t size = 0;
        friend bool operator==(const StoredFile&, const StoredFile&) = default;
    };

    struct StorageStats {
        std::int64_t pageSize = 0;
        std::int64_t pages = 0;
        std::int64_t free = 0;
    };

    // -1 marks a count that could not be read.
    struct TableCounts {
        std::int64_t files = -1;
        std::int64_t text = -1;
        std::int64_t names = -1;
        friend bool operator==(const TableCounts&, const TableCounts&) = default;
    };

    // A spelling word list taken from the name index for one first byte.
    struct VocabEntry {
        Date built;
        std::size_t count = 0;
        std::shared_ptr<const std::unordered_map<std::string, int>> words;
    };

    static constexpr std::size_t statementCacheLimit = 32;
    // How long a statement waits for a lock another connection holds.
    static constexpr int busyTimeoutMs = 3000;
    static constexpr std::size_t contentCharacters = 6000;
    static constexpr std::size_t maxChoiceQueryCharacters = 80;
    static constexpr std::size_t loadBatchSize = 8192;
    // The first SQLite with contentless full-text tables that allow deletes.
    static constexpr int contentlessDeleteVersion = 3043000;

    enum class Access { readWrite, readOnly, sharedMemory };

    // What a row says of its file's contents, so that a change of what is read is carried out
    // for files that did not change on disk: nothing (a folder, a package, a link, or a row
    // written before rows said it); stored unread, where a folder is indexed by name only (a
    // drive) or while no file's contents are read at all (`off`); or read (the reader was
    // asked, whatever it gave: an image or an empty file is not read again). A read row also
    // says whether the reading gave text: only such a row has text to drop.
    enum class Contents { none, unread, off, read };

    // Opens (creating when missing) the database at `path`; without a path an
    // in-memory database with its own name index. A new file and its "-wal" and
    // "-shm" files are readable by the owner only. Throws IndexError.
    explicit FileIndex(const std::optional<std::string>& path = std::nullopt);
    // With Access::readOnly: an existing index opened for reading alone, as a process
    // that does not own the index may (the command-line modes). Nothing is created,
    // migrated or changed, and no pragma that writes runs. Throws IndexError::open when
    // the file cannot be opened and IndexError::sql when it holds no readable index.
    // With Access::sharedMemory: `path` names an in-memory index that every connection
    // opened with the same name in this process shares, and that lives as long as one of
    // them (a stand-in while the disk has no room for the index file); the name index is
    // attached as for a file.
    FileIndex(const std::string& path, Access access);
    ~FileIndex();
    FileIndex(const FileIndex&) = delete;
    FileIndex& operator=(const FileIndex&) = delete;

    // MARK: Attaching

    std::shared_ptr<NameIndex> names() const;
    void setNames(std::shared_ptr<NameIndex> names);
    // Memory map and page cache for the reader connection; failures are ignored.
    void tuneForReading();
    // Fills `into` from the files table in batches; applications get their
    // alternate names from `displayNames`.
    void loadNames(NameIndex& into, const AppDisplayNames& displayNames);
    // The same for the rows whose id is above `id` alone (the rows added since a saved
    // copy of the names was taken), without reserving room for the whole table.
    void loadNamesAfter(NameIndex& into, const AppDisplayNames& displayNames, std::int64_t id);
    // The highest file id stored, 0 for an empty table. Throws IndexError.
    std::int64_t highestFileID();
    // True when this open emptied the files table while migrating the full-text table.
    bool migratedFromFullTextCopy() const { return migratedFromFullTextCopy_; }
    // Called with the error whenever a statement of this connection fails because SQLite
    // found the file damaged, on the thread that used the connection. The owner of the
    // index remembers it, so that the next start can have the damage confirmed.
    void setDamageReport(std::function<void(const IndexError&)> report) { damageReport_ = std::move(report); }

    // MARK: Writing (each throws IndexError)

    // Inserts or updates the file (keeping its id), replaces its full-text row and
    // its name-index entry, in one transaction.
    // `likelyNew` (a walk's snapshot did not hold the path) tries the insert first; a
    // path that is there after all is updated as without it. `contents` says whether the
    // file's contents were read; nothing: read when there is text, else nothing to say.
    void upsert(const FileRecord& record, const std::optional<std::string>& content,
                const std::vector<std::string>& alternateNames = {}, bool likelyNew = false,
                std::optional<Contents> contents = std::nullopt);
    // Removes the file with exactly this path, if indexed.
    void remove(const std::string& path);
    void remove(std::int64_t id);
    // Removes the folder's own row and every row below it.
    void removeTree(const std::string& folder);
    // Removes the first `limit` rows (every row when negative), in path order, whose path lies
    // in the range, in one transaction; how many went.
    std::int64_t removeRange(const pathranges::Range& range, std::int64_t limit = -1);
    // Empties the index at once, whatever it holds: the files and full-text tables are set
    // aside under names of their own and new empty ones take their place, in one short
    // transaction; the name index is emptied too. What was set aside is taken out by
    // removeEmptiedRows, a page at a time, and stays unseen by everything else meanwhile.
    void empty();
    // Takes out up to `rows` rows of each table set aside by empty(), in one transaction, and
    // drops the tables once they are empty (freed pages are overwritten). True when nothing
    // set aside is left. Throws IndexError.
    bool removeEmptiedRows(std::int64_t rows);
    // Whether tables set aside by empty() are still there (an emptying a quit left unfinished).
    bool holdsEmptiedRows();
    // The exclusive upper end of the paths below `prefix` (which ends in "/").
    static std::string pathRangeEnd(std::string_view prefix);

    // A long write transaction; transaction() joins it while it is open.
    void beginBatch();
    void commitBatch();
    bool batchOpen() const { return batchOpen_; }
    // Runs `body` as one transaction, or inside the open batch.
    void transaction(const std::function<void()>& body);

    void recordUse(const std::string& path, Date at);
    // Counts `path` as chosen for the normalised query; nothing is stored for an
    // empty query or one of more than 80 characters.
    void recordChoice(std::string_view query, const std::string& path, Date at);
    void forgetUsage();

    // MARK: Full-text upkeep (FullTextMerge.cpp)

    // Rows this connection removed since it last merged the full-text index.
    std::int64_t removedSinceMerge() const { return removedSinceMerge_; }
    // Rows removed since the merge under way gathered its segments, or since the last merge
    // when none is under way: what the next merge that gathers would take out.
    std::int64_t removedUnmerged() const;
    // Whether those rows are at least `times` as many as the rows left (and at least
    // `atLeast`). A merge reads all the entries it merges but is cut into steps only by the
    // entries it writes: once removed entries outweigh those kept, a step reads ever more for
    // each page it writes, and the entries of an index emptied almost to the last row are read
    // in one step. Merged whenever this holds, a merge reads at most `times` + 1 times what it
    // writes. False when it cannot be read.
    bool removedOutweighKept(std::int64_t atLeast, std::int64_t times = 1);
    // Merges the full-text index's segments into one, a few hundred pages per
    // transaction. The index keeps the entries of removed rows, and marks of their
    // removal, until the segments holding them are merged, and every search reads
    // them meanwhile: after many removals a search costs what the removed rows
    // cost. `stop` is asked between steps; true when the merge ran to its end.
    // Nothing runs while a write batch is open. Throws IndexError::sql.
    bool mergeFullText(const std::function<bool()>& stop = {});
    // One step of that merge, in its own transaction: true while more is left to merge. The
    // first step of a merge, and one asked to `gather`, takes in every segment the index holds
    // now; the steps after it carry on with those alone, whatever was written meanwhile, and
    // the rows removed after it wait for the next merge that gathers. The step that finds
    // nothing left forgets the owed merge (mergeOwed), unless a folder's rows were removed
    // after the merge gathered.
    bool mergeFullTextStep(bool gather = false);
    // Whether a full merge is owed: a folder's rows were removed (removeRange, removeTree) and
    // the entries of their text are still in the full-text index's segments. Said in the file,
    // in the removal's own transaction, so that a merge a quit cut short is finished at the
    // next start. False when it cannot be read.
    bool mergeOwed();
    // How many bytes of new full-text entries one write transaction gathers in memory before
    // it writes them out as a segment of their own, which the index's merging then reads and
    // writes again (FTS5's "hashsize", kept in the index file). FTS5's own 1 MiB cut a batch
    // of a long walk into dozens of segments; every writable connection sets this once.
    static constexpr std::int64_t fullTextPendingBytes = 16 * 1024 * 1024;
    // The page size of a new index file. A long walk writes every page it changes to the log
    // and copies it into the file at each checkpoint; with SQLite's 4 KiB pages the files
    // table, its path index and the full-text segments came to four times as many pages,
    // each with its own log frame, write and copy. A file made with another size keeps it:
    // SQLite changes the size of a file in WAL mode only when it is new.
    static constexpr int newFilePageBytes = 16384;

    // MARK: Reading (never throw)

    bool contains(const std::string& path);
    // Whether a row's path lies in the range (one look in the path index); true when that
    // cannot be told.
    bool holdsRowsIn(const pathranges::Range& range);
    // Up to `limit` paths, in path order, of the rows in the range stored unread where a folder
    // is indexed by name only, or read with text: one look in the index of such rows, whatever
    // the rest of the table holds (the rows read without text, the folders and the rows that
    // say nothing are in neither). Both throw IndexError.
    std::vector<std::string> pathsStoredUnread(const pathranges::Range& range, std::size_t limit);
    std::vector<std::string> pathsWithText(const pathranges::Range& range, std::size_t limit);
    // Up to `limit` rows stored while contents were off, after the row `afterID` in the order of
    // their ids: (id, path). One look in the index of such rows. Throws IndexError.
    std::vector<std::pair<std::int64_t, std::string>> rowsStoredWhileOff(std::int64_t afterID,
                                                                         std::size_t limit);
    // The rows (stored while contents were off) say they were stored unread where a folder is
    // indexed by name only. Throws IndexError.
    void markStoredUnread(const std::vector<std::int64_t>& ids);
    std::int64_t count();
    // The name index's live entries when one is attached, else count().
    std::int64_t itemCount();
    // The files with one of the lower-cased extensions, newest first; whole or not at all:
    // nothing when the index could not be read to the end, so that a failed listing is never
    // taken for an index without such files.
    std::optional<std::vector<StoredFile>> listFiles(const std::set<std::string>& withExtensions);
    std::optional<StorageStats> storageStats();
    // Reclaims free pages when both thresholds are passed; false when nothing ran.
    bool maintain(std::int64_t minFreeBytes, double minFreeRatio);
    bool quickCheck();
    TableCounts tableCounts();
    // The size of the write-ahead log file in bytes (0 when there is none), read with stat()
    // alone: a descriptor of the file opened and closed here would drop the connection's locks.
    std::int64_t logBytes() const;
    // Copies all of the log into the file and cuts the log file back to nothing, waiting for
    // readers of the log as a statement waits for a lock. False when a write batch is open,
    // or a reader kept the log; it is then left as it was. Never throws.
    bool truncateLog();

    // MARK: Searching (FileSearch.cpp)

    // How a search over a large index is kept to a candidate set. An index is large
    // when a name index is attached that holds more than `broadWordFiles` names.
    struct SearchBounds {
        // Names only: a word found in more than this many files is "broad" and is
        // matched against the names of the candidates.
        std::size_t broadWordFiles = 2000;
        // Text matches read per search, newest indexed first: when there are no
        // more, all are ranked by relevance; otherwise these are scored without it
        // and the names that hold every word join them.
        std::size_t textCandidates = 500;
        // Names taken from the name index when every word is broad or short
        // (three times as many when the query also has filters).
        std::size_t nameCandidates = 100;
        // Filters without words: a kind held by at most this many files is read
        // through the kind index; otherwise the files are walked from the newest
        // for at most this many SQLite steps.
        std::size_t sortedKindFiles = 20000;
        std::size_t walkSteps = 4'000'000;
    };

    // The ranked hits for a parsed query, at most `limit`, best first. Never throws:
    // a failing statement gives fewer or no hits.
    std::vector<Hit> search(const Query& query, int limit, Date now);
    // The hits whose names contain the text (at least 3 characters, or a CJK one).
    std::vector<Hit> substringSearch(std::string_view text, int limit, Date now);
    // Path → boost learned from the files chosen after typing this text or a
    // beginning or continuation of it.
    std::unordered_map<std::string, double> choiceBoosts(std::string_view text);
    // The full-text MATCH text for the words: each a phrase of its letters, marks and
    // digits made by `phrase` (a prefix phrase when none is given), joined with AND
    // (OR when `any`), restricted to names when `nameOnly`; nothing when no word has
    // a letter, mark or digit.
    using PhraseMaker = std::function<std::string(const std::vector<std::string>& pieces)>;
    static std::optional<std::string> matchExpression(const std::vector<std::string>& words, bool any,
                                                      bool nameOnly, const PhraseMaker& phrase = {});
    // The phrase searches use for a word's pieces, its last piece as a beginning of a
    // word: the prefix phrase, or the word itself when the index holds no other word
    // that begins with the last piece (WholeWordPhrases.cpp).
    std::string searchPhrase(const std::vector<std::string>& pieces);
    // matchExpression with searchPhrase.
    std::optional<std::string> searchExpression(const std::vector<std::string>& words, bool any,
                                                bool nameOnly);
    // The record of a row of a search statement (path, name, ext, kind, size, mtime).
    static FileRecord record(const Statement& row);
    // Display names of applications: an application is then also scored by, and
    // typed by the initials of, the name the desktop shows for it.
    void setAppDisplayNames(std::shared_ptr<const AppDisplayNames> displayNames);
    // Makes every search check each row it finds through the name index against the name
    // the name index holds for its id (an application's joined with its other names from
    // `displayNames`): a row named otherwise (its id given to another file since the names
    // were saved) is left out, an id whose row is gone finds nothing, and namesDisagreed()
    // says so from then on. For a reader of a saved copy of the names, which the index
    // may have outgrown.
    void checkNamesAgainstRows(std::shared_ptr<const AppDisplayNames> displayNames);
    bool namesDisagreed() const { return namesDisagreed_; }
    // Leaves out of `rows`, read for `ids`, those the check refuses (nothing unless it is on).
    void keepRowsTheNamesHold(const std::vector<std::int64_t>& ids, std::vector<SearchRows::Row>& rows);
    void setSearchBounds(SearchBounds bounds);

    // MARK: Spelling (Spelling.cpp)

    // Whether the full-text index holds the word or a word beginning with it.
    bool hasTerm(std::string_view word);
    // Known words within `maxDistance` edits of the word that share its first
    // character, nearest and then most common first; empty for words of 2
    // characters or fewer.
    std::vector<SpellingCandidate> similarTerms(std::string_view word, int maxDistance, Date now);
    // Fills the word-list cache for the letters s, c, p and a.
    void prewarmSpelling(Date now);
    // The first bytes whose word lists are cached, least recently used first.
    std::vector<std::uint8_t> cachedVocabularyOrder();

    // MARK: Known files

    // The snapshot of every file indexed below `folder` (not the folder's own row).
    KnownFiles knownFiles(const std::string& folder);
    // Streams (id, path bytes, mtime) of the rows whose path lies in [from, to);
    // the bytes are valid only during the call. A statement that cannot be
    // prepared streams nothing.
    void knownRows(std::string_view from, std::string_view to,
                   const std::function<void(std::int64_t, std::string_view, double)>& row);
    // Path → stored modification time of every file indexed below `folder`.
    std::unordered_map<std::string, Date> modifiedTimes(const std::string& folder);
    // The file system (its device number) the rows below a folder to search were read from,
    // as the last walk that found the folder holding something recorded it; nothing when no
    // walk did (or the index cannot say). A folder found empty on another file system is the
    // folder a drive is mounted on while the drive is away.
    std::optional<std::uint64_t> rootDevice(const std::string& root);
    // Records it, in the batch (opened when none is).
    void recordRootDevice(const std::string& root, std::uint64_t device);

    // MARK: Statements

    // The cached statement for `sql`, prepared on first use; at most 32 are kept
    // and all are finalized when another is needed. Throws IndexError::sql.
    Statement prepared(std::string_view sql);
    // Runs a script of statements; throws IndexError::sql.
    void execute(const char* script);
    // The number of statements in the cache.
    std::size_t cachedStatementCount() const { return statements_.size(); }
    // The connection, for code that must reach SQLite directly.
    sqlite3* handle() const { return db_; }

    // Adds the column that says whether a row's contents were read, and the indexes of the
    // rows stored unread and of those read with text, to an index made before rows said it.
    // Run by the constructor.
    void addContentsColumn();
    // Once for each index file: the rows that say nothing of their contents (written before
    // rows said it) and are not folders say it now. A row holding text was read with text;
    // any other was stored while contents were off, so that it is read once where contents
    // are read and says it is stored unread elsewhere. Run by the constructor.
    void giveOlderRowsAState();
    // Drops the full-text table made without contentless deletes (and its
    // vocabulary tables) and empties `files`, when the library supports the
    // contentless form. Run once by the constructor.
    void migrateToContentless();
    void migrateToContentless(int libraryVersion);
    // Whether a stored creation text of `fts` needs migrating to the contentless form.
    static bool needsContentlessMigration(std::string_view createSql);
    // The script creating the full-text and vocabulary tables and `choices`.
    static std::string fullTextSchema(int libraryVersion);
    static int libraryVersion();

    // MARK: Text

    // Lower-cased, cut at whitespace, empty pieces dropped, joined with single spaces.
    static std::string normalizedQuery(std::string_view text);
    // The text of the full-text `name` column for a file name and its alternate names.
    static std::string nameColumn(std::string_view name, const std::vector<std::string>& alternateNames);

  private:
    // Sets fullTextPendingBytes on the file when it holds another value; a failure is ignored.
    void setFullTextSettings();
    struct SearchState;

    // Search internals (FileSearch.cpp).
    SearchState& searchState();
    std::vector<Hit> nameHits(NameIndex& names, std::string_view term, int limit, bool anywhere, Date now);
    // The learned boost of each used file id, read once per state of the index.
    const std::unordered_map<std::int64_t, double>& usageBoosts(Date now);
    std::vector<Hit> initialsMatches(const Query& query, Date now);
    // Whether the full-text index holds no word that begins with `word` (folded) other
    // than the word itself; false when that cannot be told (WholeWordPhrases.cpp).
    bool beginsNoOtherWord(const std::string& word);
    // Adds the names of the rows `sql` selects (id, name, kind, mtime, path) to `into`.
    void readNames(NameIndex& into, const AppDisplayNames& displayNames, const std::string& sql,
                   const std::vector<Bind>& values);
    // The bounded searches of a large index (BoundedSearch.cpp).
    std::vector<Hit> boundedTextSearch(NameIndex& names, const Query& query,
                                       const std::vector<std::string>& clauses,
                                       const std::vector<Bind>& values, Date now);
    // The rows of every match of `match` (at most `matches` of them), put in the order of
    // their relevance with it, at most SearchRows::statementRows.
    std::vector<SearchRows::Row> inRelevanceOrder(const std::string& match, std::size_t matches,
                                                  std::vector<SearchRows::Row> rows);
    std::vector<Hit> boundedNameSearch(NameIndex& names, const Query& query,
                                       const std::vector<std::string>& clauses,
                                       const std::vector<Bind>& values, Date now);
    // The name index's best matches for the words (memoised while the index is unchanged).
    std::vector<NameMatch> scan(NameIndex& names, const std::vector<std::string>& words, int limit,
                                bool anywhere, Date now, std::optional<FileKind> kind = std::nullopt);
    std::vector<Hit> boundedFilterSearch(const Query& query, const std::vector<std::string>& clauses,
                                         const std::vector<Bind>& values, Date now);
    bool isBroad(const std::vector<std::string>& pieces, Date now);
    void refreshMemo(const NameIndex* names, Date now);
    Hit hitFor(FileRecord record, const std::vector<std::string>& terms, double rank, double frecency,
               Date now);
    std::optional<std::string> appDisplayName(const FileRecord& record);

    // Spelling internals (Spelling.cpp).
    std::shared_ptr<const std::unordered_map<std::string, int>>
    cachedVocabulary(const NameIndex& names, std::string_view character, Date now);

    void open(const std::optional<std::string>& path, bool sharedMemory = false);
    void openReadOnly(const std::string& path);
    // Finalizes every statement and closes the connection (a failed open, the destructor).
    void close();
    // The error of the connection's last failure, reported first when it is damage.
    IndexError failure(const std::string& message) const;
    void flushStatements();
    // Rolls back when SQLite still reports an open transaction; failures ignored.
    void rollbackIfOpen();
    void removeId(std::int64_t id);
    // The paths of pathsStoredUnread and pathsWithText: `state` is the column's value.
    std::vector<std::string> pathsWithContents(int state, const pathranges::Range& range, std::size_t limit);
    std::string errorMessage() const;

    sqlite3* db_ = nullptr;
    std::function<void(const IndexError&)> damageReport_;
    std::shared_ptr<NameIndex> names_;
    std::shared_ptr<const AppDisplayNames> namesCheck_; // checkNamesAgainstRows()
    bool namesDisagreed_ = false;
    mutable std::mutex namesLock_;
    bool migratedFromFullTextCopy_ = false;
    std::map<std::uint8_t, VocabEntry> vocabCache_;
    std::vector<std::uint8_t> vocabOrder_;
    std::mutex vocabLock_;
    // The files and full-text tables and their indexes, where they are missing.
    void createEmptyTables();
    // Says in the file that a full merge of the full-text index is owed; inside a transaction.
    void oweMerge();
    bool batchOpen_ = false;
    std::int64_t removedSinceMerge_ = 0;
    // A merge gathered its segments and has not ended; how many rows were removed then, and
    // whether a folder's rows were removed since (FullTextMerge.cpp).
    bool mergeGathered_ = false;
    std::int64_t removedAtGather_ = 0;
    bool rangeRemovedSinceGather_ = false;
    bool inTransaction_ = false; // inside transaction()'s own BEGIN … COMMIT
    // Looked up by the SQL text without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::shared_ptr<sqlite3_stmt>, TextHash, std::equal_to<>> statements_;
    // The statements of upsert(), prepared once for the connection's life (a walk runs
    // them for every file), outside the cache so that no flush prepares them again.
    struct WriteStatements {
        std::shared_ptr<sqlite3_stmt> find, update, dropText, insert, insertText;
    };
    WriteStatements writes_;
    Statement writeStatement(std::shared_ptr<sqlite3_stmt>& slot, const char* sql);
    // Caches of the search side, made on first use (FileSearch.cpp).
    std::shared_ptr<SearchState> search_;
};

} // namespace tarvello
