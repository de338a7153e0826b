// What the engine does when drives come and go, the settings change, and the user asks
// to rebuild or check the index.

#include "Engine/SearchEngine.h"

#include "Engine/ScanConfiguration.h"
#include "Index/FileIndex.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/IndexCheck.h"
#include "Platform/FileWatcher.h"
#include "Platform/MountWatcher.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tarvello {

namespace {

std::vector<std::string> missingFrom(const SharedList<std::string>& list,
                                     const SharedList<std::string>& other) {
    const std::set<std::string> others(other.begin(), other.end());
    std::vector<std::string> out;
    for (const std::string& item : list)
        if (!others.count(item)) out.push_back(item);
    return out;
}

} // namespace

// MARK: Drives

void SearchEngine::watchDrives(std::function<std::optional<TarvelloSettings>()> settings) {
    driveSettings_ = std::move(settings);
    if (watchingDrives_) return;
    watchingDrives_ = true;
    // The mount watcher is stopped before the engine goes, so the handler never outlives it.
    services_.mounts->start([this](const std::vector<MountEntry>&) {
        services_.main->post([weak = weak_from_this()] {
            if (auto engine = weak.lock()) engine->mountsChanged();
        });
    });
}

void SearchEngine::mountsChanged() {
    // A burst of mounts and unmounts restarts once, a while after the last of them.
    volumeWork_->schedule(services_.volumeRestartDelay, [this] {
        services_.main->post([weak = weak_from_this()] {
            std::shared_ptr<SearchEngine> engine = weak.lock();
            if (!engine || !engine->driveSettings_) return;
            const std::optional<TarvelloSettings> settings = engine->driveSettings_();
            if (settings && settings->indexExternalDrives) engine->start(*settings);
        });
    });
}

// MARK: Settings

void SearchEngine::settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) {
    const std::vector<std::string> droppedRoots = missingFrom(from.roots, to.roots);
    const std::vector<std::string> addedExclusions = missingFrom(to.excludedPaths, from.excludedPaths);
    const bool contentSwitch =
        from.indexContents != to.indexContents || from.semanticSearch != to.semanticSearch;
    const bool drivesSwitch = from.indexExternalDrives != to.indexExternalDrives;

    lastClipPolicy_ = to.clipboard;
    if (from.questionSearch != to.questionSearch) {
        if (to.questionSearch)
            updatePassages(to);
        else
            cancelPassages_.set();
    }
    if (to.clipboard.memoryOnly && !from.clipboard.memoryOnly) deleteClipHistoryFile();

    const bool rootsDiffer = std::set<std::string>(from.roots.begin(), from.roots.end()) !=
                             std::set<std::string>(to.roots.begin(), to.roots.end());
    if (!rootsDiffer && from.excludedPaths == to.excludedPaths && !contentSwitch && !drivesSwitch)
        return; // nothing the index holds depends on what changed
    cancelScan_.set();

    // The folders to take out of the index, in standard form: dropped roots and, with
    // external drives switched off, the drives mounted now, unless a root still covers them.
    ScanConfiguration::Inputs inputs;
    inputs.home = services_.home;
    inputs.applicationFolders = services_.applicationFolders.get();
    std::vector<std::string> folders;
    for (const std::string& root : droppedRoots)
        for (const std::string& folder : ScanConfiguration::resolvedRoot(root, inputs))
            folders.push_back(folder);
    if (drivesSwitch && !to.indexExternalDrives)
        for (const std::string& drive : connectedDrives())
            folders.push_back(paths::standardize(drive));
    std::vector<std::string> exclusions;
    for (const std::string& excluded : addedExclusions)
        exclusions.push_back(ScanConfiguration::standardFolder(excluded, inputs.home));
    const ScanConfig next = config(to);
    // Once rows go, the stored position no longer describes the index: a walk is owed before
    // the queue takes them out (it waits for the mark to be on disk), so a start after a crash
    // walks, whichever settings the file holds by then.
    if (contentSwitch || !folders.empty() || !exclusions.empty()) ledger_->forget();

    indexQueue_->async([this, to, folders, exclusions, contentSwitch, next] {
        removeUncovered(folders, next);
        // A new exclusion goes whatever root holds it.
        removeInPagesOnQueue(pathranges::trees(exclusions));
        configureSemantic(to);
        if (contentSwitch) emptyIndexOnQueue(true);
    });
    // Indexing that never started (first-run setup not finished, a launch check) is not
    // started by an edit either: the start that finishes setup comes with the new settings.
    if (started_) start(to);
}

void SearchEngine::removeUncovered(const std::vector<std::string>& folders, const ScanConfig& now) {
    for (const std::string& folder : folders) {
        // A folder inside a root that is still indexed keeps its rows: that root's walk
        // owns them (and removes what it no longer finds).
        const bool covered = std::any_of(now.roots.begin(), now.roots.end(), [&](const std::string& root) {
            return paths::isSameOrUnder(folder, root);
        });
        if (!covered) removeInPagesOnQueue(pathranges::trees({folder}));
    }
}

// MARK: Rebuild and check

void SearchEngine::rebuild(const TarvelloSettings& settings) {
    ledger_->forget();
    indexQueue_->async([this] {
        // Every document gets another chance: the list is otherwise never shortened.
        extractionGuard().clear();
        emptyIndexOnQueue(true);
    });
    scan(settings);
}

void SearchEngine::checkIndex(std::function<void(IndexHealth)> completion) {
    indexQueue_->async([this, completion = std::move(completion)] {
        if (closing_.isSet()) return; // asked just before the quit: nobody is left to tell
        SystemRandomSource random;
        IndexHealth health = IndexCheck::run(*writer_, now(), *services_.calendar, random);
        services_.main->post([completion, health = std::move(health)] {
            if (completion) completion(health);
        });
    });
}

// MARK: Stopping

void SearchEngine::stopIndexing() {
    {
        std::lock_guard lock(timersLock_);
        closing_.set();
    }
    cancelScan_.set();
    energyRetry_->cancel();
    volumeWork_->cancel();
    failedBatchWalk_->cancel();
    failedBatchWalkPending_ = false;
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    if (watchingDrives_) {
        services_.mounts->stop();
        watchingDrives_ = false;
    }
}

} // namespace tarvello
