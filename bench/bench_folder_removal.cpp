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
// While the folder goes, every tenth probe writes a new file of the folder kept (as a program
// making files meanwhile does), and the processor time of the whole program is counted from the
// start until the merge ended (cpu).
//
// The program runs in a temporary home of its own; the index is built once per run and copied
// for each start. `--rows=N` chooses another number of rows, `--kept=N` keeps that many rows
// with text beside them in the folder still searched, and `--text-every=N` gives text to one
// row in N of the folder taken out (2 unless said; each with names of code beside its prose). A
// source folder taken out of an index of documents, at the size that was found slow:
//   bench_folder_removal --rows=154000 --kept=44000 --text-every=1 --benchmark_filter=folderRemoval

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
#include <ctime>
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
std::int64_t gKept = 0;
std::int64_t gTextEvery = 2;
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
    // An index of a program that keeps no such record owes nothing once its queue is idle.
    static bool upkeepDone(const std::string& dataFolder) {
        FileIndex look(dataFolder + "/" + SearchEngine::indexFileName, FileIndex::Access::readOnly);
        {
            auto kept = look.prepared("SELECT COUNT(*) FROM sqlite_master WHERE name = 'upkeep'");
            if (!kept.step() || kept.integer(0) == 0) return true;
        }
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

    // A new file of the folder kept, written as an event batch writes it (index queue only).
    void writeNewFile(SearchEngine& engine, int number) const {
        const std::string path = kept_ + "/new " + std::to_string(number) + ".txt";
        try {
            engine.writer().upsert(FileRecord::make(path, 100, kWritten),
                                   "notes taken today " + std::to_string(number), {}, true);
        } catch (const IndexError&) {
        }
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
            syntheticnames::Generator random;
            // Names of code: most are met in a few files only, as a source tree's are.
            auto code = [&] {
                std::string text;
                for (int word = 0; word < 40; ++word)
                    text += " fn" + std::to_string(random.next(2'000'000));
                return text;
            };
            constexpr std::int64_t batch = 5000;
            for (std::int64_t first = 0; first < gRows; first += batch) {
                writer.beginBatch();
                for (std::int64_t n = first; n < std::min(gRows, first + batch); ++n) {
                    const bool withText = n % gTextEvery == gTextEvery - 1;
                    const std::string path = removed_ + "/Folder " + std::to_string(n / 300) + "/notes " +
                                             std::to_string(n) + (withText ? ".txt" : ".jpg");
                    std::optional<std::string> text;
                    if (withText) text = (code() + " " + prose.text(600)).substr(0, FileIndex::contentCharacters);
                    writer.upsert(FileRecord::make(path, 1000 + n % 1000, kWritten), text, {}, true);
                }
                writer.commitBatch();
            }
            for (std::int64_t first = 0; first < gKept; first += batch) {
                writer.beginBatch();
                for (std::int64_t n = first; n < std::min(gKept, first + batch); ++n) {
                    const std::string path = kept_ + "/Papers " + std::to_string(n / 300) + "/paper " +
                                             std::to_string(n) + ".txt";
                    writer.upsert(FileRecord::make(path, 1000 + n % 1000, kWritten),
                                  prose.text(700).substr(0, FileIndex::contentCharacters), {}, true);
                }
                writer.commitBatch();
            }
            writer.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        std::error_code ignored;
        std::fprintf(stderr, "index of %lld rows taken out and %lld kept built in %.1f s: %.0f MB\n",
                     static_cast<long long>(gRows), static_cast<long long>(gKept), secondsSince(start),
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
                        const std::function<bool()>& begun = {}, double* beforeBegun = nullptr,
                        const std::function<void(int)>& newFile = {}) {
    std::atomic<double> longest{0}, early{0};
    bool started = !begun;
    for (int probe = 0; !done(); ++probe) {
        started = started || begun();
        const auto queued = Clock::now();
        engine.indexQueue().async([&, queued, started, probe] {
            if (newFile && probe % 10 == 0) newFile(probe / 10);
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
        const std::clock_t cpuStart = std::clock();
        auto engine = scene.start(data);
        std::int64_t left = gRows;
        double removal = 0;
        bool merged = false;
        // The start's own work (loading the names of the index, a walk of the folder kept)
        // counts apart, until the first page of the removal went.
        double startHold = 0;
        int looks = 0;
        const double hold = longestHoldUntil(
            *engine,
            [&] {
                // Looked at every 50 ms: each look counts the rows left, and is counted in cpu.
                if (++looks % 5 != 0) return false;
                if (left != 0) {
                    left = scene.rowsLeft(data);
                    removal = secondsSince(start);
                }
                merged = left == 0 && Scene::upkeepDone(data);
                return merged || secondsSince(start) > 900;
            },
            [&] { return left < gRows; }, &startHold, [&](int number) { scene.writeNewFile(*engine, number); });
        // The queue has ended the work that was under way.
        engine->indexQueue().drain();
        const double mergedAt = secondsSince(start);
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        engine.reset();
        state.counters["longest_hold_ms"] = 1000 * hold;
        state.counters["start_hold_ms"] = 1000 * startHold;
        state.counters["removal_s"] = removal;
        state.counters["merged_s"] = mergedAt;
        state.counters["cpu_s"] = cpu;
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
        else if (std::strncmp(argv[i], "--kept=", 7) == 0)
            gKept = std::max<std::int64_t>(0, std::atoll(argv[i] + 7));
        else if (std::strncmp(argv[i], "--text-every=", 13) == 0)
            gTextEvery = std::max<std::int64_t>(1, std::atoll(argv[i] + 13));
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
