// A folder of 150,000 rows taken out of the settings while the program was stopped: the start
// that takes its rows out of the index. Half of the rows hold text as documents do (about 700
// words each, as much as the index keeps of a file), so the full-text index is of a real
// size. Measured:
// - longest hold: the longest a piece of work queued behind the removal (an event batch of a
//   file made in another folder) waited for the index queue, probed every 10 ms from the
//   first page of the removal until the rows are gone and the full-text index is merged;
//   goal: under 0.5 s; start hold: the same before the first page went (the start loads the
//   names of the whole index first);
// - removal: the time until the last row went; merged: until the merge that follows ended;
// - quit: the time the engine takes to go when the program quits 1 s into the removal; goal:
//   under 0.5 s (what a quit leaves goes at the next start).
// And the same index emptied by a switch of the contents (the folder still searched, but not
// there: its rows stay until then):
// - emptying hold: the longest wait of a probe until what the emptying set aside is gone;
//   goal: under 0.5 s; emptied: the time until then;
// - quit: the time the engine takes to go when the program quits 1 s after the switch; goal:
//   under 1 s, whatever the index holds (the next start takes out the rest).
//
// The program runs in a temporary home of its own; the index is built once per run and copied
// for each start. `--rows=N` chooses another number of rows.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Platform/AppDisplayNames.h"
#include "Support/DefaultsStore.h"

#include "EngineStubs.h"
#include "SyntheticProse.h"
#include "TemporaryFolder.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvello;
using Clock = std::chrono::steady_clock;

std::int64_t gRows = 150'000;
const Date kWritten(1'700'000'000);

using bench::NoNames;
using bench::QueuedExecutor;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The index with the rows of the folder taken out (a tenth of them with text) and the folder
// still searched, with one file in it; built once.
class Scene {
  public:
    static Scene& shared() {
        static Scene scene;
        return scene;
    }

    // A data folder of its own holding a copy of the index.
    std::string freshDataFolder() const {
        const std::string folder = bench::temporaryFolder("tarvello-bench-data");
        std::filesystem::copy_file(index_, folder + "/" + SearchEngine::indexFileName);
        return folder;
    }

    std::shared_ptr<SearchEngine> start(const std::string& dataFolder, const TarvelloSettings& settings) const {
        EngineServices services;
        services.dataFolder = dataFolder;
        services.main = std::make_shared<QueuedExecutor>();
        services.appNames = std::make_shared<NoNames>();
        services.desktop = Desktop::other;
        services.defaults = std::make_shared<DefaultsStore>(dataFolder + "/defaults.json");
        services.defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        auto engine = SearchEngine::create(ClipPolicy(), std::move(services));
        engine->start(settings);
        return engine;
    }
    std::shared_ptr<SearchEngine> start(const std::string& dataFolder) const {
        return start(dataFolder, settings_);
    }

    // The folder of many rows searched too, while it is not there: its rows stay.
    TarvelloSettings keepingAll(bool contents) const {
        TarvelloSettings settings = settings_;
        settings.roots = {kept_, removed_};
        settings.indexContents = contents;
        return settings;
    }

    // Nothing is left of the upkeep a removal or an emptying owes: no merge, no rows set aside.
    static bool upkeepDone(const std::string& dataFolder) {
        FileIndex look(dataFolder + "/" + SearchEngine::indexFileName, FileIndex::Access::readOnly);
        auto statement = look.prepared("SELECT (SELECT COUNT(*) FROM upkeep) + (SELECT COUNT(*) FROM "
                                       "sqlite_master WHERE name GLOB '*emptied*')");
        std::int64_t count = -1;
        while (statement.step())
            count = statement.integer(0);
        return count == 0;
    }

    // The rows of the folder taken out still in the index.
    std::int64_t rowsLeft(const std::string& dataFolder) const {
        FileIndex look(dataFolder + "/" + SearchEngine::indexFileName, FileIndex::Access::readOnly);
        auto statement = look.prepared("SELECT COUNT(*) FROM files WHERE path >= ? AND path < ?");
        statement.bind({removed_ + "/", removed_ + "0"});
        std::int64_t count = -1;
        while (statement.step())
            count = statement.integer(0);
        return count;
    }

  private:
    Scene() : folder_(bench::temporaryFolder("tarvello-bench-removal")) {
        kept_ = folder_ + "/kept";
        removed_ = folder_ + "/removed";
        std::filesystem::create_directories(kept_);
        std::FILE* file = std::fopen((kept_ + "/letter.txt").c_str(), "w");
        if (file) {
            std::fputs("dear ann", file);
            std::fclose(file);
        }
        index_ = folder_ + "/index.db";
        const auto start = Clock::now();
        {
            FileIndex writer(index_);
            syntheticprose::Writer prose(7);
            constexpr std::int64_t batch = 5000;
            for (std::int64_t first = 0; first < gRows; first += batch) {
                writer.beginBatch();
                for (std::int64_t n = first; n < std::min(gRows, first + batch); ++n) {
                    const std::string path = removed_ + "/Folder " + std::to_string(n / 300) + "/notes " +
                                             std::to_string(n) + (n % 2 == 1 ? ".txt" : ".jpg");
                    std::optional<std::string> text;
                    if (n % 2 == 1) text = prose.text(700).substr(0, FileIndex::contentCharacters);
                    writer.upsert(FileRecord::make(path, 1000 + n % 1000, kWritten), text, {}, true);
                }
                writer.commitBatch();
            }
            writer.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        std::error_code ignored;
        std::fprintf(stderr, "index of %lld rows built in %.1f s: %.0f MB\n", static_cast<long long>(gRows),
                     secondsSince(start),
                     static_cast<double>(std::filesystem::file_size(index_, ignored)) / (1024 * 1024));
        settings_.roots = {kept_};
        settings_.indexExternalDrives = false;
    }
    ~Scene() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_, kept_, removed_, index_;
    TarvelloSettings settings_;
};

// Queues a probe on the index queue every 10 ms until `done` holds, and answers the longest
// wait of one, in seconds. With `begun`, a probe queued before it first held counts apart,
// in `*beforeBegun`.
double longestHoldUntil(SearchEngine& engine, const std::function<bool()>& done,
                        const std::function<bool()>& begun = {}, double* beforeBegun = nullptr) {
    std::atomic<double> longest{0}, early{0};
    bool started = !begun;
    while (!done()) {
        started = started || begun();
        const auto queued = Clock::now();
        engine.indexQueue().async([&, queued, started] {
            const double waited = secondsSince(queued);
            std::atomic<double>& figure = started ? longest : early;
            double seen = figure.load();
            while (waited > seen && !figure.compare_exchange_weak(seen, waited)) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    engine.indexQueue().drain();
    if (beforeBegun) *beforeBegun = early.load();
    return longest.load();
}

void folderRemovalHoldsTheQueue(benchmark::State& state) {
    const Scene& scene = Scene::shared();
    for (auto _ : state) {
        const std::string data = scene.freshDataFolder();
        const auto start = Clock::now();
        auto engine = scene.start(data);
        std::int64_t left = gRows;
        double removal = 0;
        bool merged = false;
        // The start's own work (loading the names of the index, a walk of the folder kept)
        // counts apart, until the first page of the removal went.
        double startHold = 0;
        const double hold = longestHoldUntil(
            *engine,
            [&] {
                if (left != 0) {
                    left = scene.rowsLeft(data);
                    removal = secondsSince(start);
                }
                merged = left == 0 && Scene::upkeepDone(data);
                return merged || secondsSince(start) > 600;
            },
            [&] { return left < gRows; }, &startHold);
        const double mergedAt = secondsSince(start);
        engine.reset();
        state.counters["longest_hold_ms"] = 1000 * hold;
        state.counters["start_hold_ms"] = 1000 * startHold;
        state.counters["removal_s"] = removal;
        state.counters["merged_s"] = mergedAt;
        state.counters["rows_left"] = static_cast<double>(left);
        state.counters["merge_left"] = merged ? 0 : 1;
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }
}
BENCHMARK(folderRemovalHoldsTheQueue)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void quitDuringTheRemoval(benchmark::State& state) {
    const Scene& scene = Scene::shared();
    for (auto _ : state) {
        const std::string data = scene.freshDataFolder();
        auto engine = scene.start(data);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto quit = Clock::now();
        engine.reset();
        const double quitting = secondsSince(quit);
        state.counters["quit_ms"] = 1000 * quitting;
        state.counters["rows_left"] = static_cast<double>(scene.rowsLeft(data));
        // The next start takes out the rest.
        engine = scene.start(data);
        const auto again = Clock::now();
        while (scene.rowsLeft(data) != 0 && secondsSince(again) < 600)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.counters["rows_left_after_next_start"] = static_cast<double>(scene.rowsLeft(data));
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }
}
BENCHMARK(quitDuringTheRemoval)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Starts an engine on a copy of the index with every row kept, and waits until its start has
// settled.
std::shared_ptr<SearchEngine> startKeepingAll(const Scene& scene, const std::string& data) {
    auto engine = scene.start(data, scene.keepingAll(true));
    engine->indexQueue().drain();
    return engine;
}

void emptyingHoldsTheQueue(benchmark::State& state) {
    const Scene& scene = Scene::shared();
    for (auto _ : state) {
        const std::string data = scene.freshDataFolder();
        auto engine = startKeepingAll(scene, data);
        const auto start = Clock::now();
        engine->settingsChanged(scene.keepingAll(true), scene.keepingAll(false));
        // Measured from the moment the queue has set the rows aside.
        bool begun = false, done = false;
        const double hold = longestHoldUntil(*engine, [&] {
            const bool clear = Scene::upkeepDone(data);
            begun = begun || !clear;
            done = begun && clear;
            return done || secondsSince(start) > 600;
        });
        state.counters["emptying_hold_ms"] = 1000 * hold;
        state.counters["emptied_s"] = secondsSince(start);
        state.counters["rows_left"] = static_cast<double>(scene.rowsLeft(data));
        state.counters["set_aside_left"] = done ? 0 : 1;
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }
}
BENCHMARK(emptyingHoldsTheQueue)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void quitDuringTheEmptying(benchmark::State& state) {
    const Scene& scene = Scene::shared();
    for (auto _ : state) {
        const std::string data = scene.freshDataFolder();
        auto engine = startKeepingAll(scene, data);
        engine->settingsChanged(scene.keepingAll(true), scene.keepingAll(false));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto quit = Clock::now();
        engine.reset();
        state.counters["quit_ms"] = 1000 * secondsSince(quit);
        state.counters["rows_left"] = static_cast<double>(scene.rowsLeft(data));
        state.counters["set_aside_left_at_quit"] = Scene::upkeepDone(data) ? 0 : 1;
        // The next start takes out the rest.
        engine = scene.start(data, scene.keepingAll(false));
        const auto again = Clock::now();
        while (!Scene::upkeepDone(data) && secondsSince(again) < 600)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.counters["next_start_finished_s"] = secondsSince(again);
        state.counters["set_aside_left_after_next_start"] = Scene::upkeepDone(data) ? 0 : 1;
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
    }
}
BENCHMARK(quitDuringTheEmptying)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const tarvello::bench::TemporaryHome home;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            gRows = std::max<std::int64_t>(1, std::atoll(argv[i] + 7));
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
