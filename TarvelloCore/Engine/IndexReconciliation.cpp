// Holding the index to the settings whatever the catch-up marks say, the passage store to what
// the index holds, and the urgent work the index queue's long tasks take between two files.

#include "Engine/SearchEngine.h"

#include "Engine/IndexCoverage.h"
#include "Engine/ScanConfiguration.h"
#include "Engine/ScanExtractors.h"
#include "Index/FileIndex.h"
#include "Localization/Localization.h"
#include "Passages/PassageStore.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <algorithm>
#include <utility>

namespace tarvello {

namespace {

// Rows looked at and written afresh at a time.
constexpr std::size_t refreshPage = 256;
// Passage documents looked up in the index at a time, under the reader lock.
constexpr std::size_t lookupPage = 256;

} // namespace

IndexCoverage::Plan SearchEngine::coveragePlan(const TarvelloSettings& settings) const {
    ScanConfiguration::Inputs inputs;
    inputs.home = services_.home;
    inputs.applicationFolders = services_.applicationFolders.get();
    return IndexCoverage::make(settings, inputs, IndexCoverage::driveFolders(*services_.userName));
}

void SearchEngine::reconcileOnQueue(const TarvelloSettings& settings, bool mayRead) {
    // The stand-in of an index waiting for room holds the applications alone.
    if (indexWaitsForRoom_) return;
    const IndexCoverage::Plan plan = coveragePlan(settings);

    // Looking costs one step into the path index for each range, whatever the index holds.
    std::vector<pathranges::Range> holding;
    for (const pathranges::Range& range : plan.removed)
        if (writer_->holdsRowsIn(range)) holding.push_back(range);
    // Rows still waiting to go that the settings cover again stay.
    removalsLeft_ = pathranges::intersect(removalsLeft_, plan.removed);
    if (!holding.empty()) removeInPagesOnQueue(holding);
    passagesQueue_->async([this, removed = plan.removed] { forgetPassagesOnQueue(removed); });

    // The rows out of step with what is read now are written afresh, a page at a time; a row
    // that cannot be written now (its folder is not there) keeps its state, and the next page
    // starts after it all the same.
    const Scanner::Environment environment = scanEnvironment();
    bool wrote = false;
    auto refresh = [&](const std::vector<std::string>& paths, const ScanConfig& with,
                       const ContentExtractor& extractor) {
        if (!wrote) announce(l10n::tr("Indexing…"));
        wrote = true;
        Scanner::refresh(paths, with, *writer_, extractor, meaningStep(), environment,
                         [this] { return stopRequestedOnQueue(); });
    };
    using Look = std::vector<std::string> (FileIndex::*)(const pathranges::Range&, std::size_t);
    auto refreshRanges = [&](const pathranges::Ranges& ranges, Look look, const ScanConfig& with,
                             const ContentExtractor& extractor) {
        for (pathranges::Range range : ranges) {
            while (!stopRequestedOnQueue()) {
                std::vector<std::string> paths;
                try {
                    paths = ((*writer_).*look)(range, refreshPage);
                } catch (const IndexError&) {
                    break;
                }
                if (!paths.empty()) refresh(paths, with, extractor);
                if (paths.size() < refreshPage) break;
                range.from = pathranges::after(paths.back());
                if (range.to && *range.to <= range.from) break;
            }
        }
    };

    const ScanConfig scanConfig = config(settings);
    // Text where nothing is read any more goes; the rows are written as while contents are off
    // (those in a folder indexed by name only say so once contents are read again, below).
    ScanConfig nothingRead = scanConfig;
    nothingRead.indexContents = false;
    // The rows on their way out are not written afresh.
    refreshRanges(pathranges::subtract(plan.namesOnly, plan.removed), &FileIndex::pathsWithText, nothingRead,
                  NoContent());
    if (mayRead && settings.indexContents) {
        const std::unique_ptr<ContentExtractor> extractor = extractorFor(settings);
        refreshRanges(pathranges::subtract(plan.read, plan.removed), &FileIndex::pathsStoredUnread,
                      scanConfig, *extractor);
        // Every row stored while contents were off is read now, or says it is stored unread
        // where its folder is indexed by name only.
        std::int64_t after = 0;
        while (!stopRequestedOnQueue()) {
            std::vector<std::pair<std::int64_t, std::string>> rows;
            try {
                rows = writer_->rowsStoredWhileOff(after, refreshPage);
            } catch (const IndexError&) {
                break;
            }
            std::vector<std::string> toRead;
            std::vector<std::int64_t> namesOnly;
            for (const auto& [id, path] : rows) {
                if (pathranges::contains(plan.read, path))
                    toRead.push_back(path);
                else
                    namesOnly.push_back(id);
            }
            try {
                if (!namesOnly.empty()) writer_->markStoredUnread(namesOnly);
            } catch (const IndexError&) {
            }
            if (!toRead.empty()) refresh(toRead, scanConfig, *extractor);
            if (rows.size() < refreshPage) break;
            after = rows.back().first;
        }
    }
    if (wrote) refreshStatus();
}

void SearchEngine::removeInPagesOnQueue(const pathranges::Ranges& ranges) {
    if (ranges.empty()) return;
    // The settings that take these rows out are on disk before the rows go.
    ledger_->settle();
    // Rows already on their way out are no new removal: their first page went.
    firstPagesOwed_ = pathranges::unite(firstPagesOwed_, pathranges::subtract(ranges, removalsLeft_));
    removalsLeft_ = pathranges::unite(removalsLeft_, ranges);
    if (!removalQueued_) removalPageOnQueue();
}

void SearchEngine::removalPageOnQueue() {
    removalQueued_ = false;
    // A quit leaves the rest to the next start or walk, which find the rows still there. The
    // first page of each removal is taken even while the program quits, so that an edit
    // handed over on the way out takes out all that a small folder holds, even while the page
    // queued is one of a larger removal.
    const pathranges::Ranges from =
        closing_.isSet() ? pathranges::intersect(removalsLeft_, firstPagesOwed_) : removalsLeft_;
    firstPagesOwed_.clear();
    if (from.empty()) return;
    // A page takes up to `removalPage` rows, from as many ranges as hold them.
    std::int64_t room = removalPage;
    pathranges::Ranges finished;
    try {
        for (const pathranges::Range& range : from) {
            if (room <= 0) break;
            const std::int64_t removed = writer_->removeRange(range, room);
            if (removed < room) finished.push_back(range);
            room -= removed;
        }
        removalsLeft_ = pathranges::subtract(removalsLeft_, finished);
    } catch (const IndexError&) {
        removalsLeft_.clear(); // tried again at the next start or walk
    }
    if (removalsLeft_.empty()) {
        mergeAfterRemovalsOnQueue();
        return;
    }
    // Once the engine is going, the rest waits for the next start; before that, the queue
    // outlives this work (the engine's end lets the work queued so far finish first).
    if (closing_.isSet()) return;
    removalQueued_ = true;
    // Merged on the way: a step between two pages, so that the pages never wait for a merge.
    // The rows the pages take out once a merge gathered wait for the next, which gathers once
    // they outweigh the rows left by as much again.
    const bool gather = writer_->removedOutweighKept(mergeAfterRemovedRows, removedPerKeptRow);
    if (gather || mergeAmidRemoval_) {
        indexQueue_->async([this, gather] { mergeStepAmidRemovalOnQueue(gather); });
        return;
    }
    indexQueue_->async([this] { removalPageOnQueue(); });
}

void SearchEngine::mergeStepAmidRemovalOnQueue(bool gather) {
    // A quit takes no step; the page that follows takes what a quit still takes (the first
    // pages of removals handed over on the way out), at once and with nothing queued anew.
    if (closing_.isSet()) {
        mergeAmidRemoval_ = false;
        removalPageOnQueue();
        return;
    }
    bool more = false;
    if (!writer_->batchOpen()) {
        try {
            more = writer_->mergeFullTextStep(gather);
        } catch (const IndexError&) {
            more = false; // the merge after the last page takes it all in
        }
    }
    mergeAmidRemoval_ = more;
    indexQueue_->async([this] { removalPageOnQueue(); });
}

bool SearchEngine::stopRequestedOnQueue() {
    takeUrgentWorkOnQueue();
    return closing_.isSet() || cancelScan_.isSet();
}

void SearchEngine::takeUrgentWorkOnQueue() {
    if (!forgetPending_.exchange(false)) return;
    try {
        writer_->transaction([this] { writer_->forgetUsage(); });
    } catch (const IndexError&) {
        return; // the usage stays as it was, as a failed write leaves any row
    }
    try {
        // Inside a walk's batch: on disk now, not once the walk ends.
        writer_->commitBatch();
    } catch (const IndexError&) {
        // The batch's rows went with it: the work under way stops and is not taken for done.
        cancelScan_.set();
    }
}

void SearchEngine::forgetPassagesOnQueue(const pathranges::Ranges& ranges) {
    if (!passageWriterOpenOnQueue()) return;
    try {
        passageWriter_->removeRanges(ranges);
    } catch (const PassageError&) {
        // tried again at the next start or walk
    }
    // Also what an earlier removal left owed when the program quit.
    if (!passageMergeQueued_) mergePassagesOnQueue();
}

void SearchEngine::mergePassagesOnQueue() {
    passageMergeQueued_ = false;
    if (closing_.isSet() || !passageWriter_) return;
    bool more = false;
    try {
        if (!passageWriter_->mergeOwed()) return;
        more = passageWriter_->mergeTextStep();
    } catch (const PassageError&) {
        return; // the store still owes it: the next removal or start tries again
    }
    if (!more) {
        passageWriter_->truncateLog();
        return;
    }
    // The engine's end takes the passages queue away once the work on it has finished: a step
    // that ends after the quit began queues no other.
    if (closing_.isSet()) return;
    passageMergeQueued_ = true;
    passagesQueue_->async([this] { mergePassagesOnQueue(); });
}

bool SearchEngine::passageWriterOpenOnQueue() {
    if (!passageWriter_ && fileio::exists(paths::join(services_.dataFolder, PassageStore::fileName)))
        openPassageStoresOnQueue(false);
    return passageWriter_ != nullptr;
}

void SearchEngine::forgetGonePassages() {
    if (passageForgetWaiting_.exchange(true)) return;
    passagesQueue_->async([this] {
        passageForgetWaiting_ = false;
        forgetGonePassagesOnQueue();
    });
}

void SearchEngine::forgetGonePassagesOnQueue() {
    if (closing_.isSet() || walkOwed_.load()) return;
    if (!passageWriterOpenOnQueue()) return;
    // One look in the index for each stored document, the reader lock taken for a page of them
    // at a time so that searches go on meanwhile.
    const std::vector<std::string> stored = passageWriter_->allPaths();
    std::vector<std::string> gone;
    for (std::size_t first = 0; first < stored.size(); first += lookupPage) {
        if (closing_.isSet()) return;
        std::lock_guard lock(readerLock_);
        try {
            for (std::size_t i = first; i < std::min(stored.size(), first + lookupPage); ++i) {
                FileIndex::Statement statement = reader_->prepared("SELECT 1 FROM files WHERE path = ?");
                statement.bind({stored[i]});
                bool held = false;
                while (statement.step())
                    held = true;
                if (!held) gone.push_back(stored[i]);
            }
        } catch (const IndexError&) {
            return; // an index that cannot be read tells nothing apart
        }
    }
    for (const std::string& path : gone) {
        try {
            passageWriter_->remove(path);
        } catch (const PassageError&) {
        }
    }
    if (!gone.empty() && !passageMergeQueued_) mergePassagesOnQueue();
}

} // namespace tarvello
