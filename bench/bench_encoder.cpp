// The local encoder at its default size (12 layers, hidden 384, intermediate 1536,
// 50,368 tokens) on random weights: one 256-token sequence on one core and batch
// throughput on all cores, each beside the raw sgemm floor for the same products,
// and the memory a loaded model holds.
#include "DefaultEncoder.h"
#include "Model/ModernBertEmbedder.h"
#include "Support/Concurrency.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t layers = 12, hidden = 384, heads = 12, intermediate = 1536, vocab = 50368;
constexpr std::int64_t sequence = 256;

// Products of one forward pass over n tokens, in FLOPs (multiply and add counted apart).
double forwardFlops(std::int64_t n) {
    const double H = hidden, I = intermediate, N = static_cast<double>(n);
    const double perLayer =
        2 * N * H * 3 * H + 2 * 2 * N * N * H + 2 * N * H * H + 2 * N * H * 2 * I + 2 * N * I * H;
    return perLayer * layers;
}

// The resident set of the process by kind, in MB, from /proc/self/status.
double residentMB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

struct Fixture {
    std::string folder;
    std::unique_ptr<tarvello::ModernBertEmbedder> embedder;
    double anonMB = 0, fileMB = 0;

    Fixture() : folder(tarvello::bench::writeDefaultEncoder("tarvello-bench-encoder")) {
        const double anonBefore = residentMB("RssAnon"), fileBefore = residentMB("RssFile");
        embedder = std::make_unique<tarvello::ModernBertEmbedder>(folder, sequence);
        (void)embedder->forward(ids(0));
        anonMB = residentMB("RssAnon") - anonBefore;
        fileMB = residentMB("RssFile") - fileBefore;
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    static std::vector<std::int32_t> ids(std::uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::int32_t> token(0, static_cast<std::int32_t>(vocab - 1));
        std::vector<std::int32_t> out{50281};
        while (static_cast<std::int64_t>(out.size()) < sequence - 1)
            out.push_back(token(random));
        out.push_back(50282);
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void sgemmNT(const float* a, const float* b, float* c, std::int64_t m, std::int64_t n, std::int64_t k,
             int lda, int ldb, int ldc) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(m), static_cast<int>(n),
                static_cast<int>(k), 1.0f, a, lda, b, ldb, 0.0f, c, ldc);
}

// Weights of the size of the model's layers, a separate set per layer as in the
// model, shared by every floor run (the model's weights do not fit in the caches
// either, so a floor that reused one layer's would be unfairly fast).
struct FloorWeights {
    struct Layer {
        std::vector<float> wqkv, wo, wi, wo2;
    };
    std::vector<Layer> layers;
    FloorWeights() {
        for (std::int64_t i = 0; i < ::layers; ++i)
            layers.push_back({std::vector<float>(3 * hidden * hidden, 0.01f),
                              std::vector<float>(hidden * hidden, 0.01f),
                              std::vector<float>(2 * intermediate * hidden, 0.01f),
                              std::vector<float>(hidden * intermediate, 0.01f)});
    }
};

FloorWeights& floorWeights() {
    static FloorWeights weights;
    return weights;
}

// The same matrix products as one forward pass over `n` tokens, and nothing else.
struct SgemmFloor {
    std::int64_t n;
    const FloorWeights& weights;
    std::vector<float> x, qkv, scores, context, up, out;
    explicit SgemmFloor(std::int64_t tokens)
        : n(tokens), weights(floorWeights()), x(n * intermediate, 0.01f), qkv(n * 3 * hidden), scores(n * n),
          context(n * hidden), up(n * 2 * intermediate), out(n * hidden) {}
    void run() {
        const std::int64_t d = hidden / heads;
        for (const FloorWeights::Layer& w : weights.layers) {
            sgemmNT(x.data(), w.wqkv.data(), qkv.data(), n, 3 * hidden, hidden, hidden, hidden, 3 * hidden);
            for (std::int64_t h = 0; h < heads; ++h) {
                sgemmNT(qkv.data() + h * d, qkv.data() + hidden + h * d, scores.data(), n, n, d, 3 * hidden,
                        3 * hidden, n);
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, d, n, 1.0f, scores.data(), n,
                            qkv.data() + 2 * hidden + h * d, 3 * hidden, 0.0f, context.data() + h * d,
                            hidden);
            }
            sgemmNT(context.data(), w.wo.data(), out.data(), n, hidden, hidden, hidden, hidden, hidden);
            sgemmNT(x.data(), w.wi.data(), up.data(), n, 2 * intermediate, hidden, hidden, hidden,
                    2 * intermediate);
            sgemmNT(x.data(), w.wo2.data(), out.data(), n, hidden, intermediate, intermediate, intermediate,
                    hidden);
        }
        benchmark::DoNotOptimize(out.data());
    }
};

void reportFlops(benchmark::State& state, double sequences) {
    state.counters["GFLOP/s"] =
        benchmark::Counter(forwardFlops(sequence) * sequences / 1e9, benchmark::Counter::kIsRate);
    state.counters["seq/s"] = benchmark::Counter(sequences, benchmark::Counter::kIsRate);
}

void encoderForward256OneCore(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<std::int32_t> ids = Fixture::ids(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.embedder->forward(ids));
    reportFlops(state, static_cast<double>(state.iterations()));
}
BENCHMARK(encoderForward256OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void sgemmFloor256OneCore(benchmark::State& state) {
    openblas_set_num_threads(1);
    SgemmFloor floor(sequence);
    for (auto _ : state)
        floor.run();
    reportFlops(state, static_cast<double>(state.iterations()));
}
BENCHMARK(sgemmFloor256OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// A batch of two 256-token texts per processor through embedBatch.
void encoderBatchAllCores(benchmark::State& state) {
    Fixture& f = fixture();
    const std::size_t count = 2 * tarvello::activeProcessorCount();
    std::vector<std::string> texts;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> letter('a', 'z');
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (std::int64_t k = 0; k < sequence - 2; ++k)
            text.push_back(static_cast<char>(letter(random)));
        texts.push_back(text);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(f.embedder->embedBatch(texts));
    reportFlops(state, static_cast<double>(state.iterations() * count));
    state.counters["threads"] = static_cast<double>(tarvello::ThreadPool::shared().size() + 1);
}
BENCHMARK(encoderBatchAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void sgemmFloorBatchAllCores(benchmark::State& state) {
    openblas_set_num_threads(1);
    const std::size_t count = 2 * tarvello::activeProcessorCount();
    std::vector<SgemmFloor> floors;
    for (std::size_t i = 0; i < count; ++i)
        floors.emplace_back(sequence);
    for (auto _ : state)
        tarvello::ThreadPool::shared().parallelFor(count, [&](std::size_t i) { floors[i].run(); });
    reportFlops(state, static_cast<double>(state.iterations() * count));
}
BENCHMARK(sgemmFloorBatchAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory of the loaded default-size model after one pass (anonymous memory is the
// converted weights and the tokenizer; file memory the mapped pages still resident).
void loadedModelMemory(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.embedder.get());
    state.counters["anon_MB"] = f.anonMB;
    state.counters["file_MB"] = f.fileMB;
    state.counters["total_MB"] = f.anonMB + f.fileMB;
}
BENCHMARK(loadedModelMemory)->Iterations(1);

} // namespace
