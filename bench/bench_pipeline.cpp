// The whole per-query pipeline for each keystroke: preparation on the calling thread,
// then the search job (file search under the reader lock, every other row source, row
// assembly) over an engine whose index holds 1,000,000 files.
// Goal: p95 under 50 ms on 2 cores.
//
// The index is built once per run in a temporary data folder. `--files=N` chooses a
// smaller index for quick runs (for example --files=100000).

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Platform/AppDisplayNames.h"

#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tarvello;

std::int64_t gFiles = 1'000'000;
const Date kNow(1'750'000'000);

class QueuedExecutor : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

class NoNames : public AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
};

const char* const kWords[] = {"Quarterly", "Report", "meeting", "notes",   "Invoice", "budget",     "Holiday",
                              "draft",     "final",  "Project", "summary", "scan",    "Screenshot", "photo"};
const char* const kExtensions[] = {".pdf", ".docx", ".txt", ".jpg", ".png", ".xlsx", ".md", ".swift"};

FileRecord recordFor(std::int64_t n) {
    std::string path = "/home/user/";
    path += n % 4 == 0 ? "Documents" : n % 4 == 1 ? "Downloads" : n % 4 == 2 ? "Pictures" : "Projects";
    path += "/Folder " + std::to_string(n / 300) + "/";
    path += kWords[n % 14];
    path += n % 5 == 0 ? "_" : " ";
    path += kWords[(n / 14) % 14];
    path += " " + std::to_string(n);
    path += kExtensions[(n / 7) % 8];
    return FileRecord::make(std::move(path), 1000 + n % 100000,
                            kNow.adding(-static_cast<double>(n % 5000000)));
}

// The data folder with the index, built once.
class Fixture {
  public:
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }

    std::shared_ptr<SearchEngine> engine;
    TarvelloSettings settings;

  private:
    Fixture() : folder_(bench::temporaryFolder("tarvello-bench")) {
        {
            FileIndex writer(folder_ + "/index.db");
            constexpr std::int64_t batch = 5000;
            for (std::int64_t first = 0; first < gFiles; first += batch) {
                writer.beginBatch();
                for (std::int64_t n = first; n < std::min(gFiles, first + batch); ++n)
                    writer.upsert(recordFor(n), std::nullopt);
                writer.commitBatch();
            }
        }
        EngineServices services;
        services.dataFolder = folder_;
        services.main = std::make_shared<QueuedExecutor>();
        services.appNames = std::make_shared<NoNames>();
        services.desktop = Desktop::other;
        // The files are not on this disk: count them all as present, as on the user's disk.
        services.fileExists = [](const std::string&) { return true; };
        engine = SearchEngine::create(ClipPolicy(), std::move(services));
        engine->start(settings);
        engine->indexQueue().drain();
    }
    ~Fixture() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
};

// What a user types, keystroke by keystroke.
const std::vector<std::string>& keystrokes() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const std::string word : {"quarterly report", "meeting notes 12", "inv", "holiday photo",
                                       "kind:pdf budget", "summary -draft", "2+3*4", "screenshot 2024"}) {
            for (std::size_t n = 1; n <= word.size(); ++n)
                out.push_back(word.substr(0, n));
        }
        return out;
    }();
    return texts;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

void pipelinePerKeystroke(benchmark::State& state) {
    Fixture& fixture = Fixture::shared();
    const auto& texts = keystrokes();
    std::vector<double> millis;
    std::vector<std::pair<double, std::string>> slowest;
    std::size_t next = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::string& text = texts[next++ % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        auto job = fixture.engine->prepareSearch(text, fixture.settings, std::nullopt);
        auto result = job();
        const auto stop = std::chrono::steady_clock::now();
        rows += result.size();
        benchmark::DoNotOptimize(result);
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        slowest.emplace_back(millis.back(), text);
    }
    // The slowest keystrokes, to see where the time goes.
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < slowest.size() && i < 8; ++i)
        std::fprintf(stderr, "slow: %8.2f ms  \"%s\"\n", slowest[i].first, slowest[i].second.c_str());
    state.counters["files"] = static_cast<double>(gFiles);
    state.counters["p50_ms"] = percentile(millis, 0.50);
    state.counters["p95_ms"] = percentile(millis, 0.95);
    state.counters["max_ms"] = percentile(millis, 1.0);
    state.counters["rows_per_query"] =
        millis.empty() ? 0 : static_cast<double>(rows) / static_cast<double>(millis.size());
}
BENCHMARK(pipelinePerKeystroke)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0) {
            gFiles = std::max<std::int64_t>(1, std::atoll(argv[i] + 8));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
