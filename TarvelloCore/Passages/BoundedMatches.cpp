// The ranked full-text list of a question, kept to a bounded amount of work.
//
// FTS5 ranks a match by bm25 one passage at a time (with a lookup of the passage's
// length for each), so ranking an expression costs about a microsecond per passage it
// matches: a word found in 130,000 of 300,000 passages alone takes over 100 ms. Counting
// matches is cheap and can stop at a cap, so each expression is counted first; while it
// matches no more passages than its clauses would if each were at the bound, it is ranked
// whole as usual, which keeps the list exact for every question of uncommon words. Only
// a common clause takes the bounded road: the passages of the rare words come first,
// ranked by bm25 over the rare words, and the common clauses' passages follow, read
// newest first without ranking, the way the file search reads a common word's matches
// (bm25 of a common word, even for a few passages, first walks all its matches to weigh
// the word).
#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Support/Text.h"

#include <unordered_set>

namespace tarvello::PassageSearch {
namespace {

// One term's clause, as the full expression writes it.
std::optional<std::string> clauseOf(const std::string& term) {
    return matchExpression({term}, {});
}

// Every phrase required, and one of `words`: "(p1) AND (p2) AND (w1 OR w2)".
std::string requiringPhrases(const std::vector<std::string>& phraseClauses,
                             const std::vector<std::string>& wordClauses) {
    std::string out;
    const auto add = [&](const std::string& part) {
        if (!out.empty()) out += " AND ";
        out += '(';
        out += part;
        out += ')';
    };
    for (const std::string& phrase : phraseClauses)
        add(phrase);
    if (!wordClauses.empty()) add(text::join(wordClauses, " OR "));
    return out;
}

} // namespace

std::vector<std::int64_t> boundedMatches(PassageStore& store, const std::vector<std::string>& words,
                                         const std::vector<std::string>& phrases, std::int64_t limit,
                                         std::int64_t commonPassages) {
    const auto expression = matchExpression(words, phrases);
    if (!expression || limit < 1) return {};
    std::vector<std::string> wordClauses, phraseClauses;
    for (const auto& word : words)
        if (auto c = clauseOf(word)) wordClauses.push_back(std::move(*c));
    for (const auto& phrase : phrases)
        if (auto c = clauseOf(phrase)) phraseClauses.push_back(std::move(*c));

    // Every match holds one of the clauses, so a question without a common clause never
    // gets past this count.
    const auto clauses = static_cast<std::int64_t>(wordClauses.size() + phraseClauses.size());
    const std::int64_t bound = std::max<std::int64_t>(commonPassages, 0) * clauses;
    if (store.countMatches(*expression, bound + 1) <= bound) return store.matchChunkIDs(*expression, limit);

    // A rare phrase would have bounded every match above, so here the phrases are common
    // and only words can be rare.
    std::vector<std::string> rareWords;
    for (const auto& clause : wordClauses)
        if (store.countMatches(clause, commonPassages + 1) <= commonPassages) rareWords.push_back(clause);

    std::vector<std::int64_t> ids;
    if (!rareWords.empty()) {
        const std::string rare = phraseClauses.empty() ? text::join(rareWords, " OR ")
                                                       : requiringPhrases(phraseClauses, rareWords);
        ids = store.matchChunkIDs(rare, limit);
    }
    std::unordered_set<std::int64_t> listed(ids.begin(), ids.end());
    const auto fill = [&](const std::string& from) {
        const auto room = limit - static_cast<std::int64_t>(ids.size());
        if (room <= 0) return;
        // Enough rows that skipping the ones already listed still fills the room.
        for (std::int64_t id : store.newestMatches(from, room + static_cast<std::int64_t>(ids.size()))) {
            if (static_cast<std::int64_t>(ids.size()) >= limit) break;
            if (listed.insert(id).second) ids.push_back(id);
        }
    };
    // Passages holding every word and phrase say more than those holding one of them.
    if (clauses > 1) {
        std::vector<std::string> all = phraseClauses;
        all.insert(all.end(), wordClauses.begin(), wordClauses.end());
        fill(text::join(all, " AND "));
    }
    fill(*expression);
    return ids;
}

} // namespace tarvello::PassageSearch
