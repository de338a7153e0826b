/*
 * Puts the application delegate's calls through to one shared SearchEngine, most of them
 * unchanged, and also holds the factories that make that engine. A factory hands back either an
 * engine or a problem text; an adapter built on the engine then ties two of its notifications to
 * the adapter's own callbacks. Recording a clip and diagnosing a file do more than forward: the
 * first joins the engine's clips with the adapter's clock and random source, the second works
 * under the engine's reader lock.
 */
#include "Shell/SearchEngineAdapter.h"

#include "Engine/SearchEngine.h"
#include "Index/DatabaseFile.h"
#include "Localization/Localization.h"
#include "Platform/QtMainExecutor.h"
#include "Support/Clock.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"

#include <mutex>

namespace tarvello {

// `engine` must not be null, since the body assigns to its callbacks at once. Those assignments
// replace whatever was set before, so of two adapters on one engine only the later one is
// notified.
SearchEngineAdapter::SearchEngineAdapter(std::shared_ptr<SearchEngine> engine,
                                         std::shared_ptr<const Clock> clock,
                                         std::shared_ptr<RandomSource> random)
    : engine_(std::move(engine)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      random_(random ? std::move(random) : std::make_shared<SystemRandomSource>()),
      self_(std::make_shared<SearchEngineAdapter*>(this)) {
    // `onStatusChange` is looked up when the engine notifies, not captured here, so it may be set
    // or replaced after construction; while it is empty the notification is dropped.
    engine_->onStatusChange = [weak = std::weak_ptr<SearchEngineAdapter*>(self_)] {
        if (auto self = weak.lock()) {
            if ((**self).onStatusChange) (**self).onStatusChange();
        }
    };
    engine_->onUserActionsChange = [weak = std::weak_ptr<SearchEngineAdapter*>(self_)] {
        if (auto self = weak.lock()) {
            if ((**self).onUserActionsChange) (**self).onUserActionsChange();
        }
    };
}

// The callbacks stay installed in the engine, which a running search job may keep alive. Dropping
// the only lasting strong reference makes their lock() return null. A successful lock keeps just
// the pointer cell alive, not the adapter, so destruction and notifications must not overlap on
// different threads.
SearchEngineAdapter::~SearchEngineAdapter() {
    self_.reset();
}

SearchEngineAdapter::MadeEngine SearchEngineAdapter::makeForThisUser(const ClipPolicy& policy,
                                                                     std::shared_ptr<DefaultsStore> defaults,
                                                                     RunningAppsSource runningApps) {
    auto folder = SearchEngine::supportDir();
    // Without a folder no engine is tried: `engine` stays null, `folder` empty, and only `problem`
    // is filled.
    if (!folder) {
        MadeEngine made;
        made.problem =
            l10n::tr("No private folder could be made for it in the data folder of this user or in "
                     "the runtime folder.");
        return made;
    }
    return makeEngine(*folder, policy, std::move(defaults), std::move(runningApps));
}

SearchEngineAdapter::MadeEngine SearchEngineAdapter::makeEngine(const std::string& dataFolder,
                                                                const ClipPolicy& policy,
                                                                std::shared_ptr<DefaultsStore> defaults,
                                                                RunningAppsSource runningApps) {
    EngineServices services;
    services.runningApps = std::move(runningApps);
    services.dataFolder = dataFolder;
    services.main = std::make_shared<QtMainExecutor>();
    services.defaults = std::move(defaults);
    MadeEngine made;
    // Set before the attempt, so a failed creation still tells the caller which folder was meant.
    made.folder = dataFolder;
    try {
        made.engine = SearchEngine::create(policy, std::move(services));
    } catch (const IndexError& error) {
        made.problem =
            databasefile::openProblem(paths::join(dataFolder, SearchEngine::indexFileName), error.message());
    } catch (const std::exception& error) {
        made.problem = error.what();
    }
    return made;
}

SearchEngineAdapter::Job SearchEngineAdapter::prepareSearch(const std::string& query,
                                                            const TarvelloSettings& settings,
                                                            const std::optional<std::string>& clipboardText) {
    return engine_->prepareSearch(query, settings, clipboardText);
}

SearchEngineAdapter::Job SearchEngineAdapter::prepareSearchReadingClipboard(const std::string& query,
                                                                            const TarvelloSettings& settings,
                                                                            ClipboardRead readClipboard) {
    return engine_->prepareSearchReadingClipboard(query, settings, std::move(readClipboard));
}

std::string SearchEngineAdapter::status() const {
    return engine_->status();
}

std::string SearchEngineAdapter::passageStatus() const {
    return engine_->passageStatus();
}

bool SearchEngineAdapter::indexWaitsForRoom() const {
    return engine_->indexWaitsForRoom();
}

std::optional<std::string> SearchEngineAdapter::clipHistorySetAside() const {
    return engine_->clipHistorySetAside();
}

void SearchEngineAdapter::start(const TarvelloSettings& settings) {
    engine_->start(settings);
}

void SearchEngineAdapter::settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) {
    engine_->settingsChanged(from, to);
}

void SearchEngineAdapter::refreshUserActions(const TarvelloSettings& settings, bool force) {
    engine_->refreshUserActions(settings, force);
}

void SearchEngineAdapter::modelChanged(const TarvelloSettings& settings) {
    engine_->modelChanged(settings);
}

void SearchEngineAdapter::watchDrives(SettingsSource settings) {
    engine_->watchDrives(std::move(settings));
}

RecordOutcome SearchEngineAdapter::recordClip(const std::string& text,
                                              const std::optional<std::string>& source,
                                              const std::vector<std::string>& types,
                                              const ClipPolicy& policy) {
    RecordOutcome outcome = engine_->clips().record(text, source, types, clock_->now(), policy, *random_);
    // A skipped clip schedules no save; every other outcome does, under the same policy it was
    // recorded with.
    if (outcome.kind != RecordOutcome::Kind::skipped) engine_->scheduleClipSave(policy);
    return outcome;
}

void SearchEngineAdapter::recordUse(const std::string& path, const std::string& query) {
    engine_->recordUse(path, query);
}

void SearchEngineAdapter::rebuild(const TarvelloSettings& settings) {
    engine_->rebuild(settings);
}

void SearchEngineAdapter::forgetLearning() {
    engine_->forgetLearning();
}

void SearchEngineAdapter::clearPassages() {
    engine_->clearPassages();
}

void SearchEngineAdapter::clearClipboard(const ClipPolicy& policy) {
    engine_->clearClips(policy);
}

void SearchEngineAdapter::checkIndex(std::function<void(IndexHealth)> completion) {
    engine_->checkIndex(std::move(completion));
}

FileDiagnosis::Finding SearchEngineAdapter::diagnoseFile(const std::string& path,
                                                         const TarvelloSettings& settings) {
    // Held until the finding has been built, because the diagnosis is given the engine's reader
    // itself. The call waits here while another thread holds the lock.
    std::lock_guard lock(engine_->readerLock());
    const ScanConfig config = engine_->config(settings);
    FileDiagnosis::Probes probes = FileDiagnosis::Probes::system();
    probes.poisoned = [engine = engine_.get()](const std::string& file) { return engine->isPoisoned(file); };
    return FileDiagnosis::why(path, config, settings.indexContents, settings.hiddenResults,
                              &engine_->reader(), probes);
}

void SearchEngineAdapter::shutdown() {
    // Indexing is stopped before the clips are flushed. recordClip only schedules its saves, so
    // this flush covers clips copied shortly before the end.
    engine_->stopIndexing();
    engine_->flushClips();
}

} // namespace tarvello
