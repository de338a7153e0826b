// Nearest-file meaning search over 100,000 stored vectors of 384 values: the time of one
// query once the matrix is in memory, and of the first query after a change (which reads
// the whole table again).
//
// Goal: under 20 ms per query on one core (run under `taskset -c 0`).

#include "Meaning/SemanticStore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kDimension = 384;
constexpr int kFiles = 100'000;

std::vector<float> randomVector(std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> v(kDimension);
    for (float& x : v)
        x = normal(random);
    return v;
}

tarvello::SemanticStore& filledStore() {
    static std::unique_ptr<tarvello::SemanticStore> store = [] {
        auto made = std::make_unique<tarvello::SemanticStore>(std::nullopt, "bench", kDimension);
        std::mt19937 random(1);
        for (int i = 0; i < kFiles; ++i)
            made->upsert("/home/user/Documents/file-" + std::to_string(i) + ".txt", randomVector(random));
        return made;
    }();
    return *store;
}

void BM_NearestCached(benchmark::State& state) {
    tarvello::SemanticStore& store = filledStore();
    std::mt19937 random(2);
    store.nearest(randomVector(random), 20, 0); // loads the matrix
    for (auto _ : state)
        benchmark::DoNotOptimize(store.nearest(randomVector(random), 20, 0));
}
BENCHMARK(BM_NearestCached)->Unit(benchmark::kMillisecond);

void BM_NearestAfterAChange(benchmark::State& state) {
    tarvello::SemanticStore& store = filledStore();
    std::mt19937 random(3);
    for (auto _ : state) {
        state.PauseTiming();
        store.upsert("/home/user/Documents/file-0.txt", randomVector(random));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.nearest(randomVector(random), 20, 0));
    }
}
BENCHMARK(BM_NearestAfterAChange)->Unit(benchmark::kMillisecond);

} // namespace
