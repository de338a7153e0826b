// Passage vectors: taking the snapshot of 300,000 vectors of dimension 384 (5,000
// documents of 60 passages) with its time and memory, the nearest-passage search alone,
// the whole hybrid search of a question (p50 and p95 over many questions, the
// question's own embedding left out) and where its time goes, and the embedding pass
// with the default-size encoder on random weights (passages per second on all cores).
//
// Run on two cores as the goal states: taskset -c 0,1 build/bench/bench/bench_passage_vectors
#include "Meaning/Embedder.h"
#include "Model/ModernBertEmbedder.h"
#include "Passages/PassageEmbedPass.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"

#include "DefaultEncoder.h"
#include "SyntheticProse.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace tarvello;

constexpr std::int64_t kDocuments = 5000, kPassages = 60, kDimension = 384;
const std::string kModel = ModernBertEmbedder::modelIdentifier;

std::vector<float> randomUnitVector(std::mt19937& random) {
    std::normal_distribution<float> normal(0, 1);
    std::vector<float> v(kDimension);
    float sum = 0;
    for (float& x : v) {
        x = normal(random);
        sum += x * x;
    }
    for (float& x : v)
        x /= std::sqrt(sum);
    return v;
}

double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024.0;
    return 0;
}

// 5,000 documents of 60 passages of 200 words, each passage with a random unit vector.
class VectorStore {
  public:
    VectorStore() : folder_(bench::temporaryFolder("tarvello-bench-vectors")) {
        path_ = folder_ + "/passages.db";
        PassageStore writer(path_);
        std::mt19937 random(3);
        std::vector<PassageStore::ChunkVector> vectors;
        for (std::int64_t d = 0; d < kDocuments; ++d) {
            syntheticprose::Writer prose(static_cast<std::size_t>(d));
            std::vector<PassageChunk> chunks;
            for (std::int64_t s = 0; s < kPassages; ++s) {
                PassageChunk chunk;
                chunk.seq = s;
                chunk.text = prose.text(200);
                chunk.end = static_cast<std::int64_t>(chunk.text.size());
                chunk.snippet = chunk.text.substr(0, 240);
                chunks.push_back(std::move(chunk));
            }
            writer.upsert("/docs/d" + std::to_string(d) + ".txt", Date(1), 1, chunks, false);
        }
        std::int64_t id = 0;
        const std::int64_t total = writer.count();
        while (id < total) {
            vectors.clear();
            for (int i = 0; i < 1000 && id < total; ++i)
                vectors.push_back({++id, randomUnitVector(random)});
            writer.storeVectors(kModel, vectors);
        }
        reader_ = std::make_unique<PassageStore>(path_);
    }
    ~VectorStore() {
        reader_.reset();
        std::filesystem::remove_all(folder_);
    }
    const std::string& path() const { return path_; }
    PassageStore& reader() { return *reader_; }

  private:
    std::string folder_, path_;
    std::unique_ptr<PassageStore> reader_;
};

VectorStore& vectorStore() {
    static VectorStore store;
    // A search runs while the model is loaded, which keeps the matrix library on one thread.
    openblas_set_num_threads(1);
    return store;
}

// Gives each question a vector made in advance, so the timings leave the model out.
class PreparedEmbedder final : public Embedder {
  public:
    std::string identifier() const override { return kModel; }
    std::int64_t dimension() const override { return kDimension; }
    std::optional<std::vector<float>> embed(std::string_view) override { return next; }
    std::vector<float> next;
};

// Each iteration opens a new reading store, so the snapshot is taken from the file.
void BM_DenseSnapshotBuild(benchmark::State& state) {
    VectorStore& big = vectorStore();
    std::int64_t bytes = 0, rows = 0;
    double rssMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = std::make_unique<PassageStore>(big.path());
        const double before = residentMB();
        state.ResumeTiming();
        auto index = reader->denseSnapshot(kModel);
        state.PauseTiming();
        rssMB = residentMB() - before;
        bytes = index ? index->memoryBytes() : 0;
        rows = index ? index->count() : 0;
        index.reset();
        reader.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["snapshot_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["rss_growth_MB"] = rssMB;
}
BENCHMARK(BM_DenseSnapshotBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DenseNearest(benchmark::State& state) {
    const auto index = vectorStore().reader().denseSnapshot(kModel);
    std::mt19937 random(9);
    const auto query = randomUnitVector(random);
    for (auto _ : state)
        benchmark::DoNotOptimize(index->nearest(query, PassageSearch::denseNeighbours));
    state.counters["rows"] = static_cast<double>(index->count());
}
BENCHMARK(BM_DenseNearest)->Unit(benchmark::kMillisecond);

// The questions both hybrid benchmarks ask, in the same order: three words of the prose
// in a sentence, each with a vector of its own for the prepared embedder.
class Questions {
  public:
    std::string next(PreparedEmbedder& embedder) {
        std::string question = "what did I write about " + words_[pick_(random_)] + " and " +
                               words_[pick_(random_)] + " " + words_[pick_(random_)];
        embedder.next = randomUnitVector(random_);
        return question;
    }

  private:
    const std::vector<std::string>& words_ = syntheticprose::contentWords();
    std::mt19937 random_{21};
    std::uniform_int_distribution<std::size_t> pick_{0, 5000};
};

// The `q` quantile of the times, in ms.
double quantile(std::vector<double> millis, double q) {
    std::sort(millis.begin(), millis.end());
    return millis[static_cast<std::size_t>(q * static_cast<double>(millis.size() - 1))];
}

// Whole hybrid searches of varied questions on the warm snapshot; each iteration is one
// question, and the per-question times give p50 and p95. Argument 1 runs the lexical
// search of the same questions instead, to show what the dense side adds.
void BM_HybridSearch(benchmark::State& state) {
    const bool lexicalOnly = state.range(0) == 1;
    PassageStore& store = vectorStore().reader();
    Questions questions;
    PreparedEmbedder embedder;
    const NoWordNeighbours noModel;
    (void)store.denseSnapshot(kModel);
    std::vector<double> millis;
    std::size_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string question = questions.next(embedder);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto result = lexicalOnly
                                ? PassageSearch::search(store, question, 4, false, noModel)
                                : PassageSearch::searchHybrid(store, question, embedder, 4, false,
                                                              PassageSearch::denseWeakCosine,
                                                              PassageSearch::denseSureCosine, noModel);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        hits += result.hits.size();
    }
    state.counters["p50_ms"] = quantile(millis, 0.50);
    state.counters["p95_ms"] = quantile(millis, 0.95);
    state.counters["hits_per_question"] = static_cast<double>(hits) / static_cast<double>(millis.size());
}
BENCHMARK(BM_HybridSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

// Where a hybrid question's time goes, step by step, for the questions of
// BM_HybridSearch: the nearest passages by vector, the full-text lists, reading the
// passages back, and the whole search (whose remainder is fusion, the coverage test and
// the excerpts; it runs after the steps, so it finds their pages in memory: the whole
// figure to quote is BM_HybridSearch's). Each counter is the 95th percentile over the
// questions, in ms.
void BM_HybridSteps(benchmark::State& state) {
    PassageStore& store = vectorStore().reader();
    Questions questions;
    PreparedEmbedder embedder;
    const NoWordNeighbours noModel;
    const auto snapshot = store.denseSnapshot(kModel);
    std::vector<double> dense, lexical, passages, whole;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const std::string question = questions.next(embedder);
        auto start = std::chrono::steady_clock::now();
        const auto nearest = snapshot->nearest(embedder.next, PassageSearch::denseNeighbours);
        dense.push_back(since(start));
        start = std::chrono::steady_clock::now();
        const auto lists =
            PassageSearch::lexicalLists(store, QuestionDetector::contentWords(question), false, noModel);
        lexical.push_back(since(start));
        std::vector<std::int64_t> ids;
        for (const auto& neighbour : nearest)
            ids.push_back(neighbour.chunkID);
        ids.insert(ids.end(), lists.primary.begin(), lists.primary.end());
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store.chunks(ids));
        passages.push_back(since(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PassageSearch::searchHybrid(store, question, embedder, 4, false,
                                                             PassageSearch::denseWeakCosine,
                                                             PassageSearch::denseSureCosine, noModel));
        whole.push_back(since(start));
    }
    state.counters["dense_p95_ms"] = quantile(dense, 0.95);
    state.counters["lexical_p95_ms"] = quantile(lexical, 0.95);
    state.counters["chunks_p95_ms"] = quantile(passages, 0.95);
    state.counters["whole_p95_ms"] = quantile(whole, 0.95);
}
BENCHMARK(BM_HybridSteps)->Unit(benchmark::kMillisecond)->Iterations(200);

// The embedding pass over 256 passages of 200 words with the default-size encoder, the
// way the engine runs it (batches of 32, maxTokens 256), on all cores.
void BM_EmbedPass(benchmark::State& state) {
    const std::string modelFolder = bench::writeDefaultEncoder("tarvello-bench-vectors-model");
    const std::string folder = bench::temporaryFolder("tarvello-bench-vectors-pass");
    {
        ModernBertEmbedder encoder(modelFolder, 256);
        PassageStore store(folder + "/passages.db");
        for (int d = 0; d < 4; ++d) {
            syntheticprose::Writer prose(static_cast<std::size_t>(d) + 100);
            std::vector<PassageChunk> chunks;
            for (std::int64_t s = 0; s < 64; ++s) {
                PassageChunk chunk;
                chunk.seq = s;
                chunk.text = prose.text(200);
                chunk.snippet = chunk.text.substr(0, 240);
                chunks.push_back(std::move(chunk));
            }
            store.upsert("/docs/p" + std::to_string(d) + ".txt", Date(1), 1, chunks, false);
        }
        std::int64_t embedded = 0;
        for (auto _ : state) {
            state.PauseTiming();
            store.clearVectors();
            state.ResumeTiming();
            const auto result = PassageEmbedPass::run(
                store, encoder, PassageEmbedPass::defaultBatchSize, [] { return false; },
                [] { return EnergyPolicy::Verdict(EnergyPolicy::Run{}); }, {});
            embedded += result.embedded;
        }
        state.counters["passages_per_s"] =
            benchmark::Counter(static_cast<double>(embedded), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(modelFolder);
}
BENCHMARK(BM_EmbedPass)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
