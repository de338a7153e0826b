#pragma once
// A real search engine over a temporary data folder, with a main thread drained by hand,
// a clock that stands still, a history-save timer fired by hand and files that exist on
// disk, for the engine's tests.

#include "Engine/MeaningSearch.h"
#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Localization/Localization.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/ApplicationFolders.h"
#include "Platform/EnergyMonitor.h"
#include "Platform/MountWatcher.h"
#include "Platform/VolumeIdentifiers.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Search/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvello::testing {

// Keeps the scheduled save until the test fires it.
class ManualTimer : public WorkTimer {
  public:
    struct State {
        std::mutex mutex;
        std::function<void()> work;
        std::chrono::milliseconds delay{0};
        int scheduled = 0;
    };

    explicit ManualTimer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        std::lock_guard lock(state_->mutex);
        state_->work = std::move(work);
        state_->delay = delay;
        ++state_->scheduled;
    }
    void cancel() override {
        std::lock_guard lock(state_->mutex);
        state_->work = nullptr;
    }

  private:
    std::shared_ptr<State> state_;
};

// An energy state the test sets.
class FakeEnergy : public EnergyMonitor {
  public:
    EnergyState current() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void set(EnergyState state) {
        std::lock_guard lock(mutex_);
        state_ = state;
    }

  private:
    mutable std::mutex mutex_;
    EnergyState state_;
};

// A mount table the test changes; each change reaches the handler at once.
class FakeMounts : public MountWatcher {
  public:
    std::vector<MountEntry> mounts() const override {
        std::lock_guard lock(mutex_);
        return table_;
    }
    void start(Handler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    void change(std::vector<MountEntry> table) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            table_ = std::move(table);
            handler = handler_;
        }
        if (handler) handler(mounts());
    }
    bool running() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<MountEntry> table_;
    Handler handler_;
};

class OneVolume : public VolumeIdentifiers {
  public:
    std::optional<std::string> identifier(const std::string&) const override { return "vol"; }
};

// No application folders: every root is a real folder.
class NoApplicationFolders : public ApplicationFolders {
  public:
    std::optional<std::vector<std::string>> foldersFor(std::string_view) const override {
        return std::nullopt;
    }
};

// A file watcher that never reports.
class SilentWatcher : public FileWatcher {
  public:
    void start() override {}
    void stop() override {}
};

class NoAppNames : public AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
};

// A meaning search that finds nothing and keeps no vector: what a test's own one builds on.
class NoMeaning : public MeaningSearch {
  public:
    std::int64_t count() override { return 0; }
    std::optional<std::vector<float>> embed(std::string_view) override { return std::nullopt; }
    std::vector<Neighbour> nearest(const std::vector<float>&, int, double) override { return {}; }
    std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>&, const Lookup&, int,
                          double, double) override {
        return lexical;
    }
};

// Stores no vector; holds the walk that calls it while told to, so that a walk is under way
// for as long as the test needs.
class HeldWalk final : public NoMeaning {
  public:
    void store(const FileRecord&, const std::optional<std::string>&) override {
        std::unique_lock hold(lock_);
        ++stored_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return passes_ > 0; });
        --passes_;
    }
    // Waits until `count` rows reached the walk's meaning step.
    void waitForRows(int count) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return stored_ >= count; });
    }
    void letOneRowPass() {
        std::lock_guard hold(lock_);
        ++passes_;
        changed_.notify_all();
    }
    // Holds no row any more.
    void letEveryRowPass() {
        std::lock_guard hold(lock_);
        passes_ = std::numeric_limits<int>::max() / 2;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int stored_ = 0;
    int passes_ = 0;
};

class EngineTest : public ::testing::Test {
  protected:
    static constexpr double kNow = 1'750'000'000; // 2025-06-15

    void SetUp() override { l10n::setLanguage("en"); }

    EngineServices services() {
        EngineServices s;
        s.dataFolder = data.path();
        s.main = main;
        s.clock = clock;
        s.calendar = Calendar::utc();
        s.desktop = Desktop::other;
        s.appNames = std::make_shared<NoAppNames>();
        s.clipTimer = std::make_unique<ManualTimer>(timer);
        s.discoverScripts = [](const std::vector<std::string>&) { return std::vector<UserScript>{}; };
        s.listShortcuts = [] { return std::optional<std::vector<ShortcutItem>>(); };
        s.defaults = defaults;
        s.home = files.path();
        s.applicationFolders = std::make_shared<NoApplicationFolders>();
        s.energy = energy;
        s.mounts = mounts;
        s.userName = "ann";
        s.listTopLevel = [](const std::string&) { return std::vector<std::string>{}; };
        s.volumes = std::make_shared<OneVolume>();
        s.documentReader = TARVELLO_READER;
        s.makeWatcher = [this](FileWatcher::Options options) -> std::unique_ptr<FileWatcher> {
            ++watchersMade;
            if (!realWatcher) return std::make_unique<SilentWatcher>();
            options.latency = 0.05;
            return FileWatcher::system(std::move(options));
        };
        s.makeTimer = [this] {
            auto state = std::make_shared<ManualTimer::State>();
            engineTimers.push_back(state);
            return std::make_unique<ManualTimer>(state);
        };
        return s;
    }

    std::shared_ptr<SearchEngine> makeEngine(const ClipPolicy& policy = ClipPolicy()) {
        return SearchEngine::create(policy, services());
    }

    // A real file in the files folder, indexed through the writer.
    std::string addFile(SearchEngine& engine, const std::string& name, bool onDisk = true) {
        const std::string path = files.file(name);
        if (onDisk) fileio::writeAtomically(path, "x");
        engine.indexQueue().sync(
            [&] { engine.writer().upsert(FileRecord::make(path, 1, Date(kNow - 3600)), {}); });
        return path;
    }

    // Lets queued index work finish and runs what it handed to the main thread.
    void settle(SearchEngine& engine) {
        engine.indexQueue().drain();
        main->runAll();
    }

    // Fires the pending history save, if any; true when there was one.
    bool fireSave() {
        std::function<void()> work = takeWork(*timer);
        if (!work) return false;
        work();
        return true;
    }

    // The newest engine's delayed jobs: the look for room of an index waiting on a full
    // disk, the retry of a passage run paused for energy or a full disk, the
    // idle unload of the model, the energy retry of scans, the restart after mount changes,
    // the walk after a failed event batch and the next look at the saved names.
    ManualTimer::State& roomCheck() { return *engineTimers.at(engineTimers.size() - 7); }
    ManualTimer::State& passageRetry() { return *engineTimers.at(engineTimers.size() - 6); }
    ManualTimer::State& modelIdleUnload() { return *engineTimers.at(engineTimers.size() - 5); }
    ManualTimer::State& energyRetry() { return *engineTimers.at(engineTimers.size() - 4); }
    ManualTimer::State& volumeRestart() { return *engineTimers.at(engineTimers.size() - 3); }
    ManualTimer::State& failedBatchWalk() { return *engineTimers.at(engineTimers.size() - 2); }
    ManualTimer::State& namesCheck() { return *engineTimers.at(engineTimers.size() - 1); }

    // Takes the pending work of a timer out of it (nothing when none is pending).
    static std::function<void()> takeWork(ManualTimer::State& timer) {
        std::lock_guard lock(timer.mutex);
        std::function<void()> work = std::move(timer.work);
        timer.work = nullptr;
        return work;
    }

    TempFolder data;
    TempFolder files;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(data.file("defaults.json"));
    std::shared_ptr<FakeEnergy> energy = std::make_shared<FakeEnergy>();
    std::shared_ptr<FakeMounts> mounts = std::make_shared<FakeMounts>();
    std::vector<std::shared_ptr<ManualTimer::State>> engineTimers;
    std::atomic<int> watchersMade{0};
    bool realWatcher = false;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Date(kNow));
    std::shared_ptr<ManualTimer::State> timer = std::make_shared<ManualTimer::State>();
};

inline std::vector<std::string> ids(const std::vector<Suggestion>& rows) {
    std::vector<std::string> out;
    for (const Suggestion& row : rows)
        out.push_back(row.id);
    return out;
}

} // namespace tarvello::testing
