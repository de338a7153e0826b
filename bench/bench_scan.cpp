// Full scans of a generated tree of 100,000 files into a real index file: the
// first scan of an empty index with names only, the same with text read for a
// tenth of the files, and a second scan with nothing changed.
// Goals: at least 40,000 files per second for the first names-only scan, and the
// unchanged rescan at least five times faster than the first scan.

#include "Index/FileIndex.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/DefaultExtractor.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/Scanner.h"
#include "Platform/AppDisplayNames.h"

#include "BenchIndexStore.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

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

} // namespace
