// Importing a large settings file: 100,000 snippets merged into 10,000 (the merge alone, and
// the whole reading of the file: parse, decode, merge), and the import flow as the program
// runs it, with the longest stretch the main thread is kept busy.
//
// The flow runs without Qt: the benchmark's thread is the main thread, draining the work
// posted to it; background work runs on threads of its own. Its main-thread steps are
// those of the program: copying the record to merge into, comparing it with the record of
// then, and applying the result the way the settings store does: the merged record was
// clamped and encoded off the main thread, with the merge (DefaultsStore::prepare), and the
// main thread swaps the record and its encoding in; the defaults file is written by the
// store's writer thread. Counters: main_ms_max is the longest single main-thread step,
// main_ms_total all of them together. BM_MainThreadSteps times those steps one by one, and
// beside them the work moved off the main thread: prepare_ms (encoding, off the main
// thread) and write_ms (the file written by the store's writer, waited for with flush).

#include "Platform/PathTest.h"
#include "Search/MainExecutor.h"
#include "SettingsFile/MergeOffMainThread.h"
#include "SettingsFile/SettingsFile.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/RandomSource.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace tarvello;
using Clock = std::chrono::steady_clock;

constexpr std::size_t listed = 10'000;
constexpr std::size_t imported = 100'000;

class EveryPath : public PathTest {
  public:
    bool exists(std::string_view) const override { return true; }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

// Keywords as people write them: mostly ASCII, some with accents; every tenth one of the
// file is a listed keyword in other letter case, so the merge also meets taken keywords.
std::string keyword(std::size_t i, bool fromFile) {
    if (fromFile && i % 10 == 0) return "SIG" + std::to_string(i / 10 % listed);
    const std::string stem = fromFile ? (i % 7 == 0 ? "grüße" : "note") : "sig";
    return stem + std::to_string(i);
}

TarvelloSettings listedRecord() {
    TarvelloSettings settings;
    SeededRandomSource random(1);
    for (std::size_t i = 0; i < listed; ++i)
        settings.snippets.push_back({Uuid::random(random), keyword(i, false), "Listed " + std::to_string(i),
                                     "Best regards,\nAnn Example, listed snippet " + std::to_string(i)});
    return settings;
}

std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> fileSnippets() {
    std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> out;
    for (std::size_t i = 0; i < imported; ++i)
        out.push_back(SettingsFile::FileSnippet{std::nullopt, keyword(i, true),
                                                "Imported " + std::to_string(i),
                                                "A snippet from the file, number " + std::to_string(i)});
    return out;
}

std::string settingsFile() {
    nlohmann::json document = {{"format", "tarvello-settings"}, {"version", 1}};
    nlohmann::json& snippets = document["snippets"] = nlohmann::json::array();
    for (const auto& s : fileSnippets())
        snippets.push_back({{"keyword", s->keyword}, {"name", s->name}, {"text", s->text}});
    return document.dump(2);
}

void BM_MergeSnippets100kInto10k(benchmark::State& state) {
    const TarvelloSettings settings = listedRecord();
    const auto elements = fileSnippets();
    SeededRandomSource random(2);
    std::int64_t added = 0;
    for (auto _ : state) {
        SettingsFile::SnippetMerge merge =
            SettingsFile::mergeSnippets(elements, settings.snippets, random);
        added = merge.added;
        benchmark::DoNotOptimize(merge);
    }
    state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_MergeSnippets100kInto10k)->Unit(benchmark::kMillisecond);

void BM_ReadSettingsFile100kSnippetsInto10k(benchmark::State& state) {
    const TarvelloSettings settings = listedRecord();
    const std::string bytes = settingsFile();
    const EveryPath paths;
    SeededRandomSource random(2);
    for (auto _ : state) {
        SettingsFile::Result result =
            SettingsFile::read(bytes, settings, SettingsFile::Mode::merge, paths, random);
        benchmark::DoNotOptimize(result);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadSettingsFile100kSnippetsInto10k)->Unit(benchmark::kMillisecond);

// The main-thread steps of the flow on their own: the copy merged into, the comparison of
// the record with it, and the settings store's keeping of the prepared merged record.
void BM_MainThreadSteps(benchmark::State& state) {
    const TarvelloSettings start = listedRecord();
    const EveryPath paths;
    SeededRandomSource random(2);
    const TarvelloSettings merged =
        SettingsFile::read(settingsFile(), start, SettingsFile::Mode::merge, paths, random).settings;
    const std::string folder = bench::temporaryFolder("tarvello-import-steps");
    DefaultsStore defaults(folder + "/defaults.json");
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    double copy = 0, compare = 0, save = 0, prepare = 0, write = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        TarvelloSettings into = start;
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(into == start);
        auto t2 = Clock::now();
        DefaultsStore::Prepared prepared =
            DefaultsStore::prepare("tarvello.settings.v1", nlohmann::json(merged.clamped()));
        auto t3 = Clock::now();
        TarvelloSettings record = merged;
        auto t4 = Clock::now();
        into = std::move(record);
        (void)defaults.set(std::move(prepared));
        auto t5 = Clock::now();
        defaults.flush();
        auto t6 = Clock::now();
        copy = ms(t0, t1);
        compare = ms(t1, t2);
        prepare = ms(t2, t3);
        save = ms(t4, t5);
        write = ms(t5, t6);
    }
    state.counters["copy_ms"] = copy;
    state.counters["compare_ms"] = compare;
    state.counters["save_ms"] = save;
    state.counters["prepare_ms"] = prepare;
    state.counters["write_ms"] = write;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MainThreadSteps)->Unit(benchmark::kMillisecond);

// The main thread: runs what is posted to it, timing each piece of work.
class TimedMainThread : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        ready_.notify_one();
    }
    // Runs posted work until `done` holds after one of them.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !work_.empty(); });
                next = std::move(work_.front());
                work_.pop_front();
            }
            timed(next);
        }
    }
    void timed(const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        longest = std::max(longest, ms);
        total += ms;
    }
    double longest = 0, total = 0;

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

void BM_ImportFlowMainThreadBlock(benchmark::State& state) {
    const std::string folder = bench::temporaryFolder("tarvello-import");
    const std::string file = folder + "/Tarvello Settings.json";
    fileio::writeAtomically(file, settingsFile());
    const TarvelloSettings start = listedRecord();
    double longest = 0, total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(folder + "/defaults.json");
        DefaultsStore defaults(folder + "/defaults.json");
        TarvelloSettings record = start;
        auto main = std::make_shared<TimedMainThread>();
        std::vector<std::thread> threads;
        bool finished = false;
        auto background = [&threads](std::function<void()> work) { threads.emplace_back(std::move(work)); };
        SeededRandomSource random(3);
        state.ResumeTiming();

        // The choice of the file; then reading off the main thread, the question, the merge.
        main->timed([&] {
            background([&, main] {
                auto bytes =
                    std::make_shared<const std::string>(*fileio::readRegularFileStart(file, 20'000'001));
                main->post([&, main, bytes] {
                    SettingsFile::MergeJob job;
                    job.background = background;
                    job.main = main;
                    job.current = [&]() -> const TarvelloSettings* { return &record; };
                    job.merge = [&, bytes](const TarvelloSettings& into) {
                        return SettingsFile::read(*bytes, into, SettingsFile::Mode::merge, EveryPath(),
                                                  random);
                    };
                    // As the import and the settings store keep a record: encoded off the main
                    // thread, swapped in on it, written by the defaults store's writer.
                    job.prepare = [](const SettingsFile::Result& result) -> std::shared_ptr<void> {
                        return std::make_shared<DefaultsStore::Prepared>(DefaultsStore::prepare(
                            "tarvello.settings.v1", nlohmann::json(result.settings.clamped())));
                    };
                    job.applyPrepared = [&](SettingsFile::Result result, std::shared_ptr<void> prepared) {
                        if (!(result.settings == record)) {
                            TarvelloSettings previous = std::move(record);
                            record = std::move(result.settings);
                            (void)defaults.set(
                                std::move(*std::static_pointer_cast<DefaultsStore::Prepared>(prepared)));
                        }
                        finished = true;
                    };
                    job.failed = [&](std::exception_ptr) { finished = true; };
                    SettingsFile::mergeOffMainThread(std::move(job));
                });
            });
        });
        main->runUntil([&] { return finished; });
        state.PauseTiming();
        for (std::thread& t : threads)
            t.join();
        defaults.flush();
        if (record.snippets.size() <= listed) state.SkipWithError("nothing was imported");
        longest = std::max(longest, main->longest);
        total = main->total;
        state.ResumeTiming();
    }
    state.counters["main_ms_max"] = longest;
    state.counters["main_ms_total"] = total;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ImportFlowMainThreadBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
