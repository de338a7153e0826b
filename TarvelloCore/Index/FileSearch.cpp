// The read side of the file index: ranked search, the name-substring search and
// the boosts learned from the user's choices.
//
// Over a large index (a name index attached that holds more names than
// SearchBounds::broadWordFiles) a search is kept to a bounded set of candidates
// (BoundedSearch.cpp): names through the name index, document text through one
// full-text statement that reads a bounded number of matches.
//
// The name-index scans of one state of the index are kept for a few seconds, and
// the names that served a scan narrow the next one when the same words are typed
// further (or one word is added): while typing, only the first keystroke of a word
// scans all names.

#include "Index/FileIndex.h"
#include "Index/AlternateNames.h"

#include "Index/FileIndexSearchState.h"
#include "Index/NameIndex.h"
#include "Index/Ranker.h"
#include "Index/SearchRows.h"
#include "Index/TermMatch.h"
#include "Platform/AppDisplayNames.h"
#include "Query/Query.h"
#include "Support/CjkText.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace tarvello {

using SearchRows::Row;

namespace {

// A memoised name-index scan is reused this long while the index is unchanged.
constexpr double kMemoSeconds = 10;
// How long a word's breadth is trusted, and how many words are remembered.
constexpr double kBreadthSeconds = 60;
constexpr std::size_t kBreadthWords = 1024;
// Rows kept from a scan of several words to narrow the next one, and how many such scans.
constexpr std::size_t kNarrowingRows = 1u << 18;
constexpr std::size_t kNarrowings = 8;
// Words shorter than this whose first three letters are broad count as broad
// without expanding them over the full-text index.
constexpr std::size_t kExpandedWordCharacters = 7;

constexpr const char* kRowColumns = "f.path,f.name,f.ext,f.kind,f.size,f.mtime";
constexpr const char* kRankedSelect =
    "SELECT f.path,f.name,f.ext,f.kind,f.size,f.mtime, bm25(fts,10.0,3.0,1.0), u.count, u.last FROM fts JOIN "
    "files f "
    "ON f.id = fts.rowid LEFT JOIN usage u ON u.path = f.path WHERE fts MATCH ?";
constexpr const char* kRankedOrder = " ORDER BY bm25(fts,10.0,3.0,1.0) LIMIT ";

std::size_t matchCount(FileIndex& index, const std::string& match, std::size_t atMost) {
    std::size_t count = 0;
    try {
        FileIndex::Statement statement = index.prepared("SELECT 1 FROM fts WHERE fts MATCH ? LIMIT ?");
        statement.bind({match, static_cast<std::int64_t>(atMost)});
        while (statement.step())
            ++count;
    } catch (const IndexError&) {
        // The rows counted so far.
    }
    return count;
}

void sortByScore(std::vector<Hit>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
}

} // namespace

// MARK: - State

FileIndex::SearchState& FileIndex::searchState() {
    if (!search_) search_ = std::make_shared<SearchState>();
    return *search_;
}

void FileIndex::setAppDisplayNames(std::shared_ptr<const AppDisplayNames> displayNames) {
    SearchState& state = searchState();
    state.displayNames = std::move(displayNames);
    state.displayCache.clear();
}

void FileIndex::setSearchBounds(SearchBounds bounds) {
    SearchState& state = searchState();
    state.bounds = bounds;
    state.breadth.clear();
}

void FileIndex::refreshMemo(const NameIndex* names, Date now) {
    SearchState& state = searchState();
    SearchState::Version current;
    try {
        Statement statement = prepared("PRAGMA data_version");
        while (statement.step())
            current.dataVersion = statement.integer(0);
    } catch (const IndexError&) {
        current.dataVersion = -2; // unknown: never equal to a stored version
    }
    current.ownChanges = sqlite3_total_changes64(db_);
    current.names = names;
    current.nameCount = names != nullptr ? names->count() : 0;
    const double age = now.secondsSince(state.memoStarted);
    if (current.dataVersion == -2 || !(current == state.version) || age < 0 || age > kMemoSeconds) {
        state.scans.clear();
        state.narrowing.clear();
        state.usage.reset();
        state.wholeWords.clear();
        state.version = current;
        state.memoStarted = now;
    }
}

std::optional<std::string> FileIndex::appDisplayName(const FileRecord& record) {
    if (record.kind != FileKind::app) return std::nullopt;
    SearchState& state = searchState();
    if (!state.displayNames) return std::nullopt;
    auto found = state.displayCache.find(record.path);
    if (found != state.displayCache.end() && found->second.modified == record.modified.secondsSince1970) {
        return found->second.name;
    }
    SearchState::DisplayName entry;
    entry.modified = record.modified.secondsSince1970;
    entry.name = state.displayNames->displayName(record.path);
    if (entry.name && entry.name->empty()) entry.name.reset();
    state.displayCache[record.path] = entry;
    return entry.name;
}

// MARK: - Pieces

std::optional<std::string> FileIndex::matchExpression(const std::vector<std::string>& words, bool any,
                                                      bool nameOnly, const PhraseMaker& phrase) {
    std::vector<std::string> phrases;
    for (const std::string& word : words) {
        std::vector<std::string> pieces = TermMatch::pieces(word);
        if (!pieces.empty()) phrases.push_back(phrase ? phrase(pieces) : SearchRows::prefixPhrase(pieces));
    }
    if (phrases.empty()) return std::nullopt;
    std::string expression = text::join(phrases, any ? " OR " : " AND ");
    if (nameOnly) expression = "{name} : (" + expression + ")";
    return expression;
}

FileRecord FileIndex::record(const Statement& row) {
    FileRecord record;
    record.path = row.text(0);
    record.name = row.text(1);
    record.ext = row.text(2);
    record.kind = fileKind::fromRawValue(row.bytes(3)).value_or(FileKind::other);
    record.size = row.integer(4);
    record.modified = Date(row.real(5));
    return record;
}

Hit FileIndex::hitFor(FileRecord record, const std::vector<std::string>& terms, double rank, double frecency,
                      Date now) {
    double nameScore = Ranker::nameScore(record.name, terms);
    if (record.kind == FileKind::app) {
        if (auto shown = appDisplayName(record))
            nameScore = std::max(nameScore, Ranker::nameScore(*shown, terms));
    }
    Hit hit;
    hit.score = nameScore - rank + frecency + Ranker::recency(record.modified, now) +
                Ranker::kindBoost(record.kind, terms);
    hit.matchedName = nameScore > 0;
    hit.record = std::move(record);
    return hit;
}

// MARK: - Search

std::vector<Hit> FileIndex::search(const Query& query, int limit, Date now) {
    if (limit <= 0 || query.isEmpty()) return {};
    std::vector<std::string> clauses;
    std::vector<Bind> values;
    SearchRows::filterClauses(query, clauses, values);

    const bool oneCharacterTerm = query.terms.size() == 1 && text::graphemeCount(query.terms.front()) == 1;
    const bool nameOnly = query.nameOnly || oneCharacterTerm;
    // Whether a word has a letter, mark or digit to look for.
    const bool hasWords = matchExpression(query.terms, query.matchAny, nameOnly).has_value();

    std::vector<Hit> hits;
    std::shared_ptr<NameIndex> names = this->names();
    refreshMemo(names.get(), now);
    if (names && query.terms.size() == 1 && text::graphemeCount(query.terms.front()) <= 2 &&
        clauses.empty() && query.excluded.empty() && !query.matchAny && !query.exact) {
        hits = nameHits(*names, query.terms.front(), 3 * std::max(limit, 12), false, now);
    } else if (hasWords) {
        if (names && names->count() > searchState().bounds.broadWordFiles) {
            hits = nameOnly ? boundedNameSearch(*names, query, clauses, values, now)
                            : boundedTextSearch(*names, query, clauses, values, now);
        } else {
            const std::string match = *searchExpression(query.terms, query.matchAny, nameOnly);
            std::vector<Bind> bound{Bind(SearchRows::withExclusions(match, query.excluded))};
            bound.insert(bound.end(), values.begin(), values.end());
            const std::string sql = kRankedSelect + SearchRows::joinedClauses(clauses) + kRankedOrder +
                                    std::to_string(SearchRows::statementRows);
            for (Row& row : SearchRows::run(*this, sql, bound)) {
                hits.push_back(hitFor(std::move(row.record), query.terms, row.rank,
                                      SearchRows::frecency(row, now), now));
            }
        }
    } else if (!clauses.empty()) {
        if (names && names->count() > searchState().bounds.broadWordFiles) {
            hits = boundedFilterSearch(query, clauses, values, now);
        } else {
            std::string sql =
                std::string("SELECT ") + kRowColumns +
                ", 0.0, u.count, u.last FROM files f LEFT JOIN usage u ON u.path = f.path WHERE ";
            for (std::size_t i = 0; i < clauses.size(); ++i)
                sql += (i > 0 ? " AND " : "") + clauses[i];
            sql += " ORDER BY f.mtime DESC LIMIT " + std::to_string(SearchRows::statementRows);
            for (Row& row : SearchRows::run(*this, sql, values)) {
                hits.push_back(
                    hitFor(std::move(row.record), query.terms, 0, SearchRows::frecency(row, now), now));
            }
        }
    }

    if (hits.empty() && query.terms.size() == 1 && text::graphemeCount(query.terms.front()) >= 2) {
        hits = initialsMatches(query, now);
    }
    const std::unordered_map<std::string, double> boosts = choiceBoosts(query.raw);
    if (!boosts.empty()) {
        for (Hit& hit : hits) {
            auto found = boosts.find(hit.record.path);
            if (found != boosts.end()) hit.score += found->second;
        }
    }
    sortByScore(hits);
    if (hits.size() > static_cast<std::size_t>(limit)) hits.resize(static_cast<std::size_t>(limit));
    return hits;
}

bool FileIndex::isBroad(const std::vector<std::string>& pieces, Date now) {
    SearchState& state = searchState();
    const std::string key = text::lower(text::join(pieces, " "));
    auto found = state.breadth.find(key);
    if (found != state.breadth.end()) {
        const double age = now.secondsSince(found->second.checked);
        if (age >= 0 && age < kBreadthSeconds) return found->second.broad;
    }
    const std::size_t bound = state.bounds.broadWordFiles;
    auto isMore = [&](const std::string& expression) {
        return matchCount(*this, expression, bound + 1) > bound;
    };
    bool broad = false;
    bool counted = false;
    const std::size_t characters = pieces.size() == 1 ? text::graphemeCount(pieces.front()) : 0;
    if (characters > 3) {
        // The whole word and its first three letters are cheap to count (the index
        // keeps three-letter prefixes). A word that neither decides is expanded in
        // full only when it is long; a shorter one is most likely the beginning of a
        // common word being typed, and counts as broad.
        if (isMore("\"" + pieces.front() + "\"")) {
            broad = counted = true;
        } else if (!isMore(SearchRows::prefixPhrase({text::graphemePrefix(pieces.front(), 3)}))) {
            broad = false;
        } else if (characters < kExpandedWordCharacters) {
            broad = true;
        } else {
            broad = counted = isMore(searchPhrase(pieces));
        }
    } else {
        broad = counted = isMore(searchPhrase(pieces));
    }
    if (state.breadth.size() >= kBreadthWords) state.breadth.clear();
    state.breadth[key] = {broad, counted, now};
    return broad;
}

// MARK: - Name index

std::vector<NameMatch> FileIndex::scan(NameIndex& names, const std::vector<std::string>& words, int limit,
                                       bool anywhere, Date now, std::optional<FileKind> kind) {
    SearchState& state = searchState();
    if (words.empty() || limit <= 0) return {};
    auto prefixOf = [&](const SearchState::Scan& scanned) {
        const std::vector<NameMatch>& all = scanned.matches;
        // A scan for more matches holds the best `limit` first (the top-k order is total).
        return std::vector<NameMatch>(all.begin(), all.begin() + std::min<std::size_t>(all.size(), limit));
    };
    if (words.size() == 1 && !kind) {
        // One word is scanned as the name index's own search, which treats its
        // anywhere flag alike for words of 3 bytes or more.
        NameIndex::Folded folded = NameIndex::fold(words.front());
        std::string key = (anywhere && folded.bytes.size() < 3) ? "a:" : "w:";
        key.append(folded.bytes.begin(), folded.bytes.end());
        auto found = state.scans.find(key);
        if (found == state.scans.end() || found->second.limit < limit) {
            // A search that counted matches anywhere holds every name that the text
            // typed further can match.
            const bool everywhere = anywhere || folded.bytes.size() >= 3;
            const std::string text(folded.bytes.begin(), folded.bytes.end());
            const NameIndex::Rows* within = nullptr;
            for (auto it = state.narrowing.rbegin(); it != state.narrowing.rend() && within == nullptr;
                 ++it) {
                if (it->kind == "s" && it->words.size() == 1 &&
                    text.compare(0, it->words[0].size(), it->words[0]) == 0)
                    within = &it->rows;
            }
            NameIndex::Rows passing;
            SearchState::Scan scanned{limit, names.search(words.front(), limit, true, anywhere, now,
                                                          usageBoosts(now), within,
                                                          everywhere ? &passing : nullptr)};
            if (everywhere && passing.size() <= kNarrowingRows) {
                state.narrowing.push_back({"s", {text}, 0, std::move(passing)});
                if (state.narrowing.size() > kNarrowings) state.narrowing.erase(state.narrowing.begin());
            }
            found = state.scans.insert_or_assign(key, std::move(scanned)).first;
        }
        return prefixOf(found->second);
    }
    // Several words (or one of a kind): all of them at word starts. The same pass
    // also finds the names for each list with one word left out, which loosening
    // asks for next.
    const std::string kindKey = kind ? std::string(fileKind::rawValue(*kind)) : std::string();
    // The memo key of a list of folded words, in any order.
    auto keyOf = [&](std::vector<std::string> folded) {
        std::sort(folded.begin(), folded.end());
        return "m" + kindKey + ":" + text::join(folded, "\x1f");
    };
    std::vector<std::string> folded;
    for (const std::string& word : words) {
        NameIndex::Folded f = NameIndex::fold(word);
        folded.emplace_back(f.bytes.begin(), f.bytes.end());
    }
    const std::string key = keyOf(folded);
    auto found = state.scans.find(key);
    if (found == state.scans.end() || found->second.limit < limit) {
        const std::size_t tolerance = words.size() >= 3 ? 1 : 0;
        // The words typed further since a recent scan, or one word more: only the
        // rows that served that scan can serve this one.
        auto extends = [&](const SearchState::Narrowing& earlier) {
            if (earlier.kind == "s") {
                // A one-word search that counted matches anywhere: when every word
                // is needed, a word typed further from its text narrows the names.
                return tolerance == 0 &&
                       std::any_of(folded.begin(), folded.end(), [&](const std::string& word) {
                           return word.compare(0, earlier.words[0].size(), earlier.words[0]) == 0;
                       });
            }
            if (earlier.kind != kindKey || earlier.tolerance < tolerance) return false;
            if (folded.size() != earlier.words.size() && folded.size() != earlier.words.size() + 1)
                return false;
            for (std::size_t i = 0; i < earlier.words.size(); ++i) {
                if (folded[i].compare(0, earlier.words[i].size(), earlier.words[i]) != 0) return false;
            }
            return true;
        };
        const NameIndex::Rows* within = nullptr;
        for (auto it = state.narrowing.rbegin(); it != state.narrowing.rend() && within == nullptr; ++it) {
            if (extends(*it)) within = &it->rows;
        }
        std::vector<std::vector<std::string>> lists{words};
        if (words.size() >= 3) {
            for (std::size_t skip = 0; skip < words.size(); ++skip) {
                std::vector<std::string> fewer = words;
                fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(skip));
                lists.push_back(std::move(fewer));
            }
        }
        NameIndex::Rows passing;
        std::vector<std::vector<NameMatch>> results =
            names.searchWordLists(lists, limit, now, usageBoosts(now), kind, within, &passing);
        // List l (from 1) leaves out word l - 1.
        for (std::size_t l = 1; l < lists.size(); ++l) {
            std::vector<std::string> fewer = folded;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(l - 1));
            const std::string other = keyOf(std::move(fewer));
            auto existing = state.scans.find(other);
            if (existing == state.scans.end() || existing->second.limit < limit) {
                state.scans.insert_or_assign(other, SearchState::Scan{limit, std::move(results[l])});
            }
        }
        found = state.scans.insert_or_assign(key, SearchState::Scan{limit, std::move(results[0])}).first;
        if (passing.size() <= kNarrowingRows) {
            state.narrowing.push_back({kindKey, std::move(folded), tolerance, std::move(passing)});
            if (state.narrowing.size() > kNarrowings) state.narrowing.erase(state.narrowing.begin());
        }
    }
    return prefixOf(found->second);
}

std::vector<Hit> FileIndex::nameHits(NameIndex& names, std::string_view term, int limit, bool anywhere,
                                     Date now) {
    const std::vector<NameMatch> matches = scan(names, {std::string(term)}, limit, anywhere, now);
    if (matches.empty()) return {};
    std::unordered_map<std::int64_t, double> scores;
    std::vector<std::int64_t> ids;
    scores.reserve(matches.size());
    for (const NameMatch& match : matches) {
        if (scores.emplace(match.id, match.score).second) ids.push_back(match.id);
    }
    std::vector<Row> rows = SearchRows::byId(*this, ids, {}, {});
    std::vector<Hit> hits;
    hits.reserve(rows.size());
    for (Row& row : rows) {
        auto score = scores.find(row.id);
        hits.push_back({std::move(row.record), score == scores.end() ? 0.0 : score->second, true});
    }
    sortByScore(hits);
    return hits;
}

void FileIndex::checkNamesAgainstRows(std::shared_ptr<const AppDisplayNames> displayNames) {
    namesCheck_ = std::move(displayNames);
    namesDisagreed_ = false;
}

void FileIndex::keepRowsTheNamesHold(const std::vector<std::int64_t>& ids, std::vector<Row>& rows) {
    if (!namesCheck_ || ids.empty()) return;
    const std::shared_ptr<NameIndex> names = this->names();
    if (!names) return;
    std::vector<std::pair<std::int64_t, std::string>> entries;
    entries.reserve(rows.size());
    for (const Row& row : rows)
        entries.emplace_back(row.id, NameIndex::withAlternates(row.record.name,
                                                               alternateNames::forRecord(row.record, *namesCheck_)));
    const std::vector<bool> held = names->holdAsNamed(entries);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!held[i]) {
            namesDisagreed_ = true;
            continue;
        }
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    const std::size_t read = rows.size();
    rows.resize(kept);
    // The filters of the statement leave rows out too: whether an id found nothing because its
    // row is gone, the table says.
    const std::unordered_set<std::int64_t> distinct(ids.begin(), ids.end());
    if (namesDisagreed_ || read >= distinct.size()) return;
    std::string list = "[";
    for (const std::int64_t id : distinct) {
        if (list.size() > 1) list += ',';
        list += std::to_string(id);
    }
    list += ']';
    try {
        Statement present = prepared("SELECT COUNT(*) FROM files WHERE id IN (SELECT value FROM json_each(?))");
        present.bind({list});
        if (present.step() && present.integer(0) < static_cast<std::int64_t>(distinct.size()))
            namesDisagreed_ = true;
    } catch (const IndexError&) {
        namesDisagreed_ = true; // nothing tells the rows apart: the names are read afresh
    }
}

const std::unordered_map<std::int64_t, double>& FileIndex::usageBoosts(Date now) {
    SearchState& state = searchState();
    if (state.usage) return *state.usage;
    std::unordered_map<std::int64_t, double> boosts;
    try {
        Statement statement =
            prepared("SELECT f.id, u.count, u.last FROM usage u JOIN files f ON f.path = u.path");
        while (statement.step()) {
            boosts[statement.integer(0)] =
                Ranker::frecency(statement.integer(1), Date(statement.real(2)), now);
        }
    } catch (const IndexError&) {
        static const std::unordered_map<std::int64_t, double> none;
        return none;
    }
    return state.usage.emplace(std::move(boosts));
}

std::vector<Hit> FileIndex::initialsMatches(const Query& query, Date now) {
    const std::string term = text::lower(query.terms.front());
    std::vector<Hit> hits;
    try {
        Statement statement =
            prepared(std::string("SELECT ") + kRowColumns +
                     ", 0.0, u.count, u.last FROM files f LEFT JOIN usage u ON u.path = f.path "
                     "WHERE f.kind = 'app'");
        for (Row& row : SearchRows::read(statement, false)) {
            bool matched = text::hasPrefix(Ranker::initials(row.record.name), term);
            if (!matched) {
                if (auto shown = appDisplayName(row.record))
                    matched = text::hasPrefix(Ranker::initials(*shown), term);
            }
            if (!matched) continue;
            const double score = SearchRows::frecency(row, now) + 5;
            hits.push_back({std::move(row.record), score, true});
        }
    } catch (const IndexError&) {
        return {};
    }
    return hits;
}

// MARK: - Substring search

std::vector<Hit> FileIndex::substringSearch(std::string_view textToFind, int limit, Date now) {
    if (limit <= 0) return {};
    const std::string q = text::lower(text::trimWhitespaceAndNewlines(textToFind));
    if (q.empty()) return {};
    if (text::graphemeCount(q) < 3 && !text::holdsCjk(q)) return {};
    std::shared_ptr<NameIndex> names = this->names();
    refreshMemo(names.get(), now);
    std::vector<Hit> hits;
    if (names) {
        hits = nameHits(*names, q, limit, true, now);
    } else {
        const std::string sql =
            std::string("SELECT ") + kRowColumns +
            ", 0.0, u.count, u.last FROM files f LEFT JOIN usage u ON u.path = f.path WHERE "
            "instr(lower(f.name), ?) > 0 LIMIT " +
            std::to_string(SearchRows::statementRows);
        for (Row& row : SearchRows::run(*this, sql, {Bind(q)})) {
            const double score = SearchRows::frecency(row, now) + 2 +
                                 Ranker::recency(row.record.modified, now) -
                                 0.01 * static_cast<double>(text::graphemeCount(row.record.name));
            hits.push_back({std::move(row.record), score, true});
        }
        sortByScore(hits);
    }
    if (hits.size() > static_cast<std::size_t>(limit)) hits.resize(static_cast<std::size_t>(limit));
    return hits;
}

} // namespace tarvello
