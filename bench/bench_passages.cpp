// Passage work: chunking throughput (bytes of text per second), the time and heap of
// chunking a note with one heading line of thousands of words and a paragraph of
// thousands of characters without spaces, storing documents
// (documents per second) and full-text matching on a store of 5,000 documents of 60
// passages each, as question search runs it; and the questions of a folder of everyday
// documents among technical ones, with the rank of the file that answers each.
#include "Passages/PassageChunker.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"

#include "../tests/TarvelloCore/Passages/UnspacedParagraphs.h"
#include "MixedFolder.h"
#include "SyntheticProse.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>

// Heap bytes in use and their peak, kept by the allocation functions below so that a
// benchmark can tell the most memory one call held.
namespace heap {
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
} // namespace heap

void* operator new(std::size_t size) {
    return heap::allocate(size);
}
void* operator new[](std::size_t size) {
    return heap::allocate(size);
}
void operator delete(void* p) noexcept {
    heap::release(p);
}
void operator delete[](void* p) noexcept {
    heap::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    heap::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    heap::release(p);
}

namespace {

using namespace tarvello;

constexpr std::size_t kWordsPerPage = 450;

std::string document(std::size_t pages, std::size_t seed) {
    return syntheticprose::Writer(seed).text(pages * kWordsPerPage);
}

PassageChunker::Pages pdfPages(std::size_t pages, std::size_t seed) {
    syntheticprose::Writer writer(seed);
    PassageChunker::Pages out;
    for (std::size_t i = 1; i <= pages; ++i)
        out.emplace_back(static_cast<std::int64_t>(i), writer.text(kWordsPerPage));
    return out;
}

void BM_ChunkText(benchmark::State& state) {
    const std::string text = document(static_cast<std::size_t>(state.range(0)), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(PassageChunker::chunk(text, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ChunkText)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ChunkPdfPages(benchmark::State& state) {
    const auto pages = pdfPages(static_cast<std::size_t>(state.range(0)), 2);
    std::size_t bytes = 0;
    for (const auto& page : pages)
        bytes += page.second.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(PassageChunker::chunk(pages));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ChunkPdfPages)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// A note with one heading line of `words` words ("# a a a …"), at its start or after an
// introduction of 100 words, and a paragraph under it. The time per heading word
// (items_per_second) stays the same from 2,500 to 199,000 words: chunking grows linearly
// with the heading. peak_mb is the most heap the chunking held beyond its input. At
// 199,000 words its 18 MB of word records are mapped afresh by the allocator in every
// iteration, and on a virtual machine their page faults can outweigh the chunking
// (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824 keeps the memory and shows the
// chunking alone).
void BM_ChunkLongHeading(benchmark::State& state) {
    const auto words = static_cast<std::size_t>(state.range(0));
    const bool first = state.range(1) != 0;
    std::string text;
    if (!first) {
        for (int i = 0; i < 100; ++i)
            text += "intro ";
        text += "\n\n";
    }
    text += "#";
    text.reserve(text.size() + 2 * words + 200);
    for (std::size_t i = 0; i < words; ++i)
        text += " a";
    text += "\n\nThe lighthouse keeper logged nine storms in March.";
    std::size_t peak = 0, passages = 0;
    for (auto _ : state) {
        const std::size_t before = heap::inUse.load();
        heap::peak.store(before);
        const ChunkedText chunks = PassageChunker::chunk(text, true);
        peak = std::max(peak, heap::peak.load() - before);
        passages = chunks.chunks.size();
        benchmark::DoNotOptimize(chunks);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words));
    state.counters["peak_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["passages"] = static_cast<double>(passages);
}
BENCHMARK(BM_ChunkLongHeading)
    ->ArgsProduct({{2'500, 5'000, 10'000, 20'000, 199'000}, {1, 0}})
    ->ArgNames({"heading_words", "first"})
    ->Unit(benchmark::kMillisecond);

// A paragraph of `characters` characters without spaces or line breaks: Chinese with its
// sentences ended by "。" (second argument 1), or Japanese without punctuation (0). The
// time per character (items_per_second) stays the same from 20,000 to 400,000 characters
// (the most a document gives): the run is cut into pieces in one pass.
void BM_ChunkParagraphWithoutSpaces(benchmark::State& state) {
    const auto characters = static_cast<std::size_t>(state.range(0));
    const std::string text = state.range(1) != 0 ? tarvello::testing::chineseParagraph(characters)
                                                 : tarvello::testing::japaneseParagraph(characters);
    std::size_t passages = 0;
    for (auto _ : state) {
        const ChunkedText chunks = PassageChunker::chunk(text, true);
        passages = chunks.chunks.size();
        benchmark::DoNotOptimize(chunks);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * characters));
    state.counters["passages"] = static_cast<double>(passages);
}
BENCHMARK(BM_ChunkParagraphWithoutSpaces)
    ->ArgsProduct({{20'000, 100'000, 400'000}, {1, 0}})
    ->ArgNames({"characters", "sentences"})
    ->Unit(benchmark::kMillisecond);

// Each iteration stores one more document (a new path) in one transaction.
void BM_Upsert(benchmark::State& state) {
    const std::string folder = bench::temporaryFolder("tarvello-bench-passages");
    {
        PassageStore store(folder + "/passages.db");
        const ChunkedText chunks =
            PassageChunker::chunk(document(static_cast<std::size_t>(state.range(0)), 3), true);
        std::int64_t n = 0;
        for (auto _ : state) {
            store.upsert("/docs/file" + std::to_string(n++) + ".txt", Date(1), 1, chunks.chunks,
                         chunks.truncated);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["passages"] = static_cast<double>(chunks.chunks.size());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Upsert)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// A passage store in a temporary folder of its own, filled once by `fill` and removed
// with its folder at the end of the program.
class StoreFilledOnce {
  public:
    StoreFilledOnce(const std::string& prefix, const std::function<void(PassageStore&)>& fill)
        : folder_(bench::temporaryFolder(prefix)),
          store_(std::make_unique<PassageStore>(folder_ + "/passages.db")) {
        fill(*store_);
    }
    ~StoreFilledOnce() {
        store_.reset();
        std::filesystem::remove_all(folder_);
    }
    PassageStore& store() { return *store_; }

  private:
    std::string folder_;
    std::unique_ptr<PassageStore> store_;
};

// 5,000 documents of 60 passages of 200 words, built once for the matching runs.
StoreFilledOnce& bigStore() {
    static StoreFilledOnce store("tarvello-bench-passages-big", [](PassageStore& big) {
        for (std::size_t d = 0; d < 5000; ++d) {
            syntheticprose::Writer writer(d);
            std::vector<PassageChunk> chunks;
            for (std::int64_t s = 0; s < 60; ++s) {
                PassageChunk chunk;
                chunk.seq = s;
                chunk.text = writer.text(200);
                chunk.end = static_cast<std::int64_t>(chunk.text.size());
                chunk.snippet = chunk.text.substr(0, 240);
                chunks.push_back(std::move(chunk));
            }
            big.upsert("/docs/d" + std::to_string(d) + ".txt", Date(1), 1, chunks, false);
        }
    });
    return store;
}

void BM_MatchChunkIDs(benchmark::State& state) {
    PassageStore& store = bigStore().store();
    const auto& words = syntheticprose::contentWords();
    // Expressions as lexical search builds them, from a word most passages hold down to
    // rare ones, a question of four words of mixed frequency, and a phrase with a word.
    const std::vector<std::vector<std::string>> wordLists = {
        {words[0]},
        {words[30]},
        {words[300]},
        {words[5000]},
        {words[40], words[400], words[4000], words[9000]},
        {words[700]}};
    const auto index = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> phrases =
        index == 5 ? std::vector<std::string>{words[3] + " " + words[12]} : std::vector<std::string>{};
    const std::string expression = PassageSearch::matchExpression(wordLists[index], phrases).value();
    std::size_t found = 0;
    for (auto _ : state)
        found = store.matchChunkIDs(expression, 100).size();
    state.counters["matching"] = static_cast<double>(
        store.scalarInt("SELECT COUNT(*) FROM chunk_fts WHERE chunk_fts MATCH ?", {expression}).value_or(0));
    state.counters["passages"] = static_cast<double>(store.count());
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_MatchChunkIDs)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The whole lexical search of a question on the same store: terms, both lists,
// fusion, reading the passages, the confidence test, grouping and excerpts.
void BM_LexicalSearch(benchmark::State& state) {
    PassageStore& store = bigStore().store();
    const auto& words = syntheticprose::contentWords();
    const std::vector<std::string> questions = {
        "where did I write about " + words[40] + " and " + words[400],
        "what is the " + words[300] + " " + words[3000] + " " + words[9000] + " for " + words[12],
        "? \"" + words[3] + " " + words[12] + "\" " + words[700],
    };
    const std::string& question = questions[static_cast<std::size_t>(state.range(0))];
    const NoWordNeighbours noModel;
    std::size_t hits = 0;
    for (auto _ : state)
        hits = PassageSearch::search(store, question, 4, false, noModel).hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_LexicalSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The mixed folder's documents, stored once through the chunker as the catch-up would.
StoreFilledOnce& mixedStore() {
    static StoreFilledOnce store("tarvello-bench-passages-mixed", [](PassageStore& mixed) {
        for (const auto& document : mixedfolder::documents()) {
            const ChunkedText chunks = PassageChunker::chunk(document.text, true);
            mixed.upsert("/mixed/" + document.name, Date(1), 1, chunks.chunks, chunks.truncated);
        }
    });
    return store;
}

// One question of the mixed folder as the panel asks it (four files). "rank" is the
// 1-based place of the file that answers it among all the files found (0: not found).
void BM_MixedFolderQuestion(benchmark::State& state) {
    PassageStore& store = mixedStore().store();
    const auto& question = mixedfolder::questions()[static_cast<std::size_t>(state.range(0))];
    const NoWordNeighbours noModel;
    for (auto _ : state)
        benchmark::DoNotOptimize(PassageSearch::search(store, question.text, 4, false, noModel));
    const auto all = PassageSearch::search(store, question.text, 1000, false, noModel);
    double rank = 0;
    for (std::size_t i = 0; i < all.hits.size() && rank == 0; ++i)
        if (all.hits[i].path == "/mixed/" + question.expected) rank = static_cast<double>(i + 1);
    state.SetLabel(question.text);
    state.counters["rank"] = rank;
    state.counters["files"] = static_cast<double>(all.hits.size());
}
BENCHMARK(BM_MixedFolderQuestion)
    ->DenseRange(0, static_cast<int>(mixedfolder::questions().size()) - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace
