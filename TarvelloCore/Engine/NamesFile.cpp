// The loaded name index saved beside the index for the command-line search, which
// would otherwise read and fold every name before it could search them. The search
// reads the rows added after a save from the index, and ranks from the current records,
// so the file is written when the names are loaded (unless the file left by the last run
// holds them already), when the engine goes, and between
// only once many changes have settled (or, while they keep coming, once a minute). A name
// removed (a file deleted, a folder taken out) is written out as soon: the file would
// otherwise keep it readable until the engine goes.

#include "Engine/SearchEngine.h"

#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Support/Paths.h"

#include <algorithm>

namespace tarvello {

void SearchEngine::saveNamesOnQueue() {
    // The stand-in's names are not those of the index the command-line search reads.
    if (indexWaitsForRoom_) return;
    std::shared_ptr<NameIndex> names = writer_->names();
    if (!names) return;
    const std::uint64_t changes = names->changeCount();
    if (namesSaved_ == changes) return;
    const std::uint64_t removals = names->removalCount();
    namesSavedAt_ = now();
    const std::optional<std::string> problem =
        nameindexfile::write(*names, paths::join(services_.dataFolder, nameindexfile::fileName),
                             paths::join(services_.dataFolder, indexFileName));
    // A file that could not be written is tried again at the next look.
    if (problem) return;
    namesSaved_ = changes;
    namesRemovalsSaved_ = removals;
}

void SearchEngine::namesLoadedOnQueue() {
    if (std::shared_ptr<NameIndex> names = writer_->names()) {
        bool current = false;
        try {
            // The same highest id and as many names: what the engine wrote when it went.
            const std::int64_t highest = writer_->highestFileID();
            const auto saved = nameindexfile::read(paths::join(services_.dataFolder, nameindexfile::fileName),
                                                   paths::join(services_.dataFolder, indexFileName), highest);
            current = saved && saved->highestID == highest && saved->names->count() == names->count();
        } catch (const IndexError&) {
            current = false;
        }
        if (current) {
            namesSaved_ = names->changeCount();
            namesRemovalsSaved_ = names->removalCount();
            namesSavedAt_ = now();
        } else {
            saveNamesOnQueue();
        }
    }
    scheduleNamesCheck();
}

void SearchEngine::checkNamesOnQueue() {
    if (std::shared_ptr<NameIndex> names = writer_->names()) {
        const std::uint64_t changes = names->changeCount();
        const bool settled = changes == namesSeen_;
        namesSeen_ = changes;
        const std::uint64_t enough =
            std::max<std::uint64_t>(services_.namesFileChanges, names->count() / 100);
        const bool many = !namesSaved_ || changes - *namesSaved_ >= enough;
        const bool removed = names->removalCount() != namesRemovalsSaved_;
        const double sinceSaved = now().secondsSince(namesSavedAt_);
        if ((many || removed) && (settled || sinceSaved < 0 || sinceSaved >= namesFileLongestWait))
            saveNamesOnQueue();
    }
    scheduleNamesCheck();
}

void SearchEngine::scheduleNamesCheck() {
    if (closing_.isSet()) return;
    std::lock_guard lock(namesFileLock_);
    if (!namesFileTimer_) return;
    namesFileTimer_->schedule(namesFileCheckDelay, [this] {
        indexQueue_->async([this] {
            if (closing_.isSet()) return;
            checkNamesOnQueue();
            settleLogOnQueue(); // the same regular look serves the log of an idle index
        });
    });
}

} // namespace tarvello
