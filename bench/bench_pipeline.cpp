// The whole per-query pipeline for each keystroke: preparation on the calling thread,
// then the search job (file search under the reader lock, every other row source, row
// assembly) over an engine whose index holds 1,000,000 files, of which 100,000 have
// document text whose words follow a natural (Zipf) frequency curve.
// Goal: p95 under 50 ms on 2 cores, for names and for words of the text, common and
// rare, and also after the engine's start removed every row (a start with a fresh
// configuration, run last because it empties the index).
//
// The program runs in a temporary home of its own (HOME and the XDG folders), so the
// real user's defaults are never read or written. The index is built once per run in
// a temporary data folder. `--files=N` chooses a smaller index for quick runs (for
// example --files=100000); a tenth of the files have text.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Platform/AppDisplayNames.h"
#include "Support/DefaultsStore.h"

#include "SyntheticNames.h"
#include "EngineStubs.h"
#include "TemporaryFolder.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace tarvello;

std::int64_t gFiles = 1'000'000;
const Date kNow(1'750'000'000);

using bench::NoNames;
using bench::QueuedExecutor;

const char* const kWords[] = {"Quarterly", "Report", "meeting", "notes",   "Invoice", "budget",     "Holiday",
                              "draft",     "final",  "Project", "summary", "scan",    "Screenshot", "photo"};
const char* const kExtensions[] = {".pdf", ".docx", ".txt", ".jpg", ".png", ".xlsx", ".md", ".swift"};

// The folder of the index's files.
constexpr const char* kFilesFolder = "/home/user";

FileRecord recordFor(std::int64_t n) {
    std::string path = std::string(kFilesFolder) + "/";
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

// The words of the documents: common English words first, then made-up words, the
// word of rank r drawn with a weight of 1 / (r + 1), as in natural text.
class ZipfText {
  public:
    ZipfText() {
        for (const char* word :
             {"the",      "of",      "and",      "to",       "in",       "is",       "that",     "for",
              "it",       "as",      "was",      "with",     "be",       "by",       "on",       "not",
              "this",     "are",     "from",     "at",       "which",    "but",      "have",     "they",
              "you",      "were",    "their",    "has",      "would",    "when",     "there",    "what",
              "about",    "some",    "time",     "other",    "could",    "only",     "then",     "years",
              "people",   "because", "through",  "between",  "meeting",  "minutes",  "agenda",   "review",
              "plan",     "team",    "client",   "design",   "market",   "sales",    "office",   "contract",
              "policy",   "figures", "forecast", "supplier", "deadline", "proposal", "schedule", "revenue",
              "customer", "quality", "training", "approval", "delivery", "research"})
            words_.emplace_back(word);
        const char* syllables[] = {"ka", "lo",  "mi",  "ne",  "ru",  "ta",  "ve",  "zo",  "pa", "si",
                                   "qu", "dre", "bon", "lin", "mar", "tes", "fer", "gal", "hu", "jin"};
        syntheticnames::Generator generator;
        std::unordered_set<std::string> seen(words_.begin(), words_.end());
        while (words_.size() < kVocabulary) {
            std::string word;
            for (std::size_t n = 2 + generator.next(3); n > 0; --n)
                word += syllables[generator.next(20)];
            if (seen.insert(word).second) words_.push_back(std::move(word));
        }
        double total = 0;
        for (std::size_t r = 0; r < words_.size(); ++r) {
            total += 1.0 / static_cast<double>(r + 1);
            cumulative_.push_back(total);
        }
    }

    // A document of 30 to 900 words.
    std::string document(syntheticnames::Generator& generator) const {
        std::string text;
        for (std::size_t n = 30 + generator.next(871); n > 0; --n) {
            const double at = cumulative_.back() * static_cast<double>(generator.next(1u << 30)) / (1u << 30);
            const auto rank = static_cast<std::size_t>(
                std::lower_bound(cumulative_.begin(), cumulative_.end(), at) - cumulative_.begin());
            if (!text.empty()) text += ' ';
            text += words_[std::min(rank, words_.size() - 1)];
        }
        return text;
    }

    const std::string& word(std::size_t rank) const { return words_[rank]; }

  private:
    static constexpr std::size_t kVocabulary = 50'000;
    std::vector<std::string> words_;
    std::vector<double> cumulative_;
};

const ZipfText& zipfText() {
    static const ZipfText text;
    return text;
}

// The data folder with the index, built once, and an engine started on it whose
// start removes nothing (the stored content version is the current one).
class Fixture {
  public:
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }

    std::shared_ptr<SearchEngine> engine;
    TarvelloSettings settings;

    // Restarts the engine as a fresh configuration does: with no content version
    // stored, the start removes every row before it walks the (empty) home.
    void restartRemovingEverything() {
        engine.reset();
        defaults_->remove(SearchEngine::contentVersionKey);
        const auto start = std::chrono::steady_clock::now();
        startEngine();
        std::fprintf(stderr, "restart removing every row: %.1f s on the index queue\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

  private:
    Fixture() : folder_(bench::temporaryFolder("tarvello-bench")) {
        {
            FileIndex writer(folder_ + "/index.db");
            syntheticnames::Generator generator;
            constexpr std::int64_t batch = 5000;
            for (std::int64_t first = 0; first < gFiles; first += batch) {
                writer.beginBatch();
                for (std::int64_t n = first; n < std::min(gFiles, first + batch); ++n) {
                    std::optional<std::string> text;
                    if (n % 10 == 3) text = zipfText().document(generator);
                    writer.upsert(recordFor(n), text);
                }
                writer.commitBatch();
            }
        }
        defaults_ = std::make_shared<DefaultsStore>(DefaultsStore::defaultPath());
        defaults_->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        // The files' folder is a folder to search, as on the user's machine: a start keeps only
        // the rows under the folders the settings name. It is not on this disk, so its walk
        // removes nothing.
        if (std::filesystem::exists(kFilesFolder)) {
            std::fprintf(stderr, "%s exists on this machine: a walk of it would empty the index\n",
                         kFilesFolder);
            std::exit(1);
        }
        settings.roots = {kFilesFolder};
        auto start = std::chrono::steady_clock::now();
        startEngine();
        std::fprintf(stderr, "first start: %.1f s on the index queue\n", secondsSince(start));
        // Indexing started again with the index loaded, as a mount change does: what a start
        // adds to the loading of the names, holding the index to the settings first of all.
        start = std::chrono::steady_clock::now();
        engine->start(settings);
        engine->indexQueue().drain();
        std::fprintf(stderr, "indexing started again: %.1f ms on the index queue\n",
                     1000 * secondsSince(start));
    }

    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ~Fixture() {
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void startEngine() {
        EngineServices services;
        services.dataFolder = folder_;
        services.main = std::make_shared<QueuedExecutor>();
        services.appNames = std::make_shared<NoNames>();
        services.desktop = Desktop::other;
        services.defaults = defaults_;
        // The files are not on this disk: count them all as present, as on the user's disk.
        services.fileExists = [](const std::string&) { return true; };
        engine = SearchEngine::create(ClipPolicy(), std::move(services));
        engine->start(settings);
        engine->indexQueue().drain();
    }

    std::string folder_;
    std::shared_ptr<DefaultsStore> defaults_;
};

// Each text typed keystroke by keystroke.
std::vector<std::string> typed(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        for (std::size_t n = 1; n <= text.size(); ++n)
            out.push_back(text.substr(0, n));
    }
    return out;
}

// What a user types looking for names.
const std::vector<std::string>& nameKeystrokes() {
    static const std::vector<std::string> texts =
        typed({"quarterly report", "meeting notes 12", "inv", "holiday photo", "kind:pdf budget",
               "summary -draft", "2+3*4", "screenshot 2024"});
    return texts;
}

// One to three words of the documents' text: common ones, rare ones and mixes, some
// beside a word of the names.
const std::vector<std::string>& textKeystrokes() {
    static const std::vector<std::string> texts = [] {
        const ZipfText& words = zipfText();
        const std::string rare = words.word(20'000);
        const std::string rarer = words.word(45'000);
        return typed({"people", "revenue forecast", words.word(5'000), rare, "meeting " + rare,
                      "the deadline", "budget minutes", "customer quality training", rarer + " schedule",
                      "supplier " + words.word(12'000) + " delivery"});
    }();
    return texts;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

void perKeystroke(benchmark::State& state, const std::vector<std::string>& texts) {
    Fixture& fixture = Fixture::shared();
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

void pipelinePerKeystroke(benchmark::State& state) {
    perKeystroke(state, nameKeystrokes());
}
BENCHMARK(pipelinePerKeystroke)->Iterations(400)->Unit(benchmark::kMillisecond);

void pipelineTextWords(benchmark::State& state) {
    perKeystroke(state, textKeystrokes());
}
BENCHMARK(pipelineTextWords)->Iterations(400)->Unit(benchmark::kMillisecond);

// Last: it empties the index.
void pipelineAfterRemovingEverything(benchmark::State& state) {
    static const bool restarted = [] {
        Fixture::shared().restartRemovingEverything();
        return true;
    }();
    (void)restarted;
    std::vector<std::string> texts = nameKeystrokes();
    const std::vector<std::string>& more = textKeystrokes();
    texts.insert(texts.end(), more.begin(), more.end());
    perKeystroke(state, texts);
}
BENCHMARK(pipelineAfterRemovingEverything)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const tarvello::bench::TemporaryHome home;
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
