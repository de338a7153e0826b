#pragma once
// The clipboard history: a plain value holding the items newest first. It records copies
// under the capture policy, moves a repeated text to the top, prunes by age and count,
// searches by words and kind, and reads and writes its file ("clips.json"). No lock and
// no thread of its own: the owner changes it on one thread and hands out copies.

#include "Clipboard/ClipItem.h"
#include "Clipboard/ClipKind.h"
#include "Clipboard/ClipPolicy.h"
#include "Clipboard/RecordOutcome.h"
#include "Support/Date.h"
#include "Support/JsonBounds.h"
#include "Support/Uuid.h"

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class RandomSource;

struct ClipStore {
    // Thrown by write() with the message of the step that failed.
    struct WriteError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The name of the history file in the data folder.
    static constexpr const char* fileName = "clips.json";
    // What load() adds to the file's name, before the time, when it sets the file aside.
    static constexpr const char* setAsideSuffix = ".damaged";
    // The largest history file read: far above what the default limits give (200 items of
    // at most 100,000 bytes each), so in practice only a damaged or foreign file is refused.
    static constexpr std::size_t maxFileBytes = 256 * 1024 * 1024;

    // The most JSON values a history file read may hold (six an item at most).
    static constexpr std::size_t maxFileValues = jsonbounds::maxElements;

    std::vector<ClipItem> items; // newest first
    // The most bytes the history file may take: what load() reads (tests make it smaller).
    std::size_t fileLimit = maxFileBytes;
    // The most JSON values the history file may hold: what load() reads.
    std::size_t valueLimit = maxFileValues;

    // Records one copy. Skips it (store untouched) when history is off, the application in
    // front is ignored, a pasteboard type marks it private, the trimmed text is empty, the
    // text has more than maxBytesPerItem UTF-8 bytes, or it looks like a secret while
    // skipSensitive is on. A text equal to a stored one moves that item to the top with the
    // date `now` (no pruning); otherwise a new item with a fresh id goes to the top and the
    // store is pruned. The history never grows past what its file may hold (fileLimit bytes
    // and valueLimit values): the oldest unpinned items make room, and when the pinned items
    // and the new one alone would not fit, the copy is skipped as historyFull. The exact size
    // of an item in the file is worked out once and remembered, so a copy does not look at
    // every text of a large history again.
    RecordOutcome record(std::string_view text, const std::optional<std::string>& sourceBundle,
                         const std::vector<std::string>& pasteboardTypes, Date now, const ClipPolicy& policy,
                         RandomSource& random);

    // Removes unpinned items last copied more than maxAgeDays before `now`, then keeps the
    // first maxItems unpinned items; pinned items always stay. The order does not change.
    void prune(Date now, const ClipPolicy& policy);

    // Empties the history, or keeps only the pinned items.
    void clear(bool includingPinned);

    // The items of `kind` holding every word of the query (lower-cased, in any order), best
    // first: pinned ones lead, then an earlier first word, a shorter text, a later copy.
    // Without words: pinned items, then the rest, in stored order. At most `limit` items.
    std::vector<ClipItem> search(std::string_view query, ClipKind kind, std::size_t limit) const;

    // Sets `pinned` on the first item with that id; an unknown id changes nothing.
    void setPinned(const Uuid& id, bool pinned);
    // Removes every item with that id.
    void remove(const Uuid& id);

    // Makes this store equal to `source`, keeping each text it holds already where the item of
    // that id has the same text there: bringing a copy up to date after a few copies costs a
    // comparison of the texts and copies of the new ones only, not the allocation of them all.
    void catchUpWith(const ClipStore& source);

    // Reads the history file. Never fails: a missing file gives an empty history; anything
    // else that cannot be read or decoded, whatever the cause (a damaged file, one larger than
    // maxFileBytes, one nested too deep or holding too many values, a pipe, a folder, a read
    // that runs out of memory) is moved aside under a name of its own, path + ".damaged-" and the
    // time `now` (so neither a later write nor a later damage replaces it), and gives an
    // empty history; `setAside`, when given, learns where the file went.
    static ClipStore load(const std::string& path, Date now, std::optional<std::string>* setAside = nullptr);

    // Writes the history file atomically, created 0600 before any data goes in, making the
    // folder if needed. Under a memory-only policy nothing is written. Throws WriteError, also
    // when the file would be larger than fileLimit or hold more than valueLimit values (the
    // old file then stays). The file is written as it is made, never held whole in memory.
    void write(const std::string& path, const ClipPolicy& policy) const;

    friend bool operator==(const ClipStore&, const ClipStore&) = default;

  private:
    // The exact bytes of items in the file, by id, with what they were worked out from (the
    // text's bytes where they are, its size, the source's size): an item's text never changes
    // once recorded. A copy of the store starts without it; it never makes stores unequal.
    struct ItemBytesMemo {
        struct Entry {
            const char* text = nullptr;
            std::size_t textSize = 0;
            std::optional<std::size_t> sourceSize;
            bool pinned = false;
            std::size_t bytes = 0;
        };
        std::map<Uuid, Entry> entries;

        ItemBytesMemo() = default;
        ItemBytesMemo(const ItemBytesMemo&) {}
        ItemBytesMemo(ItemBytesMemo&&) = default;
        ItemBytesMemo& operator=(const ItemBytesMemo&) {
            entries.clear();
            return *this;
        }
        ItemBytesMemo& operator=(ItemBytesMemo&&) = default;
        friend bool operator==(const ItemBytesMemo&, const ItemBytesMemo&) { return true; }

        // The bytes of the item in the file, the comma after it included.
        std::size_t bytesOf(const ClipItem& item);
        // Forgets the items no longer in the history.
        void keepOnly(const std::vector<ClipItem>& items);
    };
    ItemBytesMemo bytesMemo_;

    bool fitsBesidePinned(const ClipItem& fresh);
    void keepWithinFile();
};

} // namespace tarvello
