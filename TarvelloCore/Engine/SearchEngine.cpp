#include "Engine/SearchEngine.h"

#include "Actions/ShortcutsList.h"
#include "Actions/UserScripts.h"
#include "Engine/EngineRowSources.h"
#include "Engine/OnDemandModel.h"
#include "Engine/PassageIndexer.h"
#include "Engine/StatusLine.h"
#include "Engine/StoredMeaningSearch.h"
#include "Engine/StoredPassages.h"
#include "Engine/UserActionsRefresh.h"
#include "Index/AppFolders.h"
#include "Index/DatabaseFile.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Indexing/EventCounter.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderHelper.h"
#include "Indexing/ReaderProcess.h"
#include "Indexing/ScanFailure.h"
#include "Indexing/StaleResults.h"
#include "Localization/Localization.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelStore.h"
#include "Passages/PassageStore.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/EnergyMonitor.h"
#include "Platform/FileWatcher.h"
#include "Platform/Linux/ExecutableFolder.h"
#include "Platform/Linux/LinuxApplicationFolders.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "Platform/MountWatcher.h"
#include "Platform/VolumeIdentifiers.h"
#include "Support/DataFolder.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/FreeSpace.h"
#include "Support/Paths.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvello {

namespace {

// The meaning-vector count shown in the status line is asked again after this long.
constexpr double vectorCountMaxAge = 60;

void fillDefaults(EngineServices& services) {
    if (!services.clock) services.clock = std::make_shared<SystemClock>();
    if (!services.calendar) services.calendar = Calendar();
    if (!services.desktop) services.desktop = currentDesktop();
    if (!services.appNames) services.appNames = AppDisplayNames::system();
    if (!services.fileSearch) services.fileSearch = smartFileSearch;
    if (!services.runningApps) services.runningApps = [] { return std::vector<RunningApp>{}; };
    if (!services.fileExists)
        services.fileExists = [](const std::string& path) {
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0; // links followed: a dangling link is gone
        };
    if (!services.volumeConnected)
        services.volumeConnected = [](const std::string& path) {
            return StaleResults::volumeIsConnected(path);
        };
    if (!services.discoverScripts)
        services.discoverScripts = [](const std::vector<std::string>& paths) {
            return UserScripts::discover(paths);
        };
    if (!services.listShortcuts) services.listShortcuts = [] { return ShortcutsList::list(); };
    if (!services.clipTimer) services.clipTimer = WorkTimer::system();
    if (!services.writeClips)
        services.writeClips = [](const ClipStore& store, const std::string& path, const ClipPolicy& policy) {
            store.write(path, policy);
        };
    if (!services.defaults) services.defaults = std::make_shared<DefaultsStore>(DefaultsStore::defaultPath());
    if (services.home.empty()) services.home = paths::homeFolder();
    if (!services.applicationFolders)
        services.applicationFolders =
            std::make_shared<LinuxApplicationFolders>(LinuxApplicationFolders::fromEnvironment());
    if (!services.pathTest)
        services.pathTest = std::make_shared<LinuxPathTest>(
            services.home, services.applicationFolders->resolveRoots(
                               {"~/Applications", "/System/Applications", "/Applications"}));
    if (!services.energy) services.energy = EnergyMonitor::system();
    if (!services.mounts) services.mounts = MountWatcher::system();
    if (!services.userName) services.userName = MountWatcher::userName();
    if (!services.volumes) services.volumes = VolumeIdentifiers::system();
    if (!services.openMeaningSearch) services.openMeaningSearch = StoredMeaningSearch::openSystem;
    if (!services.makeWatcher)
        services.makeWatcher = [](FileWatcher::Options options) {
            return FileWatcher::system(std::move(options));
        };
    if (!services.freeBytes) services.freeBytes = freespace::freeBytes;
    if (!services.makeTimer) services.makeTimer = [] { return WorkTimer::system(); };
    if (services.documentReader.empty())
        services.documentReader =
            paths::join(platform::executableFolder().value_or("/usr/bin"), ReaderHelper::programName);
}

// Moves one file of a damaged index aside: an older ".damaged" copy is deleted first;
// both steps ignore their errors (a missing file is nothing to move).
void moveAside(const std::string& path) {
    const std::string target = path + ".damaged";
    ::unlink(target.c_str());
    std::rename(path.c_str(), target.c_str());
}

} // namespace

// MARK: Construction

std::optional<std::string> SearchEngine::supportDir(const std::optional<std::string>& bundleID) {
    const datafolder::Environment environment = datafolder::currentEnvironment();
    if (auto folder = appFolders::applicationSupport(bundleID, environment)) return folder;
    return datafolder::fallback(environment, appFolders::folderName(bundleID));
}

std::shared_ptr<SerialQueue> SearchEngine::makeSearchQueue() {
    return std::make_shared<SerialQueue>(std::string(searchQueueLabel), QueuePriority::userInitiated);
}

bool SearchEngine::isDamage(const IndexError& error) {
    return error.kind() == IndexError::Kind::sql && databasefile::isDamageMessage(error.message());
}

void SearchEngine::setIndexAside(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        moveAside(path + suffix);
}

// Only the program that owns the index opens it for writing and may set it aside; the
// connections are opened through FileIndex alone, never with a descriptor of our own
// (DatabaseFile.h).
SearchEngine::OpenedIndex SearchEngine::openIndex(const std::string& path) {
    auto open = [&path] {
        OpenedIndex opened;
        opened.writer = std::make_unique<FileIndex>(path);
        opened.reader = std::make_unique<FileIndex>(path); // a failure here releases the writer
        opened.reader->tuneForReading();
        return opened;
    };
    try {
        return open();
    } catch (const IndexError& error) {
        if (!isDamage(error)) throw;
        // One failed statement is no proof (a file being replaced, a passing read error): a
        // connection of its own must find the damage too before the index goes aside.
        if (databasefile::check(path) != databasefile::Health::damaged) throw;
    }
    setIndexAside(path);
    return open();
}

void SearchEngine::confirmReportedDamage(const std::string& dataFolder) {
    const std::string marker = paths::join(dataFolder, damageMarkerName);
    if (!fileio::exists(marker)) return;
    const std::string path = paths::join(dataFolder, indexFileName);
    switch (databasefile::check(path)) {
    case databasefile::Health::damaged:
        setIndexAside(path);
        break;
    case databasefile::Health::unknown:
        if (fileio::exists(path)) return; // asked again at the next start
        break;
    case databasefile::Health::ok:
        break;
    }
    ::unlink(marker.c_str());
}

void SearchEngine::reportDamage(const IndexError& error) {
    if (damageReported_.exchange(true)) return;
    fileio::writeAtomically(paths::join(services_.dataFolder, damageMarkerName), error.message() + "\n");
}

SearchEngine::OpenedIndex SearchEngine::standInIndex() {
    // One name per stand-in: the engines of one process never share one.
    static std::atomic<int> made{0};
    const std::string name = "tarvello-stand-in-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    OpenedIndex opened;
    opened.writer = std::make_unique<FileIndex>(name, FileIndex::Access::sharedMemory);
    opened.reader = std::make_unique<FileIndex>(name, FileIndex::Access::sharedMemory);
    opened.reader->tuneForReading();
    return opened;
}

std::shared_ptr<SearchEngine> SearchEngine::create(const ClipPolicy& policy, EngineServices services) {
    return std::make_shared<SearchEngine>(Token{}, policy, std::move(services));
}

SearchEngine::SearchEngine(Token, const ClipPolicy& policy, EngineServices services)
    : services_(std::move(services)), status_(l10n::tr("Starting")) {
    fillDefaults(services_);
    documentReader_ = std::make_shared<ReaderProcess>(services_.documentReader);
    rowSources_ = EngineRowSources::make(*services_.desktop, *services_.calendar, services_.appNames,
                                         services_.pathTest);
    confirmReportedDamage(services_.dataFolder);
    OpenedIndex opened;
    try {
        opened = openIndex(paths::join(services_.dataFolder, indexFileName));
    } catch (const IndexError&) {
        // On a full disk SQLite cannot even make room for the index's shared memory: the
        // index is not to blame, and the rest of the program works without it.
        if (dataDiskHasRoom()) throw;
        opened = standInIndex();
        indexWaitsForRoom_ = true;
    }
    writer_ = std::move(opened.writer);
    reader_ = std::move(opened.reader);
    // The engine outlives both connections, which report on the threads that use them.
    for (FileIndex* index : {writer_.get(), reader_.get()})
        index->setDamageReport([this](const IndexError& error) { reportDamage(error); });
    ledger_ = std::make_unique<CatchUpLedger>(*services_.defaults);
    // Our event numbers go on from the newest one the ledger stored, across restarts.
    std::uint64_t lastEvent = 0;
    if (auto stored = services_.defaults->getString(CatchUpLedger::eventIDKey))
        lastEvent = CatchUpLedger::parseIdentifier(*stored).value_or(0);
    eventCounter_ = std::make_shared<EventCounter>(lastEvent);
    // Made before the other timers, always in this order (the engine's tests find each by it).
    roomCheck_ = services_.makeTimer();
    passageRetry_ = services_.makeTimer();
    std::unique_ptr<WorkTimer> modelTimer = services_.makeTimer();
    if (!services_.installedModel)
        services_.installedModel = [store = ModelStore(modelsFolder())]() -> std::optional<std::string> {
            if (!store.installed(ModelCatalog::modelID)) return std::nullopt;
            return store.payload(ModelCatalog::modelID);
        };
    if (!services_.model)
        services_.model =
            std::make_shared<OnDemandModel>(services_.installedModel, OnDemandModel::loadModernBert,
                                            std::move(modelTimer), services_.modelIdleDelay);
    if (!services_.passages)
        services_.passages = std::make_shared<StoredPassages>([this] { return passageStoreForSearch(); });
    energyRetry_ = services_.makeTimer();
    volumeWork_ = services_.makeTimer();
    failedBatchWalk_ = services_.makeTimer();
    namesFileTimer_ = services_.makeTimer();
    reuseVectors_ = writer_->migratedFromFullTextCopy();
    lastClipPolicy_ = policy;
    removeLeftoverTemporaries();
    if (policy.memoryOnly) {
        // Also when the program ended before it heard of the switch: the file and its copies go.
        ::unlink(clipsPath().c_str());
        fileio::removeSetAsideCopies(clipsPath(), ClipStore::setAsideSuffix);
    } else {
        clips_ = ClipStore::load(clipsPath(), now(), &clipHistorySetAside_);
        clips_.prune(now(), policy);
    }
    indexQueue_ = std::make_unique<SerialQueue>(std::string(indexQueueLabel), QueuePriority::utility);
    passagesQueue_ =
        std::make_unique<SerialQueue>(std::string(passagesQueueLabel), QueuePriority::background);
    actionsQueue_ = std::make_unique<SerialQueue>(std::string(actionsQueueLabel), QueuePriority::utility);
    fsEventsQueue_ = std::make_unique<SerialQueue>(std::string(fsEventsQueueLabel), QueuePriority::utility);
}

SearchEngine::~SearchEngine() {
    // From here on no work schedules a timer (scheduleUnlessQuitting), so the timers can go
    // while work under way still runs: a batch the quit cuts short, a passage run, a walk.
    {
        std::lock_guard lock(timersLock_);
        closing_.set();
    }
    cancelScan_.set();
    cancelPassages_.set();
    // What reaches the engine from other threads first: once the watchers have stopped and
    // the timers are gone (each after the work it was running), nothing but the engine's
    // own work queues work on its queues.
    if (watcher_) watcher_->stop();
    if (watchingDrives_) services_.mounts->stop();
    services_.clipTimer.reset();
    roomCheck_.reset();
    passageRetry_.reset();
    energyRetry_.reset();
    volumeWork_.reset();
    failedBatchWalk_.reset();
    {
        std::lock_guard lock(namesFileLock_);
        namesFileTimer_.reset();
    }
    // The names as they are when the program quits are what the command-line search finds next.
    indexQueue_->async([this] { saveNamesOnQueue(); });
    // Work under way may queue its next step until it sees the engine going: the queue is
    // still there for it. The index queue's work queues work on the passages queue, never the
    // other way round.
    indexQueue_->drain();
    indexQueue_.reset();
    actionsQueue_.reset();
    passagesQueue_.reset();
    fsEventsQueue_.reset();
}

void SearchEngine::scheduleUnlessQuitting(const std::unique_ptr<WorkTimer>& timer,
                                          std::chrono::milliseconds delay, std::function<void()> work) {
    std::lock_guard lock(timersLock_);
    if (closing_.isSet()) return; // the timer may be gone
    timer->schedule(delay, std::move(work));
}

Date SearchEngine::now() const {
    return services_.clock->now();
}

std::string SearchEngine::clipsPath() const {
    return paths::join(services_.dataFolder, ClipStore::fileName);
}

std::string SearchEngine::modelsFolder() const {
    return paths::join(services_.dataFolder, modelsFolderName);
}

// MARK: Status

std::string SearchEngine::refreshStatus(const std::optional<std::string>&) {
    if (indexWaitsForRoom_) {
        std::string line = ScanFailure::diskFullLine();
        announce(line);
        return line;
    }
    std::optional<std::int64_t> meaningVectors;
    if (std::shared_ptr<MeaningSearch> meaning = meaningSearch()) {
        const Date at = now();
        if (vectorCount_ && at.secondsSince(vectorCount_->second) < vectorCountMaxAge) {
            meaningVectors = vectorCount_->first;
        } else {
            meaningVectors = meaning->count();
            vectorCount_ = std::make_pair(*meaningVectors, at);
        }
    } else {
        vectorCount_.reset();
    }
    std::string line = StatusLine::compose(writer_->itemCount(), unreadable_.size(), meaningVectors);
    announce(line);
    return line;
}

void SearchEngine::announce(std::string line) {
    services_.main->post([weak = weak_from_this(), line = std::move(line)] {
        std::shared_ptr<SearchEngine> engine = weak.lock();
        if (!engine) return;
        engine->status_ = line;
        if (engine->onStatusChange) engine->onStatusChange();
    });
}

void SearchEngine::updateStatus() {
    indexQueue_->async([this] { refreshStatus(); });
}

void SearchEngine::setMeaningSearch(std::shared_ptr<MeaningSearch> meaning) {
    std::lock_guard lock(semanticLock_);
    semantic_ = std::move(meaning);
}

std::shared_ptr<MeaningSearch> SearchEngine::meaningSearch() const {
    std::lock_guard lock(semanticLock_);
    return semantic_;
}

// MARK: Scripts and Shortcuts

std::vector<UserScript> SearchEngine::userScripts() const {
    std::lock_guard lock(actionsLock_);
    return userScripts_;
}

std::vector<ShortcutItem> SearchEngine::userShortcuts() const {
    std::lock_guard lock(actionsLock_);
    return userShortcuts_;
}

void SearchEngine::refreshUserActions(const TarvelloSettings& settings, bool force) {
    UserActionsRefresh::Decision decision;
    std::vector<std::string> paths = settings.scriptPaths.toVector(); // a few locations
    {
        std::lock_guard lock(actionsLock_);
        decision = UserActionsRefresh::decide(force, settings.shortcutsInSearch, scriptPathsSeen_, paths,
                                              shortcutsCheckedAt_, now());
        if (!decision.any() || actionsRefreshing_) return;
        actionsRefreshing_ = true;
        if (decision.rediscover) scriptPathsSeen_ = paths;
        if (decision.list) shortcutsCheckedAt_ = now();
    }
    actionsQueue_->async([this, decision, paths = std::move(paths)] {
        std::optional<std::vector<UserScript>> scripts;
        std::optional<std::vector<ShortcutItem>> shortcuts;
        try {
            if (decision.rediscover) scripts = services_.discoverScripts(paths);
        } catch (...) {
        }
        try {
            if (decision.list) shortcuts = services_.listShortcuts();
        } catch (...) {
        }
        bool changed = false;
        {
            std::lock_guard lock(actionsLock_);
            if (scripts && *scripts != userScripts_) {
                userScripts_ = std::move(*scripts);
                changed = true;
            }
            if (shortcuts && *shortcuts != userShortcuts_) {
                userShortcuts_ = std::move(*shortcuts);
                changed = true;
            }
            actionsRefreshing_ = false;
        }
        if (changed) {
            services_.main->post([weak = weak_from_this()] {
                std::shared_ptr<SearchEngine> engine = weak.lock();
                if (engine && engine->onUserActionsChange) engine->onUserActionsChange();
            });
        }
    });
}

// MARK: Learning

void SearchEngine::recordUse(const std::string& path, const std::string& query) {
    const Date at = now();
    const std::uint64_t generation = forgetGeneration_.load();
    indexQueue_->async([this, path, query, at, generation] {
        if (forgetGeneration_.load() != generation) return; // forgotten since
        try {
            writer_->recordUse(path, at);
            if (!query.empty()) writer_->recordChoice(query, path, at);
        } catch (const IndexError&) {
        }
    });
}

void SearchEngine::forgetLearning() {
    ++forgetGeneration_;
    forgetPending_ = true;
    // Taken here when no walk runs; a walk under way takes it sooner, between two files.
    indexQueue_->async([this] { takeUrgentWorkOnQueue(); });
}

// MARK: History saving

void SearchEngine::writeClipsIfNewest(const ClipStore& copy, const ClipPolicy& policy,
                                      std::uint64_t generation) {
    std::lock_guard lock(clipWriteLock_);
    if (generation <= clipWritten_) return; // a newer write or deletion has been issued
    clipWritten_ = generation;
    try {
        services_.writeClips(copy, clipsPath(), policy);
    } catch (...) {
    }
}

void SearchEngine::scheduleClipSave(const ClipPolicy& policy) {
    lastClipPolicy_ = policy;
    services_.clipTimer->cancel();
    const std::uint64_t generation = ++clipGeneration_;
    const auto delay = clipSaveSchedule_.plan(now(), services_.clipSaveDelay, services_.clipSaveLongestWait);
    {
        std::lock_guard lock(clipSnapshotLock_);
        if (!clipSnapshot_) clipSnapshot_ = std::make_shared<ClipStore>();
        clipSnapshot_->catchUpWith(clips_);
    }
    services_.clipTimer->schedule(delay, [this, policy, generation] {
        std::shared_ptr<const ClipStore> copy;
        {
            std::lock_guard lock(clipSnapshotLock_);
            copy = std::move(clipSnapshot_);
            clipSnapshot_.reset();
        }
        // Taken already by a save whose time came as this one was scheduled: that one
        // writes the newest copy.
        if (!copy) return;
        indexQueue_->async([this, copy = std::move(copy), policy, generation] {
            writeClipsIfNewest(*copy, policy, generation);
        });
    });
}

void SearchEngine::dropClipSnapshot() {
    std::shared_ptr<ClipStore> dropped;
    std::lock_guard lock(clipSnapshotLock_);
    dropped = std::move(clipSnapshot_);
    clipSnapshot_.reset();
}

void SearchEngine::flushClips() {
    services_.clipTimer->cancel();
    clipSaveSchedule_ = {};
    dropClipSnapshot();
    writeClipsIfNewest(clips_, lastClipPolicy_, ++clipGeneration_);
}

void SearchEngine::deleteClipHistoryFile() {
    services_.clipTimer->cancel();
    clipSaveSchedule_ = {};
    dropClipSnapshot();
    const std::uint64_t generation = ++clipGeneration_;
    std::lock_guard lock(clipWriteLock_);
    clipWritten_ = std::max(clipWritten_, generation);
    ::unlink(clipsPath().c_str());
    // A save cut short left a partial copy holding clipboard text, and a history that could not
    // be read was set aside with its text; no save runs now.
    fileio::removeLeftoverTemporaries(clipsPath());
    fileio::removeSetAsideCopies(clipsPath(), ClipStore::setAsideSuffix);
}

void SearchEngine::clearClips(const ClipPolicy& policy) {
    clips_.clear(true);
    lastClipPolicy_ = policy;
    flushClips();
    std::lock_guard lock(clipWriteLock_);
    fileio::removeLeftoverTemporaries(clipsPath());
    // What was cleared does not stay in a copy of an earlier history that could not be read.
    fileio::removeSetAsideCopies(clipsPath(), ClipStore::setAsideSuffix);
}

void SearchEngine::removeLeftoverTemporaries() const {
    // Written in the data folder by this process alone (one runs per user), and none is being
    // written while the engine is made.
    for (const char* name : {ClipStore::fileName, nameindexfile::fileName, damageMarkerName,
                             ExtractionGuard::poisonFileName, ExtractionGuard::suspectsFileName})
        fileio::removeLeftoverTemporaries(paths::join(services_.dataFolder, name));
}

} // namespace tarvello
