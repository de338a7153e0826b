// Upsert throughput of the file index: name-only records written in batches of
// 500, with the full-text table and the attached name index kept in step.
// Goal: at least 50,000 records per second.

#include "Index/FileIndex.h"

#include "BenchIndexStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using tarvello::Date;
using tarvello::FileIndex;
using tarvello::FileRecord;

constexpr int kBatch = 500;
const Date kNow(1'700'000'000);

FileRecord recordFor(std::int64_t n, double age) {
    std::string path = "/home/user/Documents/Project ";
    path += std::to_string(n / 200);
    path += n % 3 == 0 ? "/QuarterlyReport_" : n % 3 == 1 ? "/meeting-notes-" : "/IMG_";
    path += std::to_string(n);
    path += n % 2 ? ".pdf" : ".jpg";
    return FileRecord::make(std::move(path), 1000 + n, kNow.adding(-age));
}

void writeBatch(FileIndex& index, std::int64_t first, double age) {
    index.beginBatch();
    for (std::int64_t n = first; n < first + kBatch; ++n)
        index.upsert(recordFor(n, age), std::nullopt);
    index.commitBatch();
}

// New files: each batch inserts 500 rows.
void indexInsertBatches(benchmark::State& state) {
    tarvello::bench::IndexStore store;
    std::int64_t next = 0;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        writeBatch(store.index(), next, 60);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The fastest batch: the figure least disturbed by other work on the machine.
    state.counters["best_records_per_second"] = kBatch / best;
    state.counters["rows"] = static_cast<double>(store.index().count());
}
BENCHMARK(indexInsertBatches)->Unit(benchmark::kMillisecond)->Iterations(100);

// Changed files: each batch rewrites 500 indexed rows (same ids, new text rows).
void indexUpdateBatches(benchmark::State& state) {
    tarvello::bench::IndexStore store;
    constexpr std::int64_t kRows = 20 * kBatch;
    for (std::int64_t first = 0; first < kRows; first += kBatch)
        writeBatch(store.index(), first, 60);
    std::int64_t next = 0;
    double age = 30;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        writeBatch(store.index(), next, age);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next = (next + kBatch) % kRows;
        age += 1;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["best_records_per_second"] = kBatch / best;
    auto counts = store.index().tableCounts();
    state.counters["rows"] = static_cast<double>(counts.files);
    state.counters["text_rows"] = static_cast<double>(counts.text);
    state.counters["names"] = static_cast<double>(counts.names);
}
BENCHMARK(indexUpdateBatches)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
