#pragma once
// Inside passage search: the steps the lexical and the hybrid search share once each
// passage has its fused score — ordering the passages, and turning them into one hit per
// file with its excerpt.

#include "Passages/PassageSearch.h"
#include "Passages/StoredChunk.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvello::PassageSearch {

// Highest score first; equal scores by smaller identifier.
struct ByScore {
    const std::unordered_map<std::int64_t, double>& scores;
    bool operator()(std::int64_t a, std::int64_t b) const {
        const double sa = scores.at(a), sb = scores.at(b);
        return sa != sb ? sa > sb : a < b;
    }
};

// One hit per file, best first, at most `limit`: a file scores its best passage plus
// `secondWeight` times its second, and shows the excerpt of its best passage. `order`
// holds the passage identifiers sorted by ByScore; a passage outside `direct` came only
// through expansion words.
std::vector<Hit> fileHits(const std::vector<std::int64_t>& order,
                          const std::unordered_map<std::int64_t, StoredChunk>& passages,
                          const std::unordered_map<std::int64_t, double>& scores, const QuestionTerms& terms,
                          const LexicalLists& lists, const std::unordered_set<std::int64_t>& direct,
                          std::int64_t limit, double secondWeight);

} // namespace tarvello::PassageSearch
