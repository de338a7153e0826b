// Hybrid passage search: the question's nearest passages by vector fused with the
// lexical lists, each file's best passage, and a confidence test that also asks for a
// close vector.
#include "Meaning/Embedder.h"
#include "Passages/PassageSearch.h"
#include "Passages/PassageRanking.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"
#include "Support/Text.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::PassageSearch {
namespace {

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
    std::sort(order.begin(), order.end(), ByScore{scores});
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

    std::unordered_set<std::int64_t> direct(lists.primary.begin(), lists.primary.end());
    for (const auto& neighbour : dense)
        direct.insert(neighbour.chunkID);
    result.hits = fileHits(order, passages, scores, terms, lists, direct, limit, secondPassageWeight);
    return result;
}

} // namespace tarvello::PassageSearch
