// Merging the full-text index after removals, and how much a write gathers before it
// writes a segment.
//
// FTS5 removes a row by writing marks of its removal beside the entries it had;
// both stay, and every search reads and skips them, until the segments that hold
// them are merged. Its own merging, which runs as rows are written, merges small
// recent segments: the large old segments of a big index and the marks against
// them can wait for a long time. After a large removal (a dropped folder, an
// emptied index) searches then cost what the removed rows cost, so the engine
// merges the whole index once such removals add up, and after every removal of a folder:
// until then the words of the folder's files could still be read in the file.

#include "Index/FileIndex.h"

#include <sqlite3.h>

namespace tarvello {

namespace {

// Pages merged per step: each step is its own short transaction.
constexpr std::int64_t kPagesPerStep = 500;

} // namespace

bool FileIndex::mergeFullText(const std::function<bool()>& stop) {
    if (batchOpen_) return false;
    for (;;) {
        if (stop && stop()) return false;
        if (!mergeFullTextStep()) break;
    }
    return true;
}

bool FileIndex::mergeFullTextStep() {
    if (batchOpen_) return true;
    // A negative count first gathers every segment into one level, then merges
    // that many pages of them; the next step goes on with the same merge. A step
    // that changes fewer than 2 rows found nothing left to merge. Merged away, the
    // entries of removed rows are gone from the file: their pages are overwritten as
    // they are freed (secure_delete).
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    {
        Statement step = prepared("INSERT INTO fts(fts, rank) VALUES('merge', ?)");
        step.bind({-kPagesPerStep});
        step.run();
    }
    if (sqlite3_total_changes64(db_) - before >= 2) return true;
    execute("DELETE FROM upkeep WHERE task = 'merge'");
    removedSinceMerge_ = 0;
    return false;
}

bool FileIndex::removedOutweighKept(std::int64_t atLeast) {
    if (removedSinceMerge_ < atLeast) return false;
    try {
        Statement count = prepared("SELECT COUNT(*) FROM files");
        std::int64_t kept = -1;
        while (count.step())
            kept = count.integer(0);
        return kept >= 0 && removedSinceMerge_ >= kept;
    } catch (const IndexError&) {
        return false;
    }
}

bool FileIndex::mergeOwed() {
    try {
        Statement owed = prepared("SELECT 1 FROM upkeep WHERE task = 'merge'");
        bool found = false;
        while (owed.step())
            found = true;
        return found;
    } catch (const IndexError&) {
        return false;
    }
}

void FileIndex::oweMerge() {
    execute("INSERT OR IGNORE INTO upkeep(task) VALUES('merge')");
}

void FileIndex::setFullTextPendingBytes() {
    // Only speed is at stake: a setting that cannot be read or written now (another
    // connection is writing, the disk is full) stays as it is until the next open.
    try {
        // Written only when it differs: opening an index that has it writes nothing.
        {
            Statement stored = prepared("SELECT v FROM fts_config WHERE k = 'hashsize'");
            if (stored.step() && stored.integer(0) == fullTextPendingBytes) return;
        }
        Statement setting = prepared("INSERT INTO fts(fts, rank) VALUES('hashsize', ?)");
        setting.bind({fullTextPendingBytes});
        setting.run();
    } catch (const IndexError&) {
    }
}

} // namespace tarvello
