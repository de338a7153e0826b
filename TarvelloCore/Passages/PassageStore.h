#pragma once
// One connection to the passage database "passages.db": one row per document read,
// one per passage, the passage texts in an FTS5 table for lexical search, and at most
// one 8-bit vector per passage.
//
// The search engine keeps two stores on the same file: a writer used only on the
// passages queue and a reader for question searches. Write-ahead logging lets the
// reader search while the writer writes. Statements are prepared for each call and
// finalized at once; writes of several statements run in one "BEGIN IMMEDIATE"
// transaction, so a document is stored whole or left as it was.
//
// Reads never throw: a failing read gives 0, an empty list or nothing. Opening and
// writing throw PassageError.

#include "Index/IndexError.h"
#include "Passages/DenseIndex.h"
#include "Passages/PassageChunk.h"
#include "Passages/StoredChunk.h"
#include "Support/Date.h"
#include "Support/PathRanges.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvello {

class PassageChanges;

// `open` when the database cannot be opened, `sql` for a failing pragma, schema
// statement, statement or transaction; the message is SQLite's own.
using PassageError = IndexError;

class PassageStore final {
  public:
    static constexpr const char* fileName = "passages.db";
    // Even in WAL mode a connection can meet "busy" while another one recovers the log
    // or closes the last connection; a short wait turns that into a normal answer
    // instead of an empty search or a document recorded as unreadable.
    static constexpr int busyTimeoutMs = 300;
    // While vectors are being added, a snapshot taken earlier is still right for every
    // passage it holds; it is served for this long before it is taken again, so an
    // embedding pass does not make every question reload all vectors.
    static constexpr std::chrono::seconds snapshotRefreshInterval{30};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A statement parameter. Text and blobs are copied when bound; an empty blob binds
    // as a zero-length blob, not as NULL.
    struct Bind {
        std::variant<std::monostate, std::string, std::int64_t, double, std::vector<std::uint8_t>> value;

        Bind() = default; // NULL
        Bind(std::string text) : value(std::move(text)) {}
        Bind(std::string_view text) : value(std::string(text)) {}
        Bind(const char* text) : value(std::string(text)) {}
        template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
        Bind(T number) : value(static_cast<std::int64_t>(number)) {}
        Bind(double number) : value(number) {}
        Bind(std::vector<std::uint8_t> blob) : value(std::move(blob)) {}
        template <class T> static Bind optional(const std::optional<T>& value) {
            return value ? Bind(*value) : Bind();
        }
    };

    // The current row of a statement, valid inside the row callback only.
    class Row {
      public:
        explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
        bool isNull(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;
        // NULL gives an empty text.
        std::string text(int column) const;
        std::vector<std::uint8_t> blob(int column) const;
        // The blob's bytes without a copy; valid until the row moves on.
        std::span<const std::uint8_t> blobBytes(int column) const;

      private:
        sqlite3_stmt* statement_;
    };

    // A passage that has no vector for a model yet.
    struct PendingChunk {
        std::int64_t id = 0;
        std::string text;
        friend bool operator==(const PendingChunk&, const PendingChunk&) = default;
    };

    // A passage's vector as the model made it.
    struct ChunkVector {
        std::int64_t id = 0;
        std::vector<float> vector;
    };

    struct FileInfo {
        std::int64_t chunkCount = 0;
        bool truncated = false;
        friend bool operator==(const FileInfo&, const FileInfo&) = default;
    };

    // Opens (creating when missing) the database at `path`, or one in memory that lives
    // as long as the object. A new file is readable by its owner only.
    explicit PassageStore(const std::optional<std::string>& path);
    ~PassageStore();
    PassageStore(const PassageStore&) = delete;
    PassageStore& operator=(const PassageStore&) = delete;

    const std::optional<std::string>& filePath() const { return filePath_; }

    // MARK: Statement primitives

    // Calls `each` once per result row; an error while stepping ends the rows silently.
    // A statement that cannot be prepared throws `sql`.
    void rows(std::string_view sql, const std::vector<Bind>& parameters,
              const std::function<void(const Row&)>& each);
    // Steps once; anything but a row or done throws `sql`.
    void run(std::string_view sql, const std::vector<Bind>& parameters = {});
    // "BEGIN IMMEDIATE", the body, "COMMIT"; a body that throws, or a failed commit, rolls back.
    void transaction(const std::function<void()>& body);
    // The first column of the last result row; nothing when there is no row.
    std::optional<std::int64_t> scalarInt(std::string_view sql, const std::vector<Bind>& parameters = {});

    // MARK: Documents

    // True unless the document is stored with this date (within 1 ms), this size and
    // the current chunker version. A failed query gives true.
    bool needsIndexing(const std::string& path, Date mtime, std::int64_t size);
    // Replaces the document's passages in one transaction; false (and nothing written)
    // when it is already current. An empty list records the document with no passages.
    bool upsert(const std::string& path, Date mtime, std::int64_t size,
                const std::vector<PassageChunk>& chunks, bool truncated);
    std::vector<std::string> allPaths();
    // Removes the document with its passages, texts and vectors; an unknown path is no error.
    void remove(const std::string& path);
    // Removes the folder's own path and every path below it ("/a/b" spares "/a/bc"); a
    // root that is empty or relative removes nothing.
    void removeTree(const std::string& root);
    // Removes the documents whose paths lie in the ranges; a range that holds none changes
    // nothing (the vectors' snapshot is kept).
    void removeRanges(const pathranges::Ranges& ranges);
    void clear();

    // MARK: Merging away removed text

    // Whether a removal left the words of its passages in the full-text index's segments
    // (every removal says so in the file, in its own transaction). False when it cannot be read.
    bool mergeOwed();
    // One step of the full merge that takes them out, in its own transaction: true while more
    // is left; the step that finds nothing left forgets the owed merge. The first step gathers
    // the segments the store holds then; the steps after it carry on with those, whatever is
    // written meanwhile, and once they are merged the passages removed since are merged
    // likewise. Throws `sql`.
    bool mergeTextStep();
    // Copies all of the log into the file and cuts the log file back to nothing, so that no
    // page written before (with text since removed) stays in it. False when a reader kept it.
    bool truncateLog();

    // MARK: Counts and health

    std::int64_t count();     // passages
    std::int64_t fileCount(); // documents
    // The database file with its "-wal" and "-shm" companions (missing ones count 0);
    // for a store in memory, its pages.
    std::int64_t diskBytes();
    std::optional<FileInfo> fileInfo(const std::string& path);
    // SQLite's quick check and the full-text table's integrity check both pass.
    bool quickCheck();

    // MARK: Reading passages

    // Passage identifiers matching an FTS5 expression, best (lowest bm25) first; empty
    // when the expression cannot be prepared or is rejected.
    std::vector<std::int64_t> matchChunkIDs(const std::string& expression, std::int64_t limit);
    // How many passages match an FTS5 expression, counted up to `cap` (cheap: nothing is
    // ranked, and the count stops there); 0 when the expression cannot be run.
    std::int64_t countMatches(const std::string& expression, std::int64_t cap);
    // Up to `limit` passages matching an FTS5 expression, newest (highest identifier)
    // first, without ranking; empty when the expression cannot be run.
    std::vector<std::int64_t> newestMatches(const std::string& expression, std::int64_t limit);
    // The passages that still exist among `ids`, in no particular order.
    std::vector<StoredChunk> chunks(const std::vector<std::int64_t>& ids);

    // MARK: Passage vectors

    // Up to `limit` passages, lowest identifiers first, without a vector of this model
    // (a vector of another model counts as none); empty on failure.
    std::vector<PendingChunk> chunksWithoutVectors(const std::string& modelID, std::int64_t limit);
    // Quantizes and stores the vectors in one transaction, replacing a passage's earlier
    // vector of any model; a passage deleted meanwhile gets none. Throws `sql` and then
    // leaves none of them behind.
    void storeVectors(const std::string& modelID, const std::vector<ChunkVector>& vectors);
    // 0 on failure.
    std::int64_t vectorCount(const std::string& modelID);
    // Deletes the vectors of every model; throws `sql`.
    void clearVectors();
    // Every vector of the model in one snapshot, by ascending passage; rows of another
    // length than the first are left out. Nothing when there is no such vector or the
    // table cannot be read. A snapshot is reused until the passages change (through any
    // store on this file) and, while only vectors are added, for at most
    // `snapshotRefreshInterval`.
    std::shared_ptr<const DenseIndex> denseSnapshot(const std::string& modelID);
    // The clock that times snapshots (tests move it by hand).
    void setClock(Clock clock) { clock_ = std::move(clock); }

  private:
    // A snapshot with the state of the file it was taken from.
    struct CachedSnapshot {
        std::shared_ptr<const DenseIndex> index;
        std::uint64_t passages = 0;
        std::uint64_t vectors = 0;
        std::optional<std::int64_t> dataVersion;
        std::chrono::steady_clock::time_point takenAt;
    };

    void open();
    [[noreturn]] void fail() const;
    // Runs a write that changes documents or passages (or drops vectors): the snapshots
    // are emptied and the change is counted before and after it, so a snapshot taken
    // while it runs is not served afterwards.
    void changingPassages(const std::function<void()>& write);
    // Deletes the documents the condition selects, in one transaction that owes the merge.
    void removeWhere(const std::string& condition, const std::vector<Bind>& values);
    // SQLite's count of commits by other connections; nothing on failure.
    std::optional<std::int64_t> dataVersion();
    std::shared_ptr<const DenseIndex> buildSnapshot(const std::string& modelID);

    sqlite3* db_ = nullptr;
    // A merge gathered its segments and has not ended; passages were removed since it did
    // (mergeTextStep).
    bool mergeGathered_ = false;
    bool removedSinceGather_ = false;
    std::optional<std::string> filePath_;
    std::shared_ptr<PassageChanges> changes_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::mutex denseLock_; // guards denseCache_ only, never held while a statement runs
    std::map<std::string, CachedSnapshot> denseCache_;
};

} // namespace tarvello
