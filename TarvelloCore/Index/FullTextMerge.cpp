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

#include "Index/FullTextStructure.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace tarvello {

namespace {

// Pages merged per step: each step is its own short transaction.
constexpr std::int64_t kPagesPerStep = 500;

} // namespace

bool FileIndex::mergeFullText(const std::function<bool()>& stop) {
    if (batchOpen_) return false;
    for (bool gather = true;; gather = false) {
        if (stop && stop()) return false;
        if (!mergeFullTextStep(gather)) break;
    }
    return true;
}

bool FileIndex::mergeFullTextStep(bool gather) {
    if (batchOpen_) return true;
    gather = gather || !mergeGathered_;
    // A negative count first gathers every segment into one new level, then merges that many
    // pages of them. It gathers again at every step that finds a segment outside that level:
    // with new files written between two steps, each step started the merge afresh, rewrote
    // all that the steps before had merged and added levels to the index, until FTS5 took
    // the index for damaged. A positive count carries on with the merge under way, and the
    // segments written since wait for the next merge. Merged away, the entries of removed
    // rows are gone from the file: their pages are overwritten as they are freed
    // (secure_delete).
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    {
        Statement step = prepared("INSERT INTO fts(fts, rank) VALUES('merge', ?)");
        step.bind({gather ? -kPagesPerStep : kPagesPerStep});
        step.run();
    }
    if (gather) {
        mergeGathered_ = true;
        removedAtGather_ = removedSinceMerge_;
        rangeRemovedSinceGather_ = false;
    }
    // A step carrying on may find new segments to merge at every step while files keep
    // coming: the merge ends once the index says no merge is under way.
    std::optional<bool> underWay;
    {
        Statement structure = prepared("SELECT block FROM fts_data WHERE id = 10");
        if (structure.step()) underWay = fulltextstructure::mergeUnderWay(structure.bytes(0));
    }
    const bool changed = sqlite3_total_changes64(db_) - before >= 2;
    if (underWay.value_or(changed)) {
        // A merge of few segments waits while a level written since holds as many but fewer
        // than FTS5 merges at once: the next step gathers them all.
        if (!changed) mergeGathered_ = false;
        return true;
    }
    // The rows removed after the merge gathered its segments are not merged yet; nor, when a
    // folder's rows went meanwhile, is the merge their removal owes.
    if (!rangeRemovedSinceGather_) execute("DELETE FROM upkeep WHERE task = 'merge'");
    removedSinceMerge_ = std::max<std::int64_t>(0, removedSinceMerge_ - removedAtGather_);
    mergeGathered_ = false;
    removedAtGather_ = 0;
    return false;
}

std::int64_t FileIndex::removedUnmerged() const {
    return mergeGathered_ ? removedSinceMerge_ - removedAtGather_ : removedSinceMerge_;
}

bool FileIndex::removedOutweighKept(std::int64_t atLeast, std::int64_t times) {
    const std::int64_t removed = removedUnmerged();
    if (removed < atLeast) return false;
    try {
        Statement count = prepared("SELECT COUNT(*) FROM files");
        std::int64_t kept = -1;
        while (count.step())
            kept = count.integer(0);
        return kept >= 0 && removed >= times * kept;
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
    rangeRemovedSinceGather_ = true;
}

void FileIndex::setFullTextSettings() {
    // Only speed is at stake: a setting that cannot be read or written now (another
    // connection is writing, the disk is full) stays as it is until the next open.
    for (const auto& [name, value] : {std::pair<const char*, std::int64_t>{"hashsize", fullTextPendingBytes}}) {
        try {
            // Written only when it differs: opening an index that has it writes nothing.
            {
                Statement stored = prepared("SELECT v FROM fts_config WHERE k = ?");
                stored.bind({name});
                if (stored.step() && stored.integer(0) == value) continue;
            }
            Statement setting = prepared("INSERT INTO fts(fts, rank) VALUES(?, ?)");
            setting.bind({name, value});
            setting.run();
        } catch (const IndexError&) {
        }
    }
}

} // namespace tarvello
