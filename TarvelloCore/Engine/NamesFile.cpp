// The loaded name index saved beside the index for the command-line search, which
// would otherwise read and fold every name before it could search them. The rows
// added after a save are read from the index by the search itself, so the file is
// only rewritten once the names have settled (or at the latest a minute later),
// and once more when the engine goes.

#include "Engine/SearchEngine.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Support/Paths.h"

namespace tarvello {

void SearchEngine::saveNamesOnQueue() {
    std::shared_ptr<NameIndex> names = writer_->names();
    if (!names) return;
    const std::uint64_t changes = names->changeCount();
    if (namesSaved_ == changes) return;
    namesSavedAt_ = now();
    const std::optional<std::string> problem =
        nameindexfile::write(*names, paths::join(services_.dataFolder, nameindexfile::fileName),
                             paths::join(services_.dataFolder, indexFileName));
    // A file that could not be written is tried again at the next look.
    if (!problem) namesSaved_ = changes;
}

void SearchEngine::checkNamesOnQueue() {
    if (std::shared_ptr<NameIndex> names = writer_->names()) {
        const std::uint64_t changes = names->changeCount();
        const bool settled = changes == namesSeen_;
        namesSeen_ = changes;
        const double sinceSaved = now().secondsSince(namesSavedAt_);
        if (namesSaved_ != changes && (settled || sinceSaved < 0 || sinceSaved >= namesFileLongestWait))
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
            if (!closing_.isSet()) checkNamesOnQueue();
        });
    });
}

} // namespace tarvello
