// Starting indexing, the scan configuration, full scans under the energy policy, and
// the file-system event batches.

#include "Engine/SearchEngine.h"

#include "Engine/ScanConfiguration.h"
#include "Engine/ScanExtractors.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Indexing/ConfigFingerprint.h"
#include "Indexing/DefaultExtractor.h"
#include "Indexing/EventCounter.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderProcess.h"
#include "Indexing/ScanFailure.h"
#include "Indexing/ScanRules.h"
#include "Indexing/ScanStats.h"
#include "Indexing/Scanner.h"
#include "Localization/Localization.h"
#include "Passages/PassageText.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/EnergyMonitor.h"
#include "Platform/FileWatcher.h"
#include "Platform/MountWatcher.h"
#include "Support/DefaultsStore.h"
#include "Support/Paths.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tarvello {

namespace {

// Whether the watcher needs to watch a folder below a root: the index never holds
// hidden folders, folders of excluded names, or excluded folders and what lies below.
FileWatcher::FolderFilter watchedFolders(const ScanConfig& config) {
    return [config](const std::string& folder) {
        const std::string name = paths::lastComponent(folder);
        if (config.excludedNames.count(name)) return false;
        if (!config.includeHidden && name.size() > 1 && name[0] == '.') return false;
        for (const std::string& excluded : config.excludedPaths)
            if (paths::isSameOrUnder(folder, excluded)) return false;
        return true;
    };
}

} // namespace

// MARK: Configuration

ScanConfig SearchEngine::config(const TarvelloSettings& settings) const {
    ScanConfiguration::Inputs inputs;
    inputs.home = services_.home;
    inputs.exists = services_.fileExists;
    if (settings.indexExternalDrives) inputs.drives = connectedDrives();
    inputs.applicationFolders = services_.applicationFolders.get();
    return ScanConfiguration::make(settings, inputs);
}

std::vector<std::string> SearchEngine::connectedDrives() const {
    try {
        return ExternalVolumes::connectedDrives(services_.mounts->mounts(), *services_.userName,
                                                services_.listTopLevel);
    } catch (...) {
        return {}; // a mount table that cannot be read lists no drives
    }
}

std::string SearchEngine::fingerprintOf(const TarvelloSettings& settings, const ScanConfig& config) const {
    return ConfigFingerprint::make(FileWatcher::fingerprint(config.roots, *services_.volumes),
                                   currentContentVersion, settings.indexContents,
                                   settings.excludedPaths.toVector(), config);
}

std::optional<std::string> SearchEngine::currentFingerprint() const {
    std::lock_guard lock(fingerprintLock_);
    return currentFingerprint_;
}

std::int64_t SearchEngine::contentVersion() const {
    return services_.defaults->getInt(contentVersionKey).value_or(0);
}

// MARK: Start

void SearchEngine::start(const TarvelloSettings& settings) {
    // A retry held back by the energy policy belongs to the settings of an earlier start:
    // this start decides anew what must be walked.
    ++startGeneration_;
    energyRetry_->cancel();
    // The ledger tells this start whether a walk is owed.
    failedBatchWalk_->cancel();
    failedBatchWalkPending_ = false;
    started_ = true;
    if (indexWaitsForRoom_) {
        startWaitingForRoom(settings);
        return;
    }

    const bool olderContent = contentVersion() < currentContentVersion;
    if (olderContent) ledger_->forget();
    indexQueue_->async([this, settings, olderContent] { prepareIndexOnQueue(settings, olderContent); });

    if (watcher_) watcher_->stop();

    const ScanConfig scanConfig = config(settings);
    const std::string fingerprint = fingerprintOf(settings, scanConfig);

    // Folders whose reading for content changed (a folder became names-only or the other
    // way round) are brought up to date by the reconciliation queued above and at the end of
    // the walk: rows stored unread are read, text no longer read is dropped, and the files
    // unchanged on disk keep the rest. A drive not connected now keeps its rows as they are.
    {
        std::lock_guard lock(fingerprintLock_);
        currentFingerprint_ = fingerprint;
    }

    const std::optional<std::uint64_t> resumeFrom = ledger_->replayStart(fingerprint, [this] {
        std::lock_guard lock(readerLock_);
        try {
            return reader_->count() == 0;
        } catch (const IndexError&) {
            return true;
        }
    });
    if (!resumeFrom)
        scan(settings, fingerprint); // its end starts the passage run
    else
        updatePassages(settings); // no walk follows: documents changed while stopped are read now

    FileWatcher::Options options;
    options.paths = scanConfig.roots;
    // A chosen folder that is not there now is watched for as well: the watcher sees it
    // appear, however it does (made, moved or linked into place, mounted, opened to this
    // user, itself or a folder above it), watches it and asks for the walk that takes it in.
    ScanConfiguration::Inputs inputs;
    inputs.home = services_.home;
    inputs.applicationFolders = services_.applicationFolders.get();
    for (std::string& awaited : ScanConfiguration::awaitedRoots(settings, inputs, scanConfig))
        options.paths.push_back(std::move(awaited));
    options.since = resumeFrom.value_or(FileWatcher::sinceNow);
    options.counter = eventCounter_;
    options.watchFolder = watchedFolders(scanConfig);
    // The configuration the batches are applied with; only the index queue touches it.
    auto eventConfig = std::make_shared<ScanConfig>(scanConfig);
    // The watcher is stopped before the engine goes, so the handler never outlives it.
    options.handler = [this, settings, fingerprint, eventConfig](const EventBatch& batch) {
        indexQueue_->async([this, batch, settings, fingerprint, eventConfig] {
            if (closing_.isSet()) return;
            // A full walk takes the configuration as it is now: a folder to search that
            // appeared since is in it, and the batches after it are applied there too.
            if (batch.fullRescan) *eventConfig = config(settings);
            handleEvents(batch, settings, fingerprint, *eventConfig);
        });
    };
    watcher_ = services_.makeWatcher(std::move(options));
    if (watcher_) watcher_->start();
}

void SearchEngine::startWaitingForRoom(const TarvelloSettings& settings) {
    // No watcher runs: the events it would store in the stand-in are found by the walk
    // that follows the opening of the index.
    if (watcher_) watcher_->stop();
    indexQueue_->async([this, settings] {
        prepareIndexOnQueue(settings, false);
        scanOnQueue(settings, std::nullopt, eventCounter_->current());
    });
    lookForRoom(settings);
}

void SearchEngine::lookForRoom(const TarvelloSettings& settings) {
    scheduleUnlessQuitting(roomCheck_, services_.diskFullRetryDelay, [this, settings] {
        if (closing_.isSet()) return;
        if (!dataDiskHasRoom()) {
            lookForRoom(settings);
            return;
        }
        indexQueue_->async([this, settings] { openIndexWithRoomOnQueue(settings); });
    });
}

void SearchEngine::openIndexWithRoomOnQueue(const TarvelloSettings& settings) {
    if (closing_.isSet() || !indexWaitsForRoom_) return;
    OpenedIndex opened;
    try {
        opened = openIndex(paths::join(services_.dataFolder, indexFileName));
    } catch (const IndexError&) {
        lookForRoom(settings); // not yet; a damaged index is set aside at the next start
        return;
    }
    for (FileIndex* index : {opened.writer.get(), opened.reader.get()})
        index->setDamageReport([this](const IndexError& error) { reportDamage(error); });
    {
        std::lock_guard lock(readerLock_);
        writer_ = std::move(opened.writer);
        reader_ = std::move(opened.reader);
        reuseVectors_ = writer_->migratedFromFullTextCopy();
        indexWaitsForRoom_ = false;
    }
    // Nobody watched the files while the index waited: the start it waited for walks them
    // all, after loading the index's names.
    ledger_->forget();
    services_.main->post([weak = weak_from_this(), settings] {
        if (std::shared_ptr<SearchEngine> engine = weak.lock()) engine->start(settings);
    });
}

void SearchEngine::prepareIndexOnQueue(const TarvelloSettings& settings, bool emptyForNewVersion) {
    // Once the quit has begun the next start does all of this.
    if (closing_.isSet()) return;
    if (!writer_->names()) {
        reader_->tuneForReading();
        auto names = std::make_shared<NameIndex>();
        try {
            writer_->loadNames(*names, *services_.appNames);
        } catch (const IndexError&) {
        }
        writer_->setNames(names);
        reader_->setNames(names);
        namesLoadedOnQueue();
        const Date at = now();
        passagesQueue_->async([this, at] {
            if (closing_.isSet()) return;
            try {
                reader_->prewarmSpelling(at);
            } catch (const IndexError&) {
            }
        });
    }
    configureSemantic(settings);
    if (emptyForNewVersion) {
        emptyIndexOnQueue(false);
        services_.defaults->setInt(contentVersionKey, currentContentVersion);
    }
    // What an emptying left when the program quit.
    if (!emptiedQueued_ && writer_->holdsEmptiedRows()) removeEmptiedOnQueue();
    // Whether or not a walk follows: the settings may have changed while no engine saw it.
    reconcileOnQueue(settings, std::holds_alternative<EnergyPolicy::Run>(energyVerdict()));
    // What a merge left when the program quit, unless a removal goes on first.
    mergeAfterRemovalsOnQueue();
    refreshStatus();
}

void SearchEngine::mergeAfterRemovalsOnQueue() {
    // A removal under way merges once its last page went.
    if (mergeQueued_ || !removalsLeft_.empty()) return;
    if (writer_->removedSinceMerge() < mergeAfterRemovedRows && !writer_->mergeOwed()) return;
    // A merge begun on the way of a removal takes in the pages taken out after it began.
    mergeAmidRemoval_ = false;
    mergeStepOnQueue(true);
}

void SearchEngine::mergeStepOnQueue(bool gather) {
    mergeQueued_ = false;
    // The file says the merge is owed until it ends: the next start goes on with it. A removal
    // begun meanwhile starts it again once its last page went, rather than have every step
    // merge what its pages are still taking out.
    if (closing_.isSet() || writer_->batchOpen() || !removalsLeft_.empty()) return;
    bool more = false;
    try {
        more = writer_->mergeFullTextStep(gather);
    } catch (const IndexError&) {
        return; // left for the next removal, walk or start
    }
    if (!more) {
        writer_->truncateLog();
        return;
    }
    // Once the engine is going, the rest waits for the next start.
    if (closing_.isSet()) return;
    mergeQueued_ = true;
    indexQueue_->async([this] { mergeStepOnQueue(false); });
}

void SearchEngine::settleLogOnQueue() {
    if (writer_->logBytes() > idleLogBytes) writer_->truncateLog();
}

void SearchEngine::emptyIndexOnQueue(bool clearMeaning) {
    // The mark that owes the walk putting this right is on disk before the rows go.
    ledger_->settle();
    // The rows still waiting to go are set aside with the rest.
    removalsLeft_.clear();
    firstPagesOwed_.clear();
    try {
        writer_->empty();
    } catch (const IndexError&) {
        // the walk that follows brings the index up to date where it can
    }
    if (!emptiedQueued_) {
        emptiedQueued_ = true;
        indexQueue_->async([this] { removeEmptiedOnQueue(); });
    }
    if (!clearMeaning) return;
    if (std::shared_ptr<MeaningSearch> meaning = meaningSearch()) {
        try {
            meaning->clear();
        } catch (...) {
        }
    }
}

void SearchEngine::removeEmptiedOnQueue() {
    emptiedQueued_ = false;
    if (closing_.isSet() || writer_->batchOpen()) return;
    bool done = true;
    try {
        done = writer_->removeEmptiedRows(removalPage);
    } catch (const IndexError&) {
        return; // tried again at the next start
    }
    if (done) {
        writer_->truncateLog();
        return;
    }
    if (closing_.isSet()) return;
    emptiedQueued_ = true;
    indexQueue_->async([this] { removeEmptiedOnQueue(); });
}

void SearchEngine::configureSemantic(const TarvelloSettings& settings) {
    if (!settings.semanticSearch || !services_.openMeaningSearch) {
        setMeaningSearch(nullptr);
        return;
    }
    if (meaningSearch()) return;
    std::shared_ptr<MeaningSearch> opened;
    try {
        opened = services_.openMeaningSearch(paths::join(services_.dataFolder, semanticFileName));
    } catch (...) {
        opened = nullptr; // meaning search then behaves as if it were off
    }
    setMeaningSearch(std::move(opened));
}

Scanner::OnIndexed SearchEngine::meaningStep() {
    std::shared_ptr<MeaningSearch> meaning = meaningSearch();
    if (!meaning) return {};
    return [this, meaning](const FileRecord& record, const std::optional<std::string>& content) {
        if (services_.energy->current().lowPowerMode) return;
        try {
            // After the index was converted every file is written again; the vectors it
            // already has are kept rather than made a second time.
            if (reuseVectors_ && meaning->has(record.path)) return;
            meaning->store(record, content);
        } catch (...) {
            // a vector that cannot be stored is made again at the next walk
        }
    };
}

// MARK: Scans

std::unique_ptr<ContentExtractor> SearchEngine::extractorFor(const TarvelloSettings& settings) {
    if (!settings.indexContents) return std::make_unique<NoContent>();
    auto inner = std::make_shared<DefaultExtractor>();
    GuardedExtractor::Options options;
    options.reader = documentReader_;
    options.maxChars = inner->maxBytes;
    options.maxFileSize = inner->maxFileSize;
    // A stopped scan or a program on its way out gives up the reading in progress at once.
    options.stopRequested = [this] { return closing_.isSet() || cancelScan_.isSet(); };
    return std::make_unique<GuardedExtractor>(std::move(inner), extractionGuard(),
                                              services_.extractionTimeout, std::move(options));
}

ExtractionGuard& SearchEngine::extractionGuard() {
    // Made on first use: opening the guard blames the documents of any reading left
    // unfinished, which is right only for the one process that reads documents. An
    // engine that never indexes (a command-line mode beside the running program) must
    // not take the running program's readings for crashes.
    std::lock_guard lock(extractionGuardLock_);
    if (!extractionGuard_) extractionGuard_ = std::make_unique<ExtractionGuard>(services_.dataFolder);
    return *extractionGuard_;
}

bool SearchEngine::isPoisoned(const std::string& path) const {
    return ExtractionGuard::poisonedIn(services_.dataFolder).count(path) != 0;
}

Scanner::Environment SearchEngine::scanEnvironment() const {
    Scanner::Environment environment;
    environment.displayNames = services_.appNames.get();
    return environment;
}

EnergyPolicy::Verdict SearchEngine::energyVerdict() const {
    return EnergyPolicy::verdict(services_.energy->current());
}

bool SearchEngine::dataDiskHasRoom() const {
    const std::optional<std::uint64_t> free = services_.freeBytes(services_.dataFolder);
    return !free || *free >= services_.minimumFreeBytes;
}

void SearchEngine::scan(const TarvelloSettings& settings, std::optional<std::string> fingerprint) {
    if (!fingerprint) fingerprint = currentFingerprint();
    const std::uint64_t startID = eventCounter_->current();
    walkOwed_ = true;
    indexQueue_->async(
        [this, settings, fingerprint, startID] { scanOnQueue(settings, fingerprint, startID); });
}

void SearchEngine::scanOnQueue(const TarvelloSettings& settings,
                               const std::optional<std::string>& fingerprint, std::uint64_t startID) {
    if (closing_.isSet()) return;
    // A walk of a new configuration changes the index only once the mark owing it is on disk.
    ledger_->settle();
    cancelScan_.clear();
    announce(l10n::tr("Indexing…"));

    ScanConfig scanConfig = config(settings);
    // The stand-in of an index waiting for room holds the applications alone.
    const bool standIn = indexWaitsForRoom_.load();
    if (standIn) {
        std::vector<std::string> kept;
        for (const std::string& root : scanConfig.roots)
            if (scanConfig.appOnlyRoots.count(root)) kept.push_back(root);
        scanConfig.roots = std::move(kept);
    }
    const EnergyPolicy::Verdict verdict = energyVerdict();
    if (const auto* pause = std::get_if<EnergyPolicy::Pause>(&verdict)) {
        announce(pause->message);
        deferScan(settings, fingerprint);
        return;
    }
    const auto* appsOnly = std::get_if<EnergyPolicy::AppsOnly>(&verdict);
    if (appsOnly) {
        std::vector<std::string> kept;
        for (const std::string& root : scanConfig.roots)
            if (scanConfig.appOnlyRoots.count(root)) kept.push_back(root);
        scanConfig.roots = std::move(kept);
        deferScan(settings, fingerprint);
    }
    const bool run = !standIn && std::holds_alternative<EnergyPolicy::Run>(verdict);

    const std::unique_ptr<ContentExtractor> extractor = extractorFor(settings);
    const Scanner::Environment environment = scanEnvironment();
    ScanStats stats;
    try {
        stats = Scanner::scan(
            scanConfig, *writer_, *extractor,
            [this](int seen) {
                announce(l10n::trf("Indexing… %lld items", {static_cast<std::int64_t>(seen)}));
            },
            [this] { return stopRequestedOnQueue(); }, meaningStep(), environment);
    } catch (...) {
        announce(ScanFailure::describe(std::current_exception()));
        return;
    }

    const bool stopped = cancelScan_.isSet() || closing_.isSet();
    if (!stopped) reuseVectors_ = false;
    // The files the walk no longer found.
    mergeAfterRemovalsOnQueue();
    unreadable_ = stats.unreadable;
    // The walk skipped the files that did not change on disk, whatever was read of them.
    if (!stopped && !standIn) reconcileOnQueue(settings, run);
    if (run && !stopped) {
        try {
            writer_->maintain(2'000'000, 0.2);
        } catch (const IndexError&) {
        }
        if (fingerprint) ledger_->recordCompleteWalk(startID, *fingerprint);
        walkOwed_ = false;
    }
    // The walk's log, and whatever the merge and the upkeep above added to it.
    settleLogOnQueue();
    vectorCount_.reset();
    const std::string line = refreshStatus(" (" + std::to_string(stats.seen) + " seen)");
    if (!standIn) updatePassages(settings);
    if (!standIn && !settings.questionSearch) forgetGonePassages();
    if (appsOnly) announce(appsOnly->message + " " + line);
}

void SearchEngine::deferScan(const TarvelloSettings& settings,
                             const std::optional<std::string>& fingerprint) {
    const std::uint64_t generation = startGeneration_.load();
    scheduleUnlessQuitting(energyRetry_, services_.energyRetryDelay, [this, settings, fingerprint, generation] {
        indexQueue_->async([this, settings, fingerprint, generation] {
            if (startGeneration_.load() != generation) return; // indexing restarted since
            scanOnQueue(settings, fingerprint, eventCounter_->current());
        });
    });
}

// MARK: Events

void SearchEngine::handleEvents(const EventBatch& batch, const TarvelloSettings& settings,
                                const std::optional<std::string>& fingerprint, const ScanConfig& scanConfig) {
    if (batch.fullRescan) {
        scanOnQueue(settings, fingerprint, eventCounter_->current());
        return;
    }
    if (!batch.rescanPaths.empty()) {
        if (!rescanSubtrees(settings, scanConfig, batch, fingerprint))
            scanOnQueue(settings, fingerprint, eventCounter_->current());
        return;
    }
    const std::unique_ptr<ContentExtractor> extractor = extractorFor(settings);
    const Scanner::Environment environment = scanEnvironment();
    const bool applied = Scanner::update(batch.paths, scanConfig, *writer_, *extractor, meaningStep(),
                                         environment, [this] { return stopRequestedOnQueue(); });
    // A batch the quit cut short is no failure: the position stays before it, so the next
    // start finds it (in the walk that follows, or in the events replayed from there).
    if (!applied && closing_.isSet()) return;
    if (batch.newest != 0 && fingerprint) {
        // A batch not stored in full must not move the position past it.
        if (applied)
            ledger_->recordBatch(batch.newest, *fingerprint);
        else
            ledger_->recordFailedBatch(*fingerprint);
    }
    if (!applied) walkSoonAfterFailedBatch(settings, fingerprint);
    refreshStatus();
    const bool documents = std::any_of(batch.paths.begin(), batch.paths.end(), [](const std::string& path) {
        return PassageText::isEligible(paths::lowercasedExtension(paths::lastComponent(path)));
    });
    if (applied && documents) {
        if (settings.questionSearch)
            passagesAfterChanges(settings);
        else
            forgetGonePassages(); // a document deleted leaves the passage store too
    }
}

void SearchEngine::passagesAfterChanges(const TarvelloSettings& settings) {
    // Documents written, changed or deleted since are read or forgotten now rather than
    // after the next full walk; one run waits at a time however many batches arrive.
    if (settings.questionSearch && !passageRunWaiting_.exchange(true)) updatePassages(settings);
}

void SearchEngine::walkSoonAfterFailedBatch(const TarvelloSettings& settings,
                                            const std::optional<std::string>& fingerprint) {
    // The changes that were lost are found by a full walk; waiting for the next start
    // would leave them out of the index until then.
    if (failedBatchWalkPending_.exchange(true)) return;
    const std::uint64_t generation = startGeneration_.load();
    scheduleUnlessQuitting(failedBatchWalk_, services_.failedBatchWalkDelay, [this, settings, fingerprint, generation] {
        indexQueue_->async([this, settings, fingerprint, generation] {
            if (closing_.isSet() || startGeneration_.load() != generation) return; // a start decided anew
            failedBatchWalkPending_ = false;
            scanOnQueue(settings, fingerprint, eventCounter_->current());
        });
    });
}

bool SearchEngine::rescanSubtrees(const TarvelloSettings& settings, const ScanConfig& scanConfig,
                                  const EventBatch& batch, const std::optional<std::string>& fingerprint) {
    if (!std::holds_alternative<EnergyPolicy::Run>(energyVerdict())) return false;
    cancelScan_.clear();

    const Scanner::RootMapping mapping = Scanner::rootMapping(scanConfig.roots);
    std::vector<std::string> mappedRescans;
    for (const std::string& folder : batch.rescanPaths)
        mappedRescans.push_back(Scanner::indexPath(folder, mapping));
    std::vector<std::string> plain;
    for (const std::string& path : batch.paths) {
        const std::string mapped = Scanner::indexPath(path, mapping);
        const bool inRescan =
            std::any_of(mappedRescans.begin(), mappedRescans.end(),
                        [&](const std::string& folder) { return paths::isSameOrUnder(mapped, folder); });
        if (!inRescan) plain.push_back(path);
    }

    const Scanner::Environment environment = scanEnvironment();
    const bool applied = Scanner::update(plain, scanConfig, *writer_, *extractorFor(settings), meaningStep(),
                                         environment, [this] { return stopRequestedOnQueue(); });
    ScanStats stats;
    try {
        stats = Scanner::rescan(
            batch.rescanPaths, scanConfig, *writer_, *extractorFor(settings), {},
            [this] { return stopRequestedOnQueue(); }, meaningStep(), environment);
    } catch (...) {
        return false;
    }

    std::set<std::string> folders(unreadable_.begin(), unreadable_.end());
    folders.insert(stats.unreadable.begin(), stats.unreadable.end());
    unreadable_.assign(folders.begin(), folders.end());
    if (unreadable_.size() > ScanStats::maxUnreadable) unreadable_.resize(ScanStats::maxUnreadable);

    if (batch.newest != 0 && fingerprint && !cancelScan_.isSet()) {
        if (applied)
            ledger_->recordBatch(batch.newest, *fingerprint);
        else
            ledger_->recordFailedBatch(*fingerprint);
    }
    if (!applied) walkSoonAfterFailedBatch(settings, fingerprint);
    refreshStatus();
    // A folder moved or copied in may hold documents of its own; one moved out took its own.
    if (!cancelScan_.isSet()) {
        if (settings.questionSearch)
            passagesAfterChanges(settings);
        else
            forgetGonePassages();
    }
    return true;
}

} // namespace tarvello
