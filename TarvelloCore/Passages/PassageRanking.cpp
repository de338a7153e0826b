/*
 * Groups the ranked passages by path, scores and sorts the groups, and trims them to `limit`
 * before cutting excerpts, so that no excerpt is made for a file that is dropped.
 */
#include "Passages/PassageRanking.h"

#include <algorithm>
#include <map>

namespace tarvello::PassageSearch {

std::vector<Hit> fileHits(const std::vector<std::int64_t>& order,
                          const std::unordered_map<std::int64_t, StoredChunk>& passages,
                          const std::unordered_map<std::int64_t, double>& scores, const QuestionTerms& terms,
                          const LexicalLists& lists, const std::unordered_set<std::int64_t>& direct,
                          std::int64_t limit, double secondWeight) {
    // Each file's passages, best first (`order` is already sorted).
    std::map<std::string, std::vector<std::int64_t>> byFile;
    for (std::int64_t id : order) {
        // An identifier with no stored chunk is skipped, so each group has at least one entry and
        // `passages.at` below finds its chunk.
        auto it = passages.find(id);
        if (it != passages.end()) byFile[it->second.path].push_back(id);
    }
    struct FileScore {
        // Points at a key of `byFile`, which must stay unchanged while `files` is in use.
        const std::string* path;
        double score;
        std::int64_t best;
    };
    std::vector<FileScore> files;
    files.reserve(byFile.size());
    for (const auto& [path, ids] : byFile) {
        // With scores 0.5 and 0.25 and a weight of 0.1, the file gets 0.525; `at` throws if a
        // grouped identifier has no score.
        double score = scores.at(ids[0]);
        if (ids.size() > 1) score += secondWeight * scores.at(ids[1]);
        files.push_back({&path, score, ids[0]});
    }
    std::sort(files.begin(), files.end(), [](const FileScore& a, const FileScore& b) {
        // Paths are distinct here, so equal scores still give a repeatable order.
        return a.score != b.score ? a.score > b.score : *a.path < *b.path;
    });
    // A negative limit counts as 0; cast directly, -1 would become a huge size and keep every
    // file.
    if (files.size() > static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)))
        files.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));

    std::vector<Hit> hits;
    for (const FileScore& file : files) {
        const StoredChunk& chunk = passages.at(file.best);
        Excerpt cut = excerpt(chunk.text, terms.words, lists.expansionWords, lists.phrases, excerptLength);
        Hit hit;
        hit.path = chunk.path;
        hit.score = file.score;
        hit.passage = std::move(cut.text);
        hit.highlights = std::move(cut.highlights);
        hit.goesOn = cut.goesOn;
        hit.page = chunk.page;
        hit.heading = chunk.heading;
        // Judged by the best passage alone, even when the second one is in `direct`.
        hit.fromExpansion = direct.count(file.best) == 0;
        hit.chunkStart = chunk.start;
        hit.chunkEnd = chunk.end;
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace tarvello::PassageSearch
