#pragma once
// Merges the ordinary file hits with the files nearest in meaning: weighted reciprocal-rank
// fusion over paths. A file found only by meaning becomes a hit through a look-up in the
// file index; the fused score decides only the order, every hit keeps its own score.

#include "Index/FileRecord.h"
#include "Index/Hit.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvello::HybridSearch {

using Neighbour = std::pair<std::string, float>; // path, similarity
using Lookup = std::function<std::optional<FileRecord>(const std::string& path)>;

// Ranks are damped by this many places, so the first lexical hit weighs 1/60.
inline constexpr double rankOffset = 60;

// `lookup` is asked only for neighbours that pass `minSimilarity` and that the lexical
// list does not hold, once each. Never fails.
std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic, const Lookup& lookup,
                      std::int64_t limit, double semanticWeight, float minSimilarity);

} // namespace tarvello::HybridSearch
