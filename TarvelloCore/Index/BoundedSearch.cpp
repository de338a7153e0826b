// The searches of a large index, each kept to a bounded set of candidates, so that
// no statement ranks more rows than a fixed bound whatever the words typed.
//
// Words and document text (boundedTextSearch). The words of at least 3 characters
// go to the full-text index as one expression, whose matches are read in the
// index's own order, newest indexed first, which needs no sorting: at most
// SearchBounds::textCandidates of them. When that is all of them they are ranked
// by relevance exactly as the full search ranks them. When there are more (a
// common word: "meeting" in half the documents), ranking them all would cost as
// much as counting every match, so the ones read are scored without text
// relevance and the names that hold every word join them from the name index: a
// match in the name still comes first through its name score, and a match in the
// text is found however common its word. Shorter words, and excluded words, are
// looked for in the names and paths of the rows read: as prefix phrases they would
// be expanded over a large part of the table.
//
// Names only (boundedNameSearch). Every typed word is classified: a word of fewer
// than 3 characters is short; a word that the full-text index finds in more files
// than SearchBounds::broadWordFiles is broad, and so is a word of fewer than 7
// characters whose first three letters are that common; any other word is narrow.
// Only narrow words go to the full-text index, restricted to names; short and broad
// words are matched against the words of the names of those candidates, or, with
// no narrow word, the candidates come from the name index.
//
// Filters without words (boundedFilterSearch): the newest files that pass, through
// the kind index when the kind is rare, otherwise a walk with a step budget.

#include "Index/FileIndex.h"

#include "Index/FileIndexSearchState.h"
#include "Index/NameIndex.h"
#include "Index/SearchRows.h"
#include "Index/TermMatch.h"
#include "Query/Query.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tarvello {

using SearchRows::Row;

namespace {

constexpr const char* kRowColumns = "f.path,f.name,f.ext,f.kind,f.size,f.mtime";
constexpr const char* kRankedOrder = " ORDER BY bm25(fts,10.0,3.0,1.0) LIMIT ";
// The file id in place of the usage columns, which come from the memoised usage boosts.
constexpr const char* kBoundedRankedSelect = "SELECT f.path,f.name,f.ext,f.kind,f.size,f.mtime, "
                                             "bm25(fts,10.0,3.0,1.0), NULL, NULL, f.id FROM fts JOIN files f "
                                             "ON f.id = fts.rowid WHERE fts MATCH ?";
// The relevance of each match alone.
constexpr const char* kRankSelect = "SELECT fts.rowid, bm25(fts,10.0,3.0,1.0) FROM fts WHERE fts MATCH ?";
// The same rows without relevance, which would make the full-text index count every
// match of each phrase.
constexpr const char* kBoundedTextSelect = "SELECT f.path,f.name,f.ext,f.kind,f.size,f.mtime, "
                                           "0.0, NULL, NULL, f.id FROM fts JOIN files f "
                                           "ON f.id = fts.rowid WHERE fts MATCH ?";

// A typed word as the bounded searches see it.
struct Word {
    std::string typed;
    std::vector<std::string> pieces; // as typed
    std::vector<std::string> folded; // folded pieces
    enum class Breadth { shortWord, narrow, broad } breadth = Breadth::narrow;
};

// The query's words that yield pieces (as in the match expression), those of fewer
// than 3 characters marked short.
std::vector<Word> wordsOf(const std::vector<std::string>& terms) {
    std::vector<Word> words;
    for (const std::string& term : terms) {
        Word word;
        word.typed = term;
        word.pieces = TermMatch::pieces(term);
        if (word.pieces.empty()) continue;
        word.folded = TermMatch::foldedWords(term);
        std::size_t characters = 0;
        for (const std::string& piece : word.pieces)
            characters += text::graphemeCount(piece);
        if (characters < 3) word.breadth = Word::Breadth::shortWord;
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::vector<std::string>> excludedWords(const Query& query) {
    std::vector<std::vector<std::string>> excluded;
    for (const std::string& word : query.excluded) {
        std::vector<std::string> folded = TermMatch::foldedWords(word);
        if (!folded.empty()) excluded.push_back(std::move(folded));
    }
    return excluded;
}

// The folded words of a record's name (as the full-text name column holds them)
// and of its path, the path's only when a word is looked for there.
class RecordWords {
  public:
    explicit RecordWords(const FileRecord& record)
        : record_(record), name_(TermMatch::foldedWords(FileIndex::nameColumn(record.name, {}))) {}

    bool has(const std::vector<std::string>& folded, bool nameOnly) {
        if (TermMatch::matches(name_, folded)) return true;
        if (nameOnly) return false;
        if (!path_) path_ = TermMatch::foldedWords(words::spaced(record_.path));
        return TermMatch::matches(*path_, folded);
    }

  private:
    const FileRecord& record_;
    std::vector<std::string> name_;
    std::optional<std::vector<std::string>> path_;
};

// Whether a record holds every word of `check` in its name, or also its folders
// unless `nameOnly` (only one of them with `any`), and no excluded word in its name
// or path.
bool passes(const FileRecord& record, const std::vector<const Word*>& check, bool any, bool nameOnly,
            const std::vector<std::vector<std::string>>& excluded) {
    if (check.empty() && excluded.empty()) return true;
    RecordWords recordWords(record);
    for (const auto& folded : excluded) {
        if (recordWords.has(folded, false)) return false;
    }
    if (check.empty()) return true;
    for (const Word* word : check) {
        const bool has = recordWords.has(word->folded, nameOnly);
        if (any && has) return true;
        if (!any && !has) return false;
    }
    return !any;
}

// Adds the hit of each row given to it to `hits`, once per path, made by `hitOf` with the
// frecency the memoised usage boosts give the row's file.
template <class HitOf>
auto taker(const std::unordered_map<std::int64_t, double>& usage, std::unordered_set<std::string>& seen,
           std::vector<Hit>& hits, HitOf hitOf) {
    return [&usage, &seen, &hits, hitOf](Row& row) {
        if (!seen.insert(row.record.path).second) return;
        auto used = usage.find(row.id);
        hits.push_back(hitOf(row, used == usage.end() ? 0.0 : used->second));
    };
}

std::vector<std::int64_t> idsOf(const std::vector<NameMatch>& matches) {
    std::vector<std::int64_t> ids;
    ids.reserve(matches.size());
    for (const NameMatch& m : matches)
        ids.push_back(m.id);
    return ids;
}

// A match's file id with its relevance.
struct Ranked {
    std::int64_t id;
    double rank;
};

// The ids of the matches of `match` in the order of their relevance, read from the
// full-text index alone; nothing when there are `window` matches or more (the window would
// be cut where a statement that also reads the files could cut it otherwise: a match
// without its file takes a place in one but not in the other) or they cannot be read.
std::optional<std::vector<Ranked>> rankedMatches(FileIndex& index, const std::string& match,
                                                 std::size_t window) {
    std::vector<Ranked> ranked;
    try {
        FileIndex::Statement statement =
            index.prepared(std::string(kRankSelect) + kRankedOrder + std::to_string(window));
        statement.bind({match});
        while (statement.step())
            ranked.push_back({statement.integer(0), statement.real(1)});
    } catch (const IndexError&) {
        return std::nullopt;
    }
    if (ranked.size() >= window) return std::nullopt;
    return ranked;
}

// Visits the rows of the ranked matches in their order, each with its relevance, until
// `visit` returns false; a match whose file is not in the index is left out. The rows are
// read a batch at a time, as many as are still wanted (`keep` less the `kept` so far; at
// least a few).
void eachRanked(FileIndex& index, const std::vector<Ranked>& ranked, std::size_t keep,
                const std::size_t& kept, const std::function<bool(Row&)>& visit) {
    constexpr std::size_t kSmallestBatch = 32;
    for (std::size_t next = 0; next < ranked.size();) {
        const std::size_t wanted = keep > kept ? keep - kept : 0;
        const std::size_t count = std::min(ranked.size() - next, std::max(wanted, kSmallestBatch));
        std::vector<std::int64_t> ids;
        std::unordered_map<std::int64_t, double> ranks;
        ids.reserve(count);
        for (std::size_t i = next; i < next + count; ++i) {
            ids.push_back(ranked[i].id);
            ranks.emplace(ranked[i].id, ranked[i].rank);
        }
        next += count;
        for (Row& row : SearchRows::byId(index, ids, {}, {})) {
            row.rank = ranks[row.id];
            if (!visit(row)) return;
        }
    }
}

std::vector<std::string> scanWordsOf(const std::vector<const Word*>& words) {
    std::vector<std::string> out;
    for (const Word* word : words)
        out.insert(out.end(), word->folded.begin(), word->folded.end());
    return out;
}

} // namespace

std::vector<Hit> FileIndex::boundedTextSearch(NameIndex& names, const Query& query,
                                              const std::vector<std::string>& clauses,
                                              const std::vector<Bind>& values, Date now) {
    const SearchBounds bounds = searchState().bounds;
    const std::vector<Word> words = wordsOf(query.terms);
    const std::vector<std::vector<std::string>> excluded = excludedWords(query);
    std::vector<const Word*> all;
    std::vector<const Word*> shortWords;
    std::vector<std::string> textWords;
    for (const Word& word : words) {
        all.push_back(&word);
        if (word.breadth == Word::Breadth::shortWord) {
            shortWords.push_back(&word);
        } else {
            textWords.push_back(word.typed);
        }
    }

    std::vector<Hit> hits;
    std::unordered_set<std::string> seen;
    const auto take = taker(usageBoosts(now), seen, hits, [&](Row& row, double frecency) {
        return hitFor(std::move(row.record), query.terms, row.rank, frecency, now);
    });
    auto fromNames = [&](const std::vector<const Word*>& check, bool any) {
        const std::size_t candidates = bounds.nameCandidates * (clauses.empty() ? 1 : 3);
        const std::vector<NameMatch> matches =
            scan(names, scanWordsOf(check), static_cast<int>(candidates), false, now, query.kind);
        for (Row& row : SearchRows::byId(*this, idsOf(matches), clauses, values)) {
            if (passes(row.record, check, any, false, excluded)) take(row);
        }
    };

    bool complete = false;
    if (!textWords.empty()) {
        // Excluded words are looked for in the names and paths of the rows read, as
        // the expression would look for them: in the expression a short one would be
        // expanded over the whole table.
        const std::optional<std::string> match = searchExpression(textWords, query.matchAny, false);
        std::vector<Bind> bound{Bind(*match)};
        bound.insert(bound.end(), values.begin(), values.end());
        const std::vector<const Word*> everyShortWord =
            query.matchAny ? std::vector<const Word*>() : shortWords;
        auto wanted = [&](const Row& row) {
            return passes(row.record, everyShortWord, false, false, excluded);
        };
        const std::size_t cap = bounds.textCandidates;
        // In the index's own order, newest first, one more than the bound: whether
        // that was all of them. A rare filter stops the reading at its step budget.
        std::vector<Row> rows;
        std::size_t read = 0;
        bool stopped = false;
        bool spent = false;
        {
            SearchRows::StepBudget budget(db_, bounds.walkSteps);
            SearchRows::each(
                *this, kBoundedTextSelect + SearchRows::joinedClauses(clauses) + " ORDER BY fts.rowid DESC",
                bound, true, [&](Row& row) {
                    stopped = ++read > cap;
                    if (stopped) return false;
                    if (wanted(row)) rows.push_back(std::move(row));
                    return true;
                });
            spent = budget.spent();
        }
        complete = !stopped && !spent && read <= cap;
        if (complete && !rows.empty() && clauses.empty()) {
            // Few enough to rank them all by relevance, as the full search does. Without
            // filters the rows read are all the matches: only their relevance is read.
            rows = inRelevanceOrder(*match, cap, std::move(rows));
        } else if (complete && !rows.empty()) {
            rows.clear();
            SearchRows::each(*this,
                             kBoundedRankedSelect + SearchRows::joinedClauses(clauses) + kRankedOrder +
                                 std::to_string(cap),
                             bound, true, [&](Row& row) {
                                 if (wanted(row)) rows.push_back(std::move(row));
                                 return rows.size() < static_cast<std::size_t>(SearchRows::statementRows);
                             });
        }
        for (Row& row : rows)
            take(row);
    }

    if (query.matchAny) {
        // Alternatives: a short word, and a word of a text too common to rank, through
        // the names that hold it.
        for (const Word* word : all) {
            if (complete && word->breadth != Word::Breadth::shortWord) continue;
            fromNames({word}, true);
        }
    } else if (!complete) {
        // Too many text matches to rank them all (or no word long enough for the
        // full-text index): the names that hold every word.
        fromNames(all, false);
    }
    return hits;
}

std::vector<SearchRows::Row> FileIndex::inRelevanceOrder(const std::string& match, std::size_t matches,
                                                        std::vector<SearchRows::Row> rows) {
    std::unordered_map<std::int64_t, std::size_t> at;
    at.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        at.emplace(rows[i].id, i);
    std::vector<Row> ranked;
    try {
        Statement statement = prepared(std::string(kRankSelect) + kRankedOrder + std::to_string(matches));
        statement.bind({match});
        while (statement.step() && ranked.size() < static_cast<std::size_t>(SearchRows::statementRows)) {
            auto found = at.find(statement.integer(0));
            if (found == at.end()) continue;
            Row& row = rows[found->second];
            row.rank = statement.real(1);
            ranked.push_back(std::move(row));
        }
    } catch (const IndexError&) {
        // The rows ranked so far.
    }
    return ranked;
}

std::vector<Hit> FileIndex::boundedNameSearch(NameIndex& names, const Query& query,
                                              const std::vector<std::string>& clauses,
                                              const std::vector<Bind>& values, Date now) {
    const SearchBounds bounds = searchState().bounds;
    std::vector<Word> words = wordsOf(query.terms);
    for (Word& word : words) {
        if (word.breadth == Word::Breadth::shortWord) continue;
        word.breadth = isBroad(word.pieces, now) ? Word::Breadth::broad : Word::Breadth::narrow;
    }
    const std::vector<std::vector<std::string>> excluded = excludedWords(query);
    std::vector<const Word*> narrow;
    std::vector<const Word*> rest;
    for (const Word& word : words)
        (word.breadth == Word::Breadth::narrow ? narrow : rest).push_back(&word);

    std::vector<Hit> hits;
    std::unordered_set<std::string> seen;
    const auto take = taker(usageBoosts(now), seen, hits, [&](Row& row, double frecency) {
        return hitFor(std::move(row.record), query.terms, row.rank, frecency, now);
    });
    // The name matches of the narrow words, by relevance: at most `rows`, of which
    // the first `keep` that pass `check` are taken.
    auto rankedNarrow = [&](bool any, std::size_t rows, std::size_t keep,
                            const std::vector<const Word*>& check) {
        std::vector<std::string> typed;
        for (const Word* word : narrow)
            typed.push_back(word->typed);
        const std::string expression = *searchExpression(typed, any, true);
        std::size_t kept = 0;
        auto visit = [&](Row& row) {
            if (!passes(row.record, check, false, true, excluded)) return true;
            take(row);
            return ++kept < keep;
        };
        if (clauses.empty()) {
            // Ranked from the full-text index alone, the files of only as many matches as
            // are taken are read: a common name matches in many more files than are kept.
            if (const auto ranked = rankedMatches(*this, expression, rows)) {
                eachRanked(*this, *ranked, keep, kept, visit);
                return;
            }
        }
        std::vector<Bind> bound{Bind(expression)};
        bound.insert(bound.end(), values.begin(), values.end());
        SearchRows::each(*this,
                         kBoundedRankedSelect + SearchRows::joinedClauses(clauses) + kRankedOrder +
                             std::to_string(rows),
                         bound, true, visit);
    };
    // The rows of name-index matches that pass.
    auto fromNames = [&](const std::vector<NameMatch>& matches, const std::vector<const Word*>& check,
                         bool any) {
        for (Row& row : SearchRows::byId(*this, idsOf(matches), clauses, values)) {
            if (passes(row.record, check, any, true, excluded)) take(row);
        }
    };
    const std::size_t candidates = bounds.nameCandidates * (clauses.empty() ? 1 : 3);
    const auto statementRows = static_cast<std::size_t>(SearchRows::statementRows);

    if (query.matchAny) {
        // Alternatives: the narrow words through the full-text index, each other
        // word through the names that hold it.
        if (!narrow.empty()) rankedNarrow(true, bounds.broadWordFiles * narrow.size(), statementRows, {});
        for (const Word* word : rest) {
            fromNames(scan(names, word->folded, static_cast<int>(candidates), false, now, query.kind), {word},
                      true);
        }
        return hits;
    }
    if (!narrow.empty()) {
        // Every match holds the narrowest word, so there are at most `broadWordFiles`.
        rankedNarrow(false, std::max<std::size_t>(bounds.broadWordFiles, statementRows), statementRows, rest);
        return hits;
    }
    // Otherwise the names that hold every word.
    fromNames(scan(names, scanWordsOf(rest), static_cast<int>(candidates), false, now, query.kind), rest,
              false);
    return hits;
}

std::vector<Hit> FileIndex::boundedFilterSearch(const Query& query, const std::vector<std::string>& clauses,
                                                const std::vector<Bind>& values, Date now) {
    const SearchBounds bounds = searchState().bounds;
    // A kind held by few files is read through the kind index and sorted; any other
    // filter walks the files from the newest, stopping at 300 that pass or when the
    // walk has cost its budget (a rare filter then gives the newest it met).
    std::string index = "files_mtime";
    if (query.kind) {
        std::size_t count = 0;
        try {
            Statement statement =
                prepared("SELECT 1 FROM files INDEXED BY files_kind WHERE kind = ? LIMIT ?");
            statement.bind(
                {fileKind::rawValue(*query.kind), static_cast<std::int64_t>(bounds.sortedKindFiles + 1)});
            while (statement.step())
                ++count;
        } catch (const IndexError&) {
            count = bounds.sortedKindFiles + 1;
        }
        if (count <= bounds.sortedKindFiles) index = "files_kind";
    }
    std::string sql = std::string("SELECT ") + kRowColumns +
                      ", 0.0, NULL, NULL, f.id FROM files f INDEXED BY " + index + " WHERE ";
    for (std::size_t i = 0; i < clauses.size(); ++i)
        sql += (i > 0 ? " AND " : "") + clauses[i];
    sql += " ORDER BY f.mtime DESC LIMIT " + std::to_string(SearchRows::statementRows);

    const std::unordered_map<std::int64_t, double>& usage = usageBoosts(now);
    std::optional<SearchRows::StepBudget> budget;
    if (index == "files_mtime") budget.emplace(db_, bounds.walkSteps);
    std::vector<Row> rows = SearchRows::run(*this, sql, values, true);
    budget.reset();
    std::vector<Hit> hits;
    hits.reserve(rows.size());
    for (Row& row : rows) {
        auto used = usage.find(row.id);
        hits.push_back(
            hitFor(std::move(row.record), query.terms, 0, used == usage.end() ? 0.0 : used->second, now));
    }
    return hits;
}

} // namespace tarvello
