#pragma once
// A real search engine over a temporary data folder, with a main thread drained by hand,
// a clock that stands still, a history-save timer fired by hand and files that exist on
// disk, for the engine's tests.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Localization/Localization.h"
#include "Platform/AppDisplayNames.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Search/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvello::testing {

// Keeps the scheduled save until the test fires it.
class ManualTimer : public ClipSaveTimer {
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

class NoAppNames : public AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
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
        std::function<void()> work;
        {
            std::lock_guard lock(timer->mutex);
            work = std::move(timer->work);
            timer->work = nullptr;
        }
        if (!work) return false;
        work();
        return true;
    }

    TempFolder data;
    TempFolder files;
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
