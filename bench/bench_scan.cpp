// Full scans of a generated tree of 100,000 files into a real index file: the
// first scan of an empty index with names only, the same with text read for a
// tenth of the files, and a second scan with nothing changed.
// Goals: at least 40,000 files per second for the first names-only scan, and the
// unchanged rescan at least five times faster than the first scan.
//
// Then the engine's own first walk, names only, of a generated home of about
// 200,000 files: from the engine's creation to an idle index queue with the names
// saved for the command line. When plocate is installed, `updatedb -l 0` indexes the
// same tree in the same rounds, alternating with the engine, as a yardstick only.
// Goal: the first walk within 3 times updatedb's time. `--files=N` picks another size
// of that home, `--rounds=N` another number of rounds (5).
// The index's write-ahead log is sampled (its size, by stat) every 10 ms of each walk: the
// largest log of the walk (goal: under 160 MB) and the log left when the index queue is idle
// (goal: under 4 MB). `--reader` adds a reader that searches the index every 0.2 s, as a
// command-line search beside the program would.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/DefaultExtractor.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/Scanner.h"
#include "Platform/AppDisplayNames.h"
#include "Support/DefaultsStore.h"

#include "BenchIndexStore.h"
#include "RunProgram.h"
#include "SyntheticNames.h"
#include "TemporaryFolder.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvello;

// 10 × 10 × 10 folders of 100 files each: 100,000 files and 1,110 folders.
constexpr int topFolders = 10, middleFolders = 10, leafFolders = 10, filesPerLeaf = 100;
constexpr long expectedFiles = static_cast<long>(topFolders) * middleFolders * leafFolders * filesPerLeaf;
constexpr long expectedEntries =
    expectedFiles + topFolders + topFolders * middleFolders + topFolders * middleFolders * leafFolders;

class Tree {
  public:
    Tree() : root(bench::temporaryFolder("tarvello-bench-scan")) {
        for (int a = 0; a < topFolders; ++a)
            for (int b = 0; b < middleFolders; ++b)
                for (int c = 0; c < leafFolders; ++c) {
                    std::string folder = root + "/Client " + std::to_string(a) + "/Year 20" +
                                         std::to_string(10 + b) + "/Month" + std::to_string(c);
                    std::filesystem::create_directories(folder);
                    for (int f = 0; f < filesPerLeaf; ++f) {
                        // Every tenth file is a small text document, the rest images.
                        const char* ext = f % 10 == 0 ? ".txt" : (f % 3 ? ".jpg" : ".png");
                        std::string file = folder + "/InvoiceScan_" + std::to_string(f) + ext;
                        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                        if (fd < 0) continue;
                        if (f % 10 == 0) {
                            static const char text[] =
                                "Quarterly invoice for services rendered, payable in 30 days.";
                            (void)!::write(fd, text, sizeof text - 1);
                        }
                        ::close(fd);
                    }
                }
    }
    ~Tree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

Tree& tree() {
    static Tree t;
    return t;
}

class NoNames final : public AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
};

class NoText final : public ContentExtractor {
  public:
    std::optional<std::string> text(const std::string&, const std::string&, std::int64_t) const override {
        return std::nullopt;
    }
};

void report(benchmark::State& state, const ScanStats& stats, long expectedWritten) {
    if (stats.seen != expectedEntries || stats.added + stats.updated + stats.unchanged != expectedWritten)
        state.SkipWithError("the scan missed entries");
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(expectedFiles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["withContent"] = stats.withContent;
}

void firstScan(benchmark::State& state, const ContentExtractor& extractor) {
    ScanConfig config({tree().root});
    NoNames names;
    Scanner::Environment environment;
    environment.displayNames = &names;
    ScanStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<bench::IndexStore>("tarvello-bench-scan-index");
        state.ResumeTiming();
        stats = Scanner::scan(config, store->index(), extractor, {}, {}, {}, environment);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    report(state, stats, expectedEntries);
}

void scanFirstNamesOnly(benchmark::State& state) {
    firstScan(state, NoText());
}
BENCHMARK(scanFirstNamesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void scanFirstWithText(benchmark::State& state) {
    firstScan(state, DefaultExtractor());
}
BENCHMARK(scanFirstWithText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void scanUnchanged(benchmark::State& state) {
    ScanConfig config({tree().root});
    NoNames names;
    Scanner::Environment environment;
    environment.displayNames = &names;
    bench::IndexStore store("tarvello-bench-scan-index");
    NoText extractor;
    Scanner::scan(config, store.index(), extractor, {}, {}, {}, environment);
    ScanStats stats;
    for (auto _ : state)
        stats = Scanner::scan(config, store.index(), extractor, {}, {}, {}, environment);
    if (stats.unchanged != expectedEntries) state.SkipWithError("something was written again");
    report(state, stats, expectedEntries);
}
BENCHMARK(scanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// MARK: The engine's first walk

std::size_t homeFiles = 200'000;
int walkRounds = 5;
bool readerBeside = false;

// The size of a file by stat() alone, 0 when it is missing: the log of an index must never be
// opened by this process, whose engine holds connections to it.
double megabytesOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1e6 : 0;
}

// Samples the log of the index in `data` every 10 ms while it lives, and (with --reader)
// searches the index every 0.2 s.
class LogWatch {
  public:
    explicit LogWatch(const std::string& data)
        : index_(data + "/" + SearchEngine::indexFileName), log_(index_ + "-wal") {
        sampler_ = std::thread([this] {
            int tick = 0;
            while (!done_) {
                largest_ = std::max(largest_.load(), megabytesOf(log_));
                if (readerBeside && tick++ % 20 == 0) read();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~LogWatch() { stop(); }
    void stop() {
        done_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    double largestMegabytes() const { return largest_; }
    double megabytesNow() const { return megabytesOf(log_); }

  private:
    void read() const {
        try {
            FileIndex reader(index_, FileIndex::Access::readOnly);
            auto statement = reader.prepared("SELECT COUNT(*) FROM files WHERE name LIKE 'report%'");
            while (statement.step()) {
            }
        } catch (const IndexError&) {
            // not there yet
        }
    }
    const std::string index_;
    const std::string log_;
    std::atomic<bool> done_{false};
    std::atomic<double> largest_{0};
    std::thread sampler_;
};

const std::vector<std::string> kWords = {
    "report", "annual", "budget",  "meeting", "notes",   "invoice", "receipt", "project", "plan",   "draft",
    "final",  "review", "summary", "photo",   "holiday", "family",  "backup",  "archive", "design", "client",
    "server", "parser", "model",   "service", "config",  "release", "strings", "btree",   "map",    "buffer"};
const std::vector<std::string> kExtensions = {".pdf", ".docx", ".txt", ".md", ".jpg",
                                              ".png", ".cpp",  ".go",  ".rs"};

// A home of documents, pictures and source trees: folders two to four levels deep of
// about 50 files each, named as people and programmers name them.
void buildHome(const std::string& root, std::size_t files) {
    syntheticnames::Generator g;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < files / 50; ++i) {
        std::string folder = root + "/" + syntheticnames::capitalised(g.pick(kWords));
        const std::size_t depth = 1 + g.next(3);
        for (std::size_t d = 0; d < depth; ++d)
            folder += "/" + (g.next(2) ? g.pick(kWords)
                                       : syntheticnames::capitalised(g.pick(kWords)) + " " +
                                             std::to_string(i % 97));
        folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    for (std::size_t i = 0; i < files; ++i) {
        std::string name = g.next(5) == 0 ? "IMG_" + syntheticnames::digits(g.next(100000), 5) + ".jpg"
                                          : g.pick(kWords) + (g.next(2) ? "_" : " ") + g.pick(kWords) + " " +
                                                std::to_string(g.next(1000)) + g.pick(kExtensions);
        const std::string path = g.pick(folders) + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

class NoWork final : public MainExecutor {
  public:
    void post(std::function<void()>) override {}
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One first walk: a new data folder, the engine created and started, its index queue
// drained and the engine gone (which saves the names if the walk has not). Seconds of
// wall time, and of CPU time in `cpu`; the number of files indexed in `indexed`; the largest
// log of the walk and the log left at the idle index in MB.
double engineFirstWalk(const std::string& root, double& cpu, std::int64_t& indexed, double& largestLog,
                       double& idleLog) {
    const std::string data = bench::temporaryFolder("tarvello-bench-first-walk");
    auto defaults = std::make_shared<DefaultsStore>(data + "/defaults.json");
    TarvelloSettings settings;
    settings.roots = {root};
    settings.indexContents = false;
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    {
        EngineServices services;
        services.dataFolder = data;
        services.main = std::make_shared<NoWork>();
        services.appNames = std::make_shared<NoNames>();
        services.desktop = Desktop::other;
        services.defaults = defaults;
        LogWatch log(data);
        auto engine = SearchEngine::create(ClipPolicy(), std::move(services));
        engine->start(settings);
        engine->indexQueue().drain();
        engine->indexQueue().sync([&] { indexed = engine->writer().count(); });
        log.stop();
        largestLog = log.largestMegabytes();
        idleLog = log.megabytesNow();
        engine->stopIndexing();
    }
    const double wall = secondsSince(start);
    cpu = cpuSeconds() - cpuBefore;
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return wall;
}

double updatedbRun(const std::string& root, const std::string& database) {
    const auto start = std::chrono::steady_clock::now();
    const int status = bench::run({"updatedb", "-l", "0", "-U", root, "-o", database});
    return status == 0 ? secondsSince(start) : -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void engineFirstWalkNamesOnly(benchmark::State& state) {
    static const bench::TemporaryHome home;
    static const std::string root = [] {
        const std::string made = home.home() + "/Files";
        buildHome(made, homeFiles);
        return made;
    }();
    const bool yardstick = bench::onPath("updatedb") && bench::onPath("plocate");
    const std::string database = home.home() + "/../plocate.db";
    std::vector<double> engine, engineCpu, updatedb, largestLogs, idleLogs;
    std::int64_t indexed = 0;
    for (auto _ : state) {
        double cpu = 0;
        double largestLog = 0;
        double idleLog = 0;
        const double wall = engineFirstWalk(root, cpu, indexed, largestLog, idleLog);
        largestLogs.push_back(largestLog);
        idleLogs.push_back(idleLog);
        state.SetIterationTime(wall);
        engine.push_back(wall);
        engineCpu.push_back(cpu);
        if (yardstick) {
            const double seconds = updatedbRun(root, database);
            if (seconds >= 0) updatedb.push_back(seconds);
        }
        std::fprintf(
            stderr, "round %zu: engine %.2f s (%.2f s CPU), log largest %.1f MB, idle %.2f MB, updatedb %s\n",
            engine.size(), wall, cpu, largestLog, idleLog,
            updatedb.size() == engine.size() ? std::to_string(updatedb.back()).c_str() : "-");
    }
    if (indexed < static_cast<std::int64_t>(homeFiles)) state.SkipWithError("the walk missed files");
    state.counters["files"] = static_cast<double>(indexed);
    state.counters["engine_s"] = median(engine);
    state.counters["engineCpu_s"] = median(engineCpu);
    state.counters["logLargest_MB"] = *std::max_element(largestLogs.begin(), largestLogs.end());
    state.counters["logIdle_MB"] = *std::max_element(idleLogs.begin(), idleLogs.end());
    if (!updatedb.empty()) {
        state.counters["updatedb_s"] = median(updatedb);
        state.counters["ratio"] = median(engine) / median(updatedb);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            homeFiles = std::strtoul(argv[i] + 8, nullptr, 10);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            walkRounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--reader") == 0)
            readerBeside = true;
        else
            rest.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("engineFirstWalkNamesOnly", engineFirstWalkNamesOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(walkRounds);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
