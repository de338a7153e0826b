/*
 * Answers one typed query by starting from the plain index search and adding hits from looser
 * queries while too few are found. `search` parses the text once, then passes a single `Working`
 * through every step, which keeps the hits unique by path against those already held and never
 * longer than the limit. Single words go to `blendSingleWord` and several words to `coverWords`,
 * before the ladder of looser queries starts. The ladder rewrites the parsed query in place, so
 * its order matters: a later rung sees the restored kind word and the corrected spellings.
 */
#include "Search/SmartSearch.h"

#include "Index/FileIndex.h"
#include "Query/QueryParser.h"
#include "Support/CjkText.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tarvello::SmartSearch {

namespace {

// The hits a candidate pool or a merge may take from one full-text search.
constexpr int kPoolLimit = 300;
// The plain search is thin below this many hits (or the limit, when smaller).
constexpr int kTarget = 3;

// The length thresholds in this code count graphemes, not bytes, so an accented letter that takes
// two bytes in UTF-8 still counts as one.
std::size_t characters(std::string_view s) {
    return text::graphemeCount(s);
}

// A text's lower-case words: camel case split, then runs of letters and digits.
std::vector<std::string> tokens(std::string_view s) {
    // Words are spaced before they are lowered, because lowering first would erase the capitals
    // that mark the camel case boundaries.
    return words::split(text::lower(words::spaced(s)));
}

// Null when the word stands for no extension. The pointer leads into the static table, so it stays
// valid after the call; the word is lowered first because the table's keys are lower case.
const std::vector<std::string>* aliasFor(const std::string& word) {
    const auto& aliases = extensionAliases();
    auto found = aliases.find(text::lower(word));
    return found == aliases.end() ? nullptr : &found->second;
}

// The blend runs only when this is false, since the name-substring search is given just a word and
// could not honour a filter.
bool hasFilter(const Query& q) {
    return q.kind || q.kindWord || !q.extensions.empty() || q.folder || q.modifiedAfter || q.modifiedBefore ||
           q.minSize || q.maxSize || !q.excluded.empty() || q.matchAny;
}

// The working result of one search, with the merge step of the ladder.
class Working {
  public:
    // The limit must be positive: a negative one would turn into a huge unsigned size and nothing
    // would be cut. `search` returns before this point for zero or less.
    explicit Working(int limit) : limit_(static_cast<std::size_t>(limit)) {}

    SmartResult result;

    std::size_t size() const { return result.hits.size(); }

    void replace(std::vector<Hit> hits) {
        result.hits = std::move(hits);
        cut();
    }

    // Appends the hits whose paths are not yet working hits, cut to the limit;
    // with `marksRelaxed`, new hits mark the result as loosened.
    void merge(const std::vector<Hit>& list, bool marksRelaxed) {
        // Paths already held win, so merged hits land behind the existing ones and never reorder
        // them.
        std::unordered_set<std::string> present;
        for (const Hit& hit : result.hits)
            present.insert(hit.record.path);
        bool added = false;
        for (const Hit& hit : list) {
            if (present.count(hit.record.path) != 0) continue;
            result.hits.push_back(hit);
            added = true;
        }
        if (!added) return;
        cut();
        // The ladder merges only while fewer than min(limit, 3) hits are held, so at least one new
        // hit survives the cut whenever this flag is set.
        if (marksRelaxed) result.relaxed = true;
    }

  private:
    void cut() {
        if (result.hits.size() > limit_) result.hits.resize(limit_);
    }
    std::size_t limit_;
};

// The first hit of each path, in order, at most `limit`.
std::vector<Hit> firstOfEachPath(const std::vector<const std::vector<Hit>*>& lists, std::size_t limit) {
    std::vector<Hit> out;
    std::unordered_set<std::string> seen;
    for (const auto* list : lists) {
        for (const Hit& hit : *list) {
            if (out.size() == limit) return out;
            if (seen.insert(hit.record.path).second) out.push_back(hit);
        }
    }
    return out;
}

// Step 3: one word blended with the names that contain it. `substring` receives
// the name-substring hits of the word when they were searched.
void blendSingleWord(FileIndex& index, const Query& q, const std::vector<Hit>& plain, int limit, Date now,
                     Working& working, std::optional<std::vector<Hit>>& substring) {
    // A query with a kind word counts as filtered, so one term plus a kind word skips the blend
    // and is handled by `coverWords` as two words.
    if (q.terms.size() != 1 || characters(q.terms.front()) < 3 || hasFilter(q)) return;
    std::vector<Hit> named;
    std::unordered_set<std::string> namedPaths;
    for (const Hit& hit : plain) {
        if (!hit.matchedName) continue;
        named.push_back(hit);
        namedPaths.insert(hit.record.path);
    }
    // Stored even if the blend then changes nothing, so that rung 7.2 can reuse it. An unset
    // optional means "not searched", which differs from a search that found nothing.
    substring = index.substringSearch(q.terms.front(), limit, now);
    if (substring->empty()) return;
    // If every substring hit is already among the plain name matches, the blend would bring no new
    // name, and the plain order stands.
    const bool addsName =
        named.empty() || std::any_of(substring->begin(), substring->end(),
                                     [&](const Hit& hit) { return namedPaths.count(hit.record.path) == 0; });
    if (!addsName) return;
    // Plain hits that matched by name come first, then the substring hits, then the other plain
    // hits. With named {A}, substring {B, A} and plain {C, A}, the result is A, B, C.
    working.replace(firstOfEachPath({&named, &*substring, &plain}, static_cast<std::size_t>(limit)));
}

// Step 6: the names that cover most of the words.
void coverWords(FileIndex& index, const Query& q, const std::vector<std::string>& words, Date now,
                Working& working) {
    const std::size_t n = words.size();
    std::vector<std::vector<std::string>> lists{words};
    // Four words give five lists: all four, then each set of three. Two words are not reduced, as
    // both are required below.
    if (n >= 3) {
        for (std::size_t skip = 0; skip < n; ++skip) {
            std::vector<std::string> list;
            for (std::size_t i = 0; i < n; ++i) {
                if (i != skip) list.push_back(words[i]);
            }
            lists.push_back(std::move(list));
        }
    }

    std::vector<Hit> pool;
    std::unordered_set<std::string> pooled;
    auto addToPool = [&](const std::vector<Hit>& hits) {
        for (const Hit& hit : hits) {
            // A path found by several searches keeps the hit, and so the score, of the first one;
            // the full word list runs first.
            if (pooled.insert(hit.record.path).second) pool.push_back(hit);
        }
    };
    for (const auto& list : lists) {
        std::vector<std::string> aliasExtensions;
        std::vector<std::string> others;
        for (const std::string& word : list) {
            if (const auto* extensions = aliasFor(word)) {
                aliasExtensions.insert(aliasExtensions.end(), extensions->begin(), extensions->end());
            } else {
                others.push_back(word);
            }
        }
        Query nameQuery = q;
        nameQuery.terms = list;
        nameQuery.nameOnly = true;
        // The kind word is already among the words, so the kind must not also narrow the search.
        nameQuery.kind.reset();
        addToPool(index.search(nameQuery, kPoolLimit, now));
        // For "markdown notes" this also looks for "notes" among md and markdown files, whose
        // names need not contain "markdown". With only alias words there would be no term left to
        // search.
        if (!aliasExtensions.empty() && !others.empty()) {
            Query aliased = nameQuery;
            aliased.terms = others;
            aliased.extensions = std::set<std::string>(aliasExtensions.begin(), aliasExtensions.end());
            addToPool(index.search(aliased, kPoolLimit, now));
        }
    }

    // Two words must both be covered; from three on, one may be missing: 2 of 3, 3 of 4, 4 of 5.
    const int required = n == 2 ? 2 : std::max(2, static_cast<int>(n) - 1);
    struct Candidate {
        Hit hit;
        int coverage;
    };
    std::vector<Candidate> candidates;
    for (Hit& hit : pool) {
        const int coverage = nameCoverage(hit.record, words);
        if (coverage >= required) candidates.push_back({std::move(hit), coverage});
    }
    if (candidates.empty()) return;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.coverage != b.coverage) return a.coverage > b.coverage;
        return a.hit.score > b.hit.score;
    });

    const std::vector<Hit>& current = working.result.hits;
    // A first hit that covers as many words as the best candidate stays in front; a tie changes
    // nothing.
    if (!current.empty() && nameCoverage(current.front().record, words) >= candidates.front().coverage)
        return;
    std::vector<Hit> taken;
    std::unordered_set<std::string> takenPaths;
    // At most three candidates are put ahead of the current hits. `current` refers to the working
    // hits themselves, so they are copied into `taken` before `replace` overwrites them.
    for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
        taken.push_back(candidates[i].hit);
        takenPaths.insert(candidates[i].hit.record.path);
    }
    for (const Hit& hit : current) {
        if (takenPaths.count(hit.record.path) == 0) taken.push_back(hit);
    }
    working.replace(std::move(taken));
    // Only the best candidate decides: if it covers all the words, the result is not marked, even
    // when the second or third misses one.
    if (candidates.front().coverage < static_cast<int>(n)) working.result.relaxed = true;
}

} // namespace

// Keys must be lower case and extensions written without a dot, as the lookups compare them that
// way. An extension is not an alias unless it is a key itself: "json" is one, "md" is not.
const std::map<std::string, std::vector<std::string>>& extensionAliases() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"markdown", {"md", "markdown"}},
        {"python", {"py"}},
        {"javascript", {"js", "mjs", "cjs"}},
        {"typescript", {"ts", "tsx"}},
        {"shell", {"sh", "zsh"}},
        {"stylesheet", {"css", "scss"}},
        {"webpage", {"html"}},
        {"json", {"json"}},
        {"yaml", {"yml", "yaml"}},
        {"script", {"sh", "py", "js", "mjs"}},
        {"swift", {"swift"}},
        {"latex", {"tex"}},
        {"bibtex", {"bib"}},
        {"text", {"txt", "md"}},
        {"csv", {"csv"}},
    };
    return table;
}

// Entries must be lower case. Those under three characters, such as "of", are already left out by
// the length test of the any-word search.
const std::set<std::string>& stopwords() {
    static const std::set<std::string> words = {
        "the",   "a",    "an",    "of",   "to",     "for",   "in",    "on",    "at",      "by",
        "with",  "from", "and",   "or",   "how",    "do",    "does",  "did",   "i",       "my",
        "me",    "we",   "our",   "you",  "your",   "their", "its",   "is",    "are",     "was",
        "were",  "be",   "that",  "this", "these",  "those", "what",  "which", "who",     "when",
        "where", "why",  "still", "can",  "should", "would", "could", "about", "after",   "before",
        "up",    "out",  "into",  "as",   "it",     "get",   "make",  "sure",  "someone", "something",
    };
    return words;
}

// Each term counts at most once, however many tokens it matches. A term with an alias is covered
// by the record's extension, or failing that by a token like any other term.
int nameCoverage(const FileRecord& record, const std::vector<std::string>& terms) {
    const std::vector<std::string> recordTokens = tokens(record.name + " " + paths::parent(record.path));
    int covered = 0;
    for (const std::string& term : terms) {
        const std::string word = text::lower(term);
        bool isCovered = false;
        if (const auto* extensions = aliasFor(word)) {
            isCovered = std::find(extensions->begin(), extensions->end(), record.ext) != extensions->end();
        }
        for (std::size_t i = 0; i < recordTokens.size() && !isCovered; ++i) {
            const std::string& token = recordTokens[i];
            // The prefix may run either way: "rep" is covered by the token "report", and "reports"
            // by "report" too. The second direction needs a token of three characters, or "to"
            // would cover "total".
            isCovered =
                text::hasPrefix(token, word) || (characters(token) >= 3 && text::hasPrefix(word, token));
        }
        if (isCovered) ++covered;
    }
    return covered;
}

// An unset filter lets every record pass, and the search terms are not looked at. The query's
// extensions must be lower case, because only the record's side is lowered.
bool passesFilters(const FileRecord& record, const Query& query) {
    if (query.kind && fileKind::rawValue(*query.kind) != fileKind::rawValue(record.kind)) return false;
    if (!query.extensions.empty() && query.extensions.count(text::lower(record.ext)) == 0) return false;
    if (query.folder && !text::containsIgnoringCase(record.path, *query.folder)) return false;
    if (query.modifiedAfter && record.modified < *query.modifiedAfter) return false;
    // The date range includes its start and excludes its end, while both size bounds are
    // inclusive.
    if (query.modifiedBefore && !(record.modified < *query.modifiedBefore)) return false;
    if (query.minSize && record.size < *query.minSize) return false;
    if (query.maxSize && record.size > *query.maxSize) return false;
    for (const std::string& word : query.excluded) {
        if (text::containsIgnoringCase(record.name, word)) return false;
    }
    return true;
}

SmartResult search(FileIndex& index, std::string_view typed, int limit, Date now, bool loosen,
                   const Calendar& calendar) {
    if (limit <= 0) return {};
    // 1. The plain search.
    Query q = QueryParser::parse(typed, now, calendar);
    const std::vector<Hit> plain = index.search(q, limit, now);
    Working working(limit);
    working.replace(plain);
    // 2. Explicit syntax, or no loosening wanted: as typed.
    if (!loosen || q.exact) return working.result;

    // 3. A single word is blended with the names that contain it.
    std::optional<std::vector<Hit>> substring;
    blendSingleWord(index, q, plain, limit, now, working, substring);

    // 4. Nothing to loosen.
    if (q.terms.empty() && !q.kindWord) return working.result;

    // 5, 6. Several words: the names that cover most of them.
    std::vector<std::string> words = q.terms;
    // Added to a copy, so the query keeps its kind filter until rung 7.1 lifts it.
    if (q.kindWord) words.push_back(*q.kindWord);
    if (words.size() >= 2) coverWords(index, q, words, now, working);

    // 7. The ladder, rung by rung, while the hits are thin.
    const std::size_t target = static_cast<std::size_t>(std::min(limit, kTarget));
    if (working.size() >= target) return working.result;

    // 7.1 The kind word becomes a word again.
    if (q.kind && q.kindWord) {
        // This changes the query for all later rungs. If the kind word was the only word, it
        // becomes a single term and rung 7.2 can run.
        q.terms.push_back(*q.kindWord);
        q.kind.reset();
        q.kindWord.reset();
        working.merge(index.search(q, limit, now), true);
        if (working.size() >= target) return working.result;
    }

    // 7.2 The name substring of a single word, as the blend searched it when it ran
    // (a blended query has no filter, so 7.1 left it unchanged).
    if (q.terms.size() == 1 && (characters(q.terms.front()) > 2 || text::holdsCjk(q.terms.front()))) {
        if (!substring) substring = index.substringSearch(q.terms.front(), limit, now);
        std::vector<Hit> passing;
        for (Hit& hit : *substring) {
            // The substring search received only the word, so the query's filters are applied to
            // its hits here.
            if (passesFilters(hit.record, q)) passing.push_back(std::move(hit));
        }
        working.merge(passing, false);
        if (working.size() >= target) return working.result;
    }

    // 7.3 Spelling: words the index does not know, replaced by their nearest known word.
    bool replaced = false;
    for (std::string& term : q.terms) {
        const std::size_t length = characters(term);
        // Words under four characters are never corrected. Those of four to seven pass 1 to
        // `similarTerms`, and longer ones pass 2.
        if (length < 4 || index.hasTerm(term)) continue;
        const std::vector<SpellingCandidate> candidates = index.similarTerms(term, length < 8 ? 1 : 2, now);
        if (candidates.empty()) continue;
        // The typed word is the key, so it must be recorded before the next line overwrites the
        // term inside the query.
        working.result.corrected[term] = candidates.front().term;
        term = candidates.front().term;
        replaced = true;
    }
    if (replaced) {
        working.merge(index.search(q, limit, now), false);
        if (working.size() >= target) return working.result;
    }

    // 7.4 One word dropped at a time.
    if (q.terms.size() < 2) return working.result;
    std::vector<Hit> dropped;
    std::unordered_map<std::string, std::size_t> droppedAt;
    for (std::size_t skip = 0; skip < q.terms.size(); ++skip) {
        Query fewer = q;
        fewer.terms.erase(fewer.terms.begin() + static_cast<std::ptrdiff_t>(skip));
        if (const auto* extensions = aliasFor(q.terms[skip])) {
            // A dropped alias word still narrows the search: without "markdown", only md and
            // markdown files are asked for.
            fewer.extensions = std::set<std::string>(extensions->begin(), extensions->end());
        }
        for (Hit& hit : index.search(fewer, limit, now)) {
            auto found = droppedAt.find(hit.record.path);
            if (found == droppedAt.end()) {
                // The path and position are recorded before the hit is moved from. A
                // better-scoring duplicate later takes over the same position.
                droppedAt.emplace(hit.record.path, dropped.size());
                dropped.push_back(std::move(hit));
            } else if (hit.score > dropped[found->second].score) {
                dropped[found->second] = std::move(hit);
            }
        }
    }
    std::stable_sort(dropped.begin(), dropped.end(), [](const Hit& a, const Hit& b) {
        if (a.matchedName != b.matchedName) return a.matchedName;
        return a.score > b.score;
    });
    working.merge(dropped, true);
    if (working.size() >= target) return working.result;

    // 7.5 Any of the meaningful words.
    std::vector<std::string> meaningful;
    for (const std::string& term : q.terms) {
        if (characters(term) >= 3 && stopwords().count(text::lower(term)) == 0) meaningful.push_back(term);
    }
    // With a single meaningful word, "any of" would mean no more than that word alone. For "how to
    // fix printer", "fix" and "printer" remain and the search runs.
    if (meaningful.size() >= 2) {
        Query any = q;
        any.terms = meaningful;
        any.matchAny = true;
        working.merge(index.search(any, limit, now), true);
    }
    return working.result;
}

} // namespace tarvello::SmartSearch
