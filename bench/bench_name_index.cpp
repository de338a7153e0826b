// The in-memory name index over 1,000,000 synthetic file names: build time,
// memory per name and the time of short queries.
//
// Goal: a 2-character query answers in under 10 ms on 2 cores (run under
// `taskset -c 0,1`), and the index needs under 80 bytes per name beyond the names.
// TARVELLO_BENCH_NAMES sets another number of names.

#include "Index/NameIndex.h"

#include "SyntheticNames.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tarvello::Date;
using tarvello::FileKind;
using tarvello::NameIndex;
using tarvello::syntheticnames::capitalised;
using tarvello::syntheticnames::digits;
using tarvello::syntheticnames::Generator;

// A list of made-up names is built once and loaded into an index, and each benchmark then reads
// from that shared state. The first call of built() loads the index while noting time and heap
// growth, which the build and memory benchmarks merely report. The searches scan the same index,
// or a second one set to a single part and filled from the same list, so their times can be
// compared. This fixed moment serves both as the newest possible file date and as the present of
// each search, so results do not depend on the day of the run.
const Date kNow(1'700'000'000);

// Text that is not a number reads as 0, and like a negative number it falls back to the default.
// 250000 in the variable gives 250,000 names.
std::size_t nameCount() {
    if (const char* value = std::getenv("TARVELLO_BENCH_NAMES")) {
        long long n = std::atoll(value);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    return 1'000'000;
}

// The queries below depend on these words: "re" begins report, receipt and review among others,
// "rep" begins just report, and "quarterl" just quarterly. Changing the list changes how many
// names match, so times from before and after no longer compare.
const std::vector<std::string> kWords = {
    "report",   "annual",  "budget",   "meeting",   "notes",     "invoice",  "receipt",    "project",
    "plan",     "draft",   "final",    "review",    "summary",   "research", "proposal",   "contract",
    "letter",   "resume",  "photo",    "holiday",   "family",    "trip",     "music",      "playlist",
    "backup",   "archive", "design",   "sketch",    "logo",      "brand",    "client",     "customer",
    "sales",    "market",  "quarter",  "quarterly", "tax",       "return",   "statement",  "bank",
    "account",  "travel",  "flight",   "hotel",     "booking",   "recipe",   "kitchen",    "garden",
    "house",    "rent",    "lease",    "car",       "insurance", "policy",   "manual",     "guide",
    "tutorial", "lesson",  "course",   "exam",      "thesis",    "chapter",  "book",       "presentation",
    "slides",   "deck",    "template", "schedule",  "calendar",  "agenda",   "minutes",    "memo",
    "network",  "server",  "client",   "parser",    "view",      "model",    "controller", "manager",
    "service",  "test",    "schema",   "config",    "build",     "release",  "version",    "update",
    "patch",    "index",
};
const std::vector<std::string> kDocExtensions = {".pdf", ".docx", ".xlsx",  ".pptx",
                                                 ".txt", ".md",   ".pages", ".key"};
const std::vector<std::string> kCodeExtensions = {".cpp", ".h", ".py", ".swift", ".js", ".ts", ".rs", ".go"};
const std::vector<std::string> kAccented = {"Résumé", "Café",     "Müller", "Straße",
                                            "Crème",  "Ångström", "Señor"};

// Names shaped like those on a real disk: camera files, screenshots, documents of
// a few words, source files, folders, numbered series and some accented names.
std::vector<NameIndex::Entry> syntheticNames(std::size_t count) {
    Generator g;
    std::vector<NameIndex::Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        FileKind kind = FileKind::document;
        // The limits below are cumulative shares of 100: camera files take 0 to 19, screenshots 20
        // to 27 and documents of words 28 to 54, which is 27 names in 100. Moving one limit
        // changes the shares on both sides of it.
        const std::size_t shape = g.next(100);
        if (shape < 20) {
            name = "IMG_";
            name += std::to_string(2015 + g.next(10));
            name += digits(1 + g.next(12), 2);
            // Days stop at 28, so the date exists in every month.
            name += digits(1 + g.next(28), 2);
            name += "_";
            name += std::to_string(100000 + g.next(900000));
            name += ".jpg";
            kind = FileKind::image;
        } else if (shape < 28) {
            name = "Screenshot ";
            name += std::to_string(2019 + g.next(6));
            // A braced list is evaluated from left to right, so the random draws happen in the
            // order written. In one long sum of strings the compiler could choose another order,
            // and the names would differ between builds. A result looks like "Screenshot
            // 2021-03-09 at 14.05.59.png".
            for (const std::string& part :
                 {std::string("-"), digits(1 + g.next(12), 2), std::string("-"), digits(1 + g.next(28), 2),
                  std::string(" at "), digits(g.next(24), 2), std::string("."), digits(g.next(60), 2),
                  std::string("."), digits(g.next(60), 2), std::string(".png")}) {
                name += part;
            }
            kind = FileKind::image;
        } else if (shape < 55) {
            const std::size_t words = 1 + g.next(4);
            // The space stands twice, which gives it two of the four draws.
            const char* separators[] = {" ", "_", "-", " "};
            const char* separator = separators[g.next(4)];
            for (std::size_t w = 0; w < words; ++w) {
                if (w > 0) name += separator;
                name += g.next(2) ? capitalised(g.pick(kWords)) : g.pick(kWords);
            }
            // About one name in three ends in a year, joined by the separator of its words, as in
            // "Annual_budget_2014.pdf".
            if (g.next(3) == 0) {
                name += separator;
                name += std::to_string(2010 + g.next(15));
            }
            name += g.pick(kDocExtensions);
        } else if (shape < 75) {
            // One to three words run together without a separator, as in "ParserConfig.cpp", so a
            // later word is marked by its capital alone.
            const std::size_t words = 1 + g.next(3);
            for (std::size_t w = 0; w < words; ++w)
                name += capitalised(g.pick(kWords));
            name += g.pick(kCodeExtensions);
            kind = FileKind::code;
        } else if (shape < 87) {
            name = capitalised(g.pick(kWords));
            if (g.next(2)) {
                name += " ";
                name += g.pick(kWords);
            }
            kind = FileKind::folder;
        } else if (shape < 95) {
            name = capitalised(g.pick(kWords));
            name += " ";
            name += std::to_string(g.next(100000));
            name += g.pick(kDocExtensions);
        } else if (shape < 99) {
            name = g.pick(kAccented);
            name += " ";
            name += g.pick(kWords);
            name += g.pick(kDocExtensions);
        } else {
            name = capitalised(g.pick(kWords));
            if (g.next(2)) name += " Editor";
            kind = FileKind::app;
        }
        // An age of up to five years, 157,680,000 seconds, which still fits a 32-bit int. It is
        // subtracted, so no file is newer than kNow.
        const Date modified = kNow.adding(-static_cast<double>(g.next(5 * 365 * 86400)));
        // Ids count from 1 in list order, so none is zero and none occurs twice.
        entries.push_back({static_cast<std::int64_t>(i + 1), std::move(name), kind, modified});
    }
    return entries;
}

// Large blocks are mapped on their own and counted in hblkhd, not in uordblks; without the sum,
// the big arrays of an index could be missed. The fields of mallinfo2 are as wide as size_t, so
// heaps beyond 2 GB do not wrap.
std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Loads as the file index does: reserve, batches of 8192, trim.
void loadInto(NameIndex& index, const std::vector<NameIndex::Entry>& entries) {
    std::size_t bytes = 0;
    for (const auto& entry : entries)
        bytes += entry.name.size();
    // Room for the text of the names and a sixteenth more: 16 MB of names reserves 17 MB.
    index.reserve(entries.size(), bytes + bytes / 16);
    std::vector<NameIndex::Entry> batch;
    batch.reserve(8192);
    for (const auto& entry : entries) {
        batch.push_back(entry);
        if (batch.size() == 8192) {
            index.load(batch);
            batch.clear();
        }
    }
    // The rest that fills no whole batch: 1,000,000 names make 122 batches of 8192 and leave 576.
    if (!batch.empty()) index.load(batch);
    index.trimToFit();
}

const std::vector<NameIndex::Entry>& entries() {
    static const std::vector<NameIndex::Entry> list = syntheticNames(nameCount());
    return list;
}

struct Built {
    NameIndex index;
    std::size_t heapBytes = 0;
    double seconds = 0;
};

// The index every search below uses, built once; its build is what nameIndexBuild reports.
Built& built() {
    static Built* shared = [] {
        // The list must exist before the first heap reading and before the clock starts, or making
        // a million names would count as part of the index.
        const auto& list = entries();
        malloc_trim(0);
        const std::size_t before = heapInUse();
        auto* b = new Built;
        const auto start = std::chrono::steady_clock::now();
        loadInto(b->index, list);
        b->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Taken after loadInto has returned, so its batch buffer is already freed and what remains
        // is the index itself.
        b->heapBytes = heapInUse() - before;
        return b;
    }();
    return *shared;
}

void nameIndexBuild(benchmark::State& state) {
    Built& b = built();
    // The build happens once per process, so its recorded time is handed over instead of being
    // measured here. That is why the benchmark is registered with manual time and a single
    // iteration.
    for (auto _ : state)
        state.SetIterationTime(b.seconds);
    state.counters["names"] = static_cast<double>(b.index.count());
    state.counters["ns_per_name"] = b.seconds * 1e9 / static_cast<double>(b.index.count());
}
BENCHMARK(nameIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void nameIndexMemory(benchmark::State& state) {
    Built& b = built();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.index.count());
    const auto names = static_cast<double>(b.index.count());
    const auto nameBytes = static_cast<double>(b.index.nameBytes());
    state.counters["names"] = names;
    state.counters["name_bytes_per_name"] = nameBytes / names;
    // What the index says it holds beyond the names, while the next figure is what the allocator
    // saw. With 90 MB of heap, 20 MB of it names, a million names give 70 bytes each.
    state.counters["columns_bytes_per_name"] =
        (static_cast<double>(b.index.memoryBytes()) - nameBytes) / names;
    state.counters["heap_bytes_per_name"] = (static_cast<double>(b.heapBytes) - nameBytes) / names;
}
BENCHMARK(nameIndexMemory)->Iterations(1);

void nameIndexSearch(benchmark::State& state, const char* query, bool anywhere) {
    // Fetched before the loop, so a first call that still has to build the index does not enter
    // the search times.
    const NameIndex& index = built().index;
    std::size_t found = 0;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto matches = index.search(query, 36, true, anywhere, kNow);
        benchmark::DoNotOptimize(matches.data());
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        found = matches.size();
    }
    state.counters["matches"] = static_cast<double>(found);
    // The fastest run: the figure least disturbed by other work on the machine.
    state.counters["best_ms"] = best;
}
// The same scans in one part on the calling thread: their CPU time is the work of
// the whole scan, whatever else the machine is doing.
void nameIndexSearchOnePart(benchmark::State& state, const char* query, bool anywhere) {
    // A second full index, made when the first of these benchmarks runs and kept until the program
    // ends. The heap figure of built() was taken around its own load, so this one does not add to
    // it.
    static NameIndex* single = [] {
        auto* index = new NameIndex(NameIndex::Split{1u << 30, 1});
        loadInto(*index, entries());
        return index;
    }();
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto matches = single->search(query, 36, true, anywhere, kNow);
        benchmark::DoNotOptimize(matches.data());
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["best_ms"] = best;
}
BENCHMARK_CAPTURE(nameIndexSearchOnePart, twoCharacters, "re", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(nameIndexSearchOnePart, threeCharacters, "rep", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Each query from here to "rep" extends the one before, so a name matching the longer one by
// prefix also matches the shorter.
BENCHMARK_CAPTURE(nameIndexSearch, oneCharacter, "r", false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(nameIndexSearch, twoCharacters, "re", false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(nameIndexSearch, threeCharacters, "rep", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(nameIndexSearch, wordPrefix, "quarterl", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
// The one query that passes true for anywhere: "port" begins none of the words in kWords but lies
// inside report.
BENCHMARK_CAPTURE(nameIndexSearch, substringAnywhere, "port", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
