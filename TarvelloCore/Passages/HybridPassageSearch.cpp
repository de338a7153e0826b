// Hybrid passage search: the question's nearest passages by vector fused with the
// lexical lists, each file's best passage, and a confidence test that also asks for a
// close vector.
#include "Meaning/Embedder.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"
#include "Support/Text.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::PassageSearch {
namespace {

// Highest fused score first; equal scores by smaller identifier.
struct ByFusedScore {
    const std::unordered_map<std::int64_t, double>& scores;
    bool operator()(std::int64_t a, std::int64_t b) const {
        const double sa = scores.at(a), sb = scores.at(b);
        return sa != sb ? sa > sb : a < b;
    }
};

// The text the model embeds: trimmed, without leading question marks (which say only
// that this is a question), and not trimmed again.
std::string denseQuestion(std::string_view text) {
    std::string question = text::trimWhitespaceAndNewlines(text);
    const auto marks = question.find_first_not_of('?');
    question.erase(0, marks == std::string::npos ? question.size() : marks);
    return question;
}

} // namespace

Result searchHybrid(PassageStore& store, std::string_view text, Embedder& embedder, int limit, bool expand,
                    float weakCosine, float sureCosine, const WordNeighbours& neighbours) {
    Result result;
    result.weak = true;
    if (limit < 1) return result;

    const auto snapshot = store.denseSnapshot(embedder.identifier());
    if (!snapshot) return search(store, text, limit, expand, neighbours);
    const auto query = embedder.embed(denseQuestion(text));
    if (!query || static_cast<std::int64_t>(query->size()) != snapshot->dimension())
        return search(store, text, limit, expand, neighbours);

    const auto dense = snapshot->nearest(*query, denseNeighbours);
    const float best = dense.empty() ? 0.0f : dense.front().score;

    const QuestionTerms terms = QuestionDetector::contentWords(text);
    LexicalLists lists;
    if (terms.isEmpty())
        lists.phrasesDropped = true;
    else
        lists = lexicalLists(store, terms, expand, neighbours);
    result.expansionWords = lists.expansionWords;

    std::unordered_map<std::int64_t, double> scores;
    std::vector<std::int64_t> order; // identifiers in the order first scored
    const auto gain = [&](std::int64_t id, std::size_t rank) {
        auto [it, added] = scores.try_emplace(id, 0.0);
        it->second += 1.0 / (static_cast<double>(rank) + fusionConstant);
        if (added) order.push_back(id);
    };
    for (std::size_t rank = 0; rank < dense.size(); ++rank)
        gain(dense[rank].chunkID, rank);
    for (const auto* list : {&lists.primary, &lists.expanded})
        for (std::size_t rank = 0; rank < list->size(); ++rank)
            gain((*list)[rank], rank);
    if (scores.empty()) return result;

    std::unordered_map<std::int64_t, StoredChunk> passages;
    for (auto& chunk : store.chunks(order))
        passages.emplace(chunk.id, std::move(chunk));
    if (passages.empty()) return result;

    // Weak unless the best cosine is high enough: with a top passage that covers at
    // least half the terms the lower threshold will do, otherwise both must be met.
    std::sort(order.begin(), order.end(), ByFusedScore{scores});
    bool coveringPassage = false;
    if (!terms.isEmpty() && !lists.phrasesDropped) {
        const auto need = static_cast<std::int64_t>((terms.words.size() + terms.phrases.size() + 1) / 2);
        const std::size_t depth = std::min(order.size(), coverageDepth);
        for (std::size_t i = 0; i < depth && !coveringPassage; ++i) {
            auto it = passages.find(order[i]);
            coveringPassage =
                it != passages.end() && covered(it->second.text, terms.words, terms.phrases) >= need;
        }
    }
    result.weak = coveringPassage ? best < weakCosine : best < std::max(weakCosine, sureCosine);

    // Each file's passages, best first (`order` is already sorted).
    std::map<std::string, std::vector<std::int64_t>> byFile;
    for (std::int64_t id : order) {
        auto it = passages.find(id);
        if (it != passages.end()) byFile[it->second.path].push_back(id);
    }
    struct FileScore {
        const std::string* path;
        double score;
        std::int64_t best;
    };
    std::vector<FileScore> files;
    files.reserve(byFile.size());
    for (const auto& [path, ids] : byFile) {
        double score = scores.at(ids[0]);
        if (ids.size() > 1) score += secondPassageWeight * scores.at(ids[1]);
        files.push_back({&path, score, ids[0]});
    }
    std::sort(files.begin(), files.end(), [](const FileScore& a, const FileScore& b) {
        return a.score != b.score ? a.score > b.score : *a.path < *b.path;
    });
    if (files.size() > static_cast<std::size_t>(limit)) files.resize(static_cast<std::size_t>(limit));

    std::unordered_set<std::int64_t> direct(lists.primary.begin(), lists.primary.end());
    for (const auto& neighbour : dense)
        direct.insert(neighbour.chunkID);
    for (const FileScore& file : files) {
        const StoredChunk& chunk = passages.at(file.best);
        Excerpt cut = excerpt(chunk.text, terms.words, lists.expansionWords, lists.phrases, excerptLength);
        Hit hit;
        hit.path = chunk.path;
        hit.score = file.score;
        hit.passage = std::move(cut.text);
        hit.highlights = std::move(cut.highlights);
        hit.page = chunk.page;
        hit.heading = chunk.heading;
        hit.fromExpansion = direct.count(file.best) == 0;
        hit.chunkStart = chunk.start;
        hit.chunkEnd = chunk.end;
        result.hits.push_back(std::move(hit));
    }
    return result;
}

} // namespace tarvello::PassageSearch
