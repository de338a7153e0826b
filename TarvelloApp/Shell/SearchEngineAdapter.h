#pragma once
// The program's SearchEngine as the application delegate sees it (AppEngine). The engine is
// shared: search jobs keep it alive while they run. The engine's status and user-action
// hand-overs reach the delegate's callbacks only while this adapter exists. Main thread only.

#include "Actions/RunningApp.h"
#include "Shell/AppEngine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {

class Clock;
class DefaultsStore;
class RandomSource;
class SearchEngine;

class SearchEngineAdapter final : public AppEngine {
  public:
    // `clock` dates recorded copies and `random` names them (null: the system's).
    explicit SearchEngineAdapter(std::shared_ptr<SearchEngine> engine,
                                 std::shared_ptr<const Clock> clock = nullptr,
                                 std::shared_ptr<RandomSource> random = nullptr);
    ~SearchEngineAdapter() override;
    SearchEngineAdapter(const SearchEngineAdapter&) = delete;
    SearchEngineAdapter& operator=(const SearchEngineAdapter&) = delete;

    // An engine, or the data folder and the reason (in words for the user) why none could be made.
    struct MadeEngine {
        std::shared_ptr<SearchEngine> engine;
        std::string folder; // empty when no data folder could be had
        std::string problem;
    };

    // Lists the running applications for the quit rows; called on the main thread.
    using RunningAppsSource = std::function<std::vector<RunningApp>()>;

    // The engine of this user's data folder, reaching the main thread through Qt's event loop,
    // with the process's one defaults store (`defaults`, which must outlive the engine) and the
    // running applications of `runningApps` (none when empty).
    static MadeEngine makeForThisUser(const ClipPolicy& policy, std::shared_ptr<DefaultsStore> defaults,
                                      RunningAppsSource runningApps = {});
    // The same on the index of `dataFolder`.
    static MadeEngine makeEngine(const std::string& dataFolder, const ClipPolicy& policy,
                                 std::shared_ptr<DefaultsStore> defaults, RunningAppsSource runningApps = {});

    Job prepareSearch(const std::string& query, const TarvelloSettings& settings,
                      const std::optional<std::string>& clipboardText) override;
    Job prepareSearchReadingClipboard(const std::string& query, const TarvelloSettings& settings,
                                      ClipboardRead readClipboard) override;
    std::string status() const override;
    std::string passageStatus() const override;
    bool indexWaitsForRoom() const override;
    std::optional<std::string> clipHistorySetAside() const override;
    void start(const TarvelloSettings& settings) override;
    void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) override;
    void refreshUserActions(const TarvelloSettings& settings, bool force) override;
    void modelChanged(const TarvelloSettings& settings) override;
    void watchDrives(SettingsSource settings) override;
    RecordOutcome recordClip(const std::string& text, const std::optional<std::string>& source,
                             const std::vector<std::string>& types, const ClipPolicy& policy) override;
    void recordUse(const std::string& path, const std::string& query) override;
    void rebuild(const TarvelloSettings& settings) override;
    void forgetLearning() override;
    void clearPassages() override;
    void clearClipboard(const ClipPolicy& policy) override;
    void checkIndex(std::function<void(IndexHealth)> completion) override;
    FileDiagnosis::Finding diagnoseFile(const std::string& path, const TarvelloSettings& settings) override;
    void shutdown() override;

  private:
    std::shared_ptr<SearchEngine> engine_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<RandomSource> random_;
    // The engine's status callback holds this weakly: it does nothing once the adapter is gone.
    std::shared_ptr<SearchEngineAdapter*> self_;
};

} // namespace tarvello
