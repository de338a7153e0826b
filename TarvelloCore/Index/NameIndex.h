#pragma once
// The in-memory index of the names of all indexed files.
//
// Every name is stored once, folded to lower case without diacritics, in one
// byte store with flat per-row columns. A search scans all rows in parallel parts,
// each with its own bounded top-k, and merges the parts' best matches. Removal
// leaves a tombstone; the rows are compacted once more than a quarter of them
// (and more than 4096) are dead.
//
// One instance is shared by the writer and the reader connection of the file
// index; one reader-writer lock guards everything. The file index's `namesLock`
// is never held while this lock is taken.

#include "Index/IdSlotTable.h"
#include "Index/NameMatch.h"
#include "Query/FileKind.h"
#include "Support/Concurrency.h"
#include "Support/Date.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvello {

class NameIndex {
  public:
    using Match = NameMatch;

    // One entry handed to load(): the name already joined with its alternates.
    struct Entry {
        std::int64_t id = 0;
        std::string name;
        FileKind kind = FileKind::other;
        Date modified;
    };

    struct Folded {
        std::vector<std::uint8_t> bytes;
        std::uint64_t wordStarts = 0; // bit j: a word begins at byte j (j < 64)
    };

    // How a search is split: one part per `rowsPerPart` rows, at most `maxParts`
    // parts (0: twice the active processors).
    struct Split {
        std::size_t rowsPerPart = 4096;
        std::size_t maxParts = 0;
    };

    // The columns of names laid out as the search reads them, as borrowed pointers.
    struct Columns {
        const std::uint8_t* bytes = nullptr;
        std::size_t byteCount = 0;
        const std::uint32_t* offsets = nullptr;
        const std::uint16_t* lengths = nullptr;
        const std::int64_t* ids = nullptr;
        const std::uint8_t* kinds = nullptr;
        const float* mtimes = nullptr; // seconds since 2001-01-01 00:00:00 UTC
        const std::uint64_t* wordStarts = nullptr;
        std::size_t rows = 0;
    };

    // Rows of this index found by one scan, in ascending order, to narrow a later
    // scan to. They stay meaningful while the index is unchanged.
    using Rows = std::vector<std::uint32_t>;

    // The longest folded name kept, in bytes; longer names are cut.
    static constexpr std::size_t maxNameBytes = 65535;
    // Removals leave tombstones until more than this many rows are dead and
    // they are more than a quarter of all rows.
    static constexpr std::size_t compactionThreshold = 4096;

    NameIndex() = default;
    explicit NameIndex(Split split) : split_(split) {}
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // Stores one entry named withAlternates(name, alternateNames), replacing an
    // earlier entry of the id.
    void set(std::int64_t id, std::string_view name, FileKind kind, Date modified,
             const std::vector<std::string>& alternateNames = {});
    void remove(std::int64_t id);
    void remove(const std::vector<std::int64_t>& ids);
    void removeAll();
    // Grows the capacity for `names` more rows holding `nameBytes` more bytes.
    void reserve(std::size_t names, std::size_t nameBytes);
    // Stores each entry in order as set() does, under one write lock.
    void load(const std::vector<Entry>& entries);
    // Releases spare capacity of the columns.
    void trimToFit();

    // The number of live entries.
    std::size_t count() const;
    // Grows with every change of the entries: equal counts, the same names.
    std::uint64_t changeCount() const;
    // Grows with every entry removed (not with one replaced by set()): equal counts, no name
    // gone in between.
    std::uint64_t removalCount() const;

    // An index that reads `columns` where they lie (a names file mapped into memory),
    // all rows live, with `owner` keeping them alive; the first change copies them in.
    // Null when the columns are not sound: a name outside the byte store or longer than
    // kept, an unknown kind, a row the layout cannot address.
    static std::shared_ptr<NameIndex> adopt(const Columns& columns, std::shared_ptr<const void> owner);
    // Calls `use` with the columns of the live entries, under the read lock (a compacted
    // copy while removed entries still hold rows).
    void withLiveColumns(const std::function<void(const Columns&)>& use) const;

    // The scored name search, best first. `boost` adds an extra score per id.
    // With `within`, only those rows are looked at; `passing`, when given, receives
    // the rows that matched. When this search counted matches anywhere (3 bytes or
    // more, or `anywhere`), a later search for the text typed further can be
    // narrowed to them.
    std::vector<Match> search(std::string_view text, int limit, bool singleWord, bool anywhere, Date now,
                              const std::unordered_map<std::int64_t, double>& boost = {}, const Rows* within = nullptr,
                              Rows* passing = nullptr) const;

    // For each list of words, the names in which every word (folded as fold()
    // does) begins a word of the name, best first, at most `limit` per list, found
    // in one pass over the names: per word 15 when the name begins with it, else 9,
    // plus the kind boost (applications 6 for a list of one word, else 1; folders
    // 1), the recency and the `boost` of the id, minus 0.001 per byte of the name.
    // Bounds a search of broad words to the names that hold all of them.
    // With `kind`, only names stored with that kind's code: applications, folders,
    // or (any other kind) the other files. With `within`, only those rows are
    // looked at. `passing`, when given, receives the rows that served some list
    // (that missed no more words than the list missing most of them): a later scan
    // for the same words, each typed further, can be narrowed to them.
    std::vector<std::vector<Match>> searchWordLists(const std::vector<std::vector<std::string>>& lists, int limit,
                                                    Date now,
                                                    const std::unordered_map<std::int64_t, double>& boost = {},
                                                    std::optional<FileKind> kind = std::nullopt,
                                                    const Rows* within = nullptr, Rows* passing = nullptr) const;

    // For each (id, name joined with its alternates): whether the live entry of the id holds
    // that name, folded and cut as set() stores it. A reader of a saved copy of the names
    // checks with it that the rows it found are the files the copy named.
    std::vector<bool> holdAsNamed(const std::vector<std::pair<std::int64_t, std::string>>& entries) const;

    // The words of three bytes or more in the live names with their number of
    // occurrences; only those beginning with `first` when it is given.
    std::unordered_map<std::string, int> vocabulary(std::optional<std::uint8_t> first = std::nullopt) const;

    // The name alone, or the name and the alternate names joined with single spaces.
    static std::string withAlternates(std::string_view name, const std::vector<std::string>& alternateNames);
    // Lower case without diacritics, with the byte offsets at which words begin.
    static Folded fold(std::string_view text);
    // The same into `out`, reusing its storage.
    static void fold(std::string_view text, Folded& out);

    // For callers that change several entries under one hold of the lock (the
    // scanner's removal pass): take writeLock(), then call the *Locked operations.
    [[nodiscard]] WriteLock writeLock() const { return WriteLock(lock_); }
    void setLocked(std::int64_t id, std::string_view name, FileKind kind, Date modified);
    void removeLocked(std::int64_t id);
    void compactLocked();

    // Figures for tests and benchmarks, each under the read lock.
    std::size_t rowCount() const;  // live and dead rows
    std::size_t deadCount() const; // tombstones
    std::size_t nameBytes() const; // bytes of the folded names stored
    // Bytes held by the columns and the id table (capacities), the byte store included.
    std::size_t memoryBytes() const;

  private:
    // The kind codes of the rows.
    static constexpr std::uint8_t kindOther = 0;
    static constexpr std::uint8_t kindFolder = 1;
    static constexpr std::uint8_t kindApp = 2;
    // Seconds from 1970-01-01 to 2001-01-01, the reference of the stored times.
    static constexpr double secondsTo2001 = 978307200.0;

    static std::uint8_t kindCode(FileKind kind);
    static float since2001(Date date) { return static_cast<float>(date.secondsSince1970 - secondsTo2001); }
    // The score a row gets for its kind; `appBoost` for an application.
    static double kindBoost(std::uint8_t kind, double appBoost) {
        return kind == kindApp ? appBoost : (kind == kindFolder ? 1.0 : 0.0);
    }
    // The score a row gets for its modification time: 1.5, shrinking by a factor of e every 30 days.
    static double recency(float now2001, float mtime) {
        const float days = (now2001 - mtime) / 86400.0f;
        return days < 0 ? 1.5 : 1.5 * std::exp(static_cast<double>(-days / 30.0f));
    }
    std::size_t partsFor(std::size_t rows) const;
    // The columns read in place, or this index's own.
    Columns columnsLocked() const;
    // Before a change: copies adopted columns in and builds the id table they lack.
    void ownLocked();
    void appendLocked(std::int64_t id, const Folded& folded, std::uint8_t kind, float mtime);
    // Leaves a tombstone in the id's row; false when the id has none.
    bool eraseLocked(std::int64_t id);

    Split split_;

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint16_t> lengths_;
    std::vector<std::int64_t> ids_;
    std::vector<std::uint8_t> kinds_;
    std::vector<float> mtimes_; // seconds since 2001-01-01 00:00:00 UTC
    std::vector<std::uint64_t> wordStarts_;
    std::vector<std::uint8_t> alive_; // 1 live, 0 tombstone
    IdSlotTable slot_;
    std::size_t dead_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t removals_ = 0;
    // Adopted columns and what keeps them alive; the id table is built when first needed.
    Columns adopted_;
    std::shared_ptr<const void> owner_;
    bool slotsBuilt_ = true;
    Folded scratch_; // reused by setLocked, under the write lock
    mutable ReadWriteLock lock_;
};

} // namespace tarvello
