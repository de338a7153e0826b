/*
 * Gives each path a score from its place in the two lists and adds the parts, so a path found by
 * both rises. The lexical pass runs first, which lets the semantic pass see which paths already
 * have a hit and need no look-up. Paths that end without a hit are dropped before the sort.
 */
#include "Meaning/HybridSearch.h"

#include <algorithm>
#include <unordered_map>

namespace tarvello::HybridSearch {

namespace {

// Fused scores by path, walked in the order the paths first appeared.
struct FusedTable {
    struct Entry {
        std::string path;
        double score = 0;
        std::optional<Hit> hit;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> byPath;

    // The reference is good only until the next call, since a push may move the entries.
    Entry& at(const std::string& path) {
        auto [it, inserted] = byPath.try_emplace(path, entries.size());
        if (inserted) entries.push_back({path, 0, std::nullopt});
        return entries[it->second];
    }
};

} // namespace

std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic, const Lookup& lookup,
                      std::int64_t limit, double semanticWeight, float minSimilarity) {
    FusedTable table;
    for (std::size_t rank = 0; rank < lexical.size(); ++rank) {
        FusedTable::Entry& entry = table.at(lexical[rank].record.path);
        entry.score += 1.0 / (static_cast<double>(rank) + rankOffset);
        entry.hit = lexical[rank]; // a path listed twice returns its later hit
    }
    // A skipped neighbour still uses up its rank.
    for (std::size_t rank = 0; rank < semantic.size(); ++rank) {
        const auto& [path, similarity] = semantic[rank];
        if (similarity < minSimilarity) continue;
        FusedTable::Entry& entry = table.at(path);
        // With a weight of 1, a path first in both lists scores 1/60 + 1/60, ahead of one that is
        // first in a single list.
        entry.score += semanticWeight / (static_cast<double>(rank) + rankOffset);
        if (entry.hit || !lookup) continue;
        if (std::optional<FileRecord> record = lookup(path))
            entry.hit = Hit{std::move(*record), static_cast<double>(similarity), false};
    }

    std::vector<const FusedTable::Entry*> ranked;
    for (const FusedTable::Entry& entry : table.entries)
        if (entry.hit) ranked.push_back(&entry);
    // The stable sort leaves equal scores in order of first appearance, lexical paths before those
    // found only by meaning.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto* a, const auto* b) { return a->score > b->score; });

    std::vector<Hit> out;
    // A negative limit counts as 0; cast directly, it would become a huge size.
    const std::size_t take = std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    out.reserve(take);
    for (std::size_t i = 0; i < take; ++i)
        out.push_back(*ranked[i]->hit);
    return out;
}

} // namespace tarvello::HybridSearch
