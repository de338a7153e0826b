// The read side of the file index: ranked search, the name-substring search and
// the boosts learned from the user's choices.
//
// A search over a large index is kept to a candidate set. With a name index
// attached that holds more names than SearchBounds::broadWordFiles, every typed word
// is first classified: a word of fewer than 3 characters is short; a word that the
// full-text index finds in more files than that bound is broad, and so is a word of
// fewer than 7 characters whose first three letters are that common (most likely a
// common word being typed; counting it would expand it over the whole table); any
// other word is narrow. Only narrow words go to the full-text index, whose matches
// (bounded by the narrow word) are ranked by bm25; short and broad words are matched
// against the words of the names and folders of those candidates. When no word is
// narrow, the candidates come from the full-text index for the words' first three
// letters (when that finds few files) or from the name index, scored without text
// relevance. So no statement ranks more rows than the bound, and no broad word is
// expanded over the whole full-text table.
//
// The name-index scans of one state of the index are kept for a few seconds, and
// the names that served a scan narrow the next one when the same words are typed
// further (or one word is added): while typing, only the first keystroke of a word
// scans all names.

#include "Index/FileIndex.h"

#include "Index/FileIndexSearchState.h"
#include "Index/NameIndex.h"
#include "Index/Ranker.h"
#include "Index/TermMatch.h"
#include "Platform/AppDisplayNames.h"
#include "Query/Query.h"
#include "Support/Paths.h"
#include "Support/Text.h"
#include "Support/Words.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace tarvello {

namespace {

// Rows read by one full-text, filter or substring statement.
constexpr int kStatementRows = 300;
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
// How often the walk of a filter-only search checks its budget (virtual-machine steps).
constexpr std::size_t kStepsPerCheck = 1000;
// The first scalar of the CJK blocks, whose words are short.
constexpr char32_t kCjkStart = 0x2E81;

constexpr const char* kRowColumns = "f.path,f.name,f.ext,f.kind,f.size,f.mtime";
constexpr const char* kRankedSelect =
    "SELECT f.path,f.name,f.ext,f.kind,f.size,f.mtime, bm25(fts,10.0,3.0,1.0), u.count, u.last FROM fts JOIN "
    "files f "
    "ON f.id = fts.rowid LEFT JOIN usage u ON u.path = f.path WHERE fts MATCH ?";
constexpr const char* kRankedOrder = " ORDER BY bm25(fts,10.0,3.0,1.0) LIMIT ";
// The bounded form: the file id in place of the usage columns, which come from the
// memoised usage boosts.
constexpr const char* kBoundedRankedSelect = "SELECT f.path,f.name,f.ext,f.kind,f.size,f.mtime, "
                                             "bm25(fts,10.0,3.0,1.0), NULL, NULL, f.id FROM fts JOIN files f "
                                             "ON f.id = fts.rowid WHERE fts MATCH ?";

// One row of a search statement before it is scored.
struct Row {
    FileRecord record;
    double rank = 0;
    std::optional<std::int64_t> useCount;
    std::optional<Date> lastUse;
    std::int64_t id = 0;
};

// The row the statement stands on: the record, then its rank, use count and last
// use in columns 6 to 8; column 9, when `withId`, is the file id.
Row rowAt(FileIndex::Statement& statement, bool withId) {
    Row row;
    row.record = FileIndex::record(statement);
    row.rank = statement.real(6);
    if (!statement.isNull(7)) row.useCount = statement.integer(7);
    if (!statement.isNull(8)) row.lastUse = Date(statement.real(8));
    if (withId) row.id = statement.integer(9);
    return row;
}

// Reads the rows of a prepared and bound statement; stepping stops at the first
// failure, keeping what was read.
std::vector<Row> readRows(FileIndex::Statement& statement, bool withId) {
    std::vector<Row> rows;
    try {
        while (statement.step())
            rows.push_back(rowAt(statement, withId));
    } catch (const IndexError&) {
        // The rows read so far.
    }
    return rows;
}

// Visits the rows of a statement one by one until `visit` returns false.
void eachRow(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values,
             bool withId, const std::function<bool(Row&)>& visit) {
    try {
        FileIndex::Statement statement = index.prepared(sql);
        statement.bind(values);
        while (statement.step()) {
            Row row = rowAt(statement, withId);
            if (!visit(row)) break;
        }
    } catch (const IndexError&) {
        // The rows visited so far.
    }
}

std::vector<Row> runRows(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values,
                         bool withId = false) {
    try {
        FileIndex::Statement statement = index.prepared(sql);
        statement.bind(values);
        return readRows(statement, withId);
    } catch (const IndexError&) {
        return {};
    }
}

// The rows of the given ids that pass the clauses, in the order of the ids.
std::vector<Row> rowsById(FileIndex& index, const std::vector<std::int64_t>& ids,
                          const std::vector<std::string>& clauses,
                          const std::vector<FileIndex::Bind>& values) {
    if (ids.empty()) return {};
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) list += ',';
        list += std::to_string(ids[i]);
    }
    list += ']';
    // Usage comes from the memoised boosts by id, not from a join.
    std::string sql = std::string("SELECT ") + kRowColumns +
                      ", 0.0, NULL, NULL, f.id FROM files f WHERE f.id IN (SELECT value FROM json_each(?))";
    for (const std::string& clause : clauses)
        sql += " AND " + clause;
    std::vector<FileIndex::Bind> bound;
    bound.reserve(values.size() + 1);
    bound.emplace_back(std::move(list));
    bound.insert(bound.end(), values.begin(), values.end());
    std::vector<Row> rows = runRows(index, sql, bound, true);

    std::unordered_map<std::int64_t, std::size_t> order;
    order.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        order.emplace(ids[i], i);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return order[a.id] < order[b.id]; });
    return rows;
}

// The ids of at most `atMost` rows matching the expression, in the table's order.
std::vector<std::int64_t> matchingIds(FileIndex& index, const std::string& match, std::size_t atMost) {
    std::vector<std::int64_t> ids;
    try {
        FileIndex::Statement statement = index.prepared("SELECT rowid FROM fts WHERE fts MATCH ? LIMIT ?");
        statement.bind({match, static_cast<std::int64_t>(atMost)});
        while (statement.step())
            ids.push_back(statement.integer(0));
    } catch (const IndexError&) {
        // The ids read so far.
    }
    return ids;
}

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

double frecencyOf(const Row& row, Date now) {
    return Ranker::frecency(row.useCount.value_or(0), row.lastUse, now);
}

std::string prefixPhrase(const std::vector<std::string>& pieces) {
    return "\"" + text::join(pieces, " ") + "\"*";
}

std::string likeEscaped(std::string_view folder) {
    std::string out = "%";
    for (char c : folder) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

// The filter clauses of a query with their bound values, in clause order.
void filterClauses(const Query& query, std::vector<std::string>& clauses,
                   std::vector<FileIndex::Bind>& values) {
    if (query.kind) {
        clauses.emplace_back("f.kind = ?");
        values.emplace_back(fileKind::rawValue(*query.kind));
    }
    if (!query.extensions.empty()) {
        std::string clause = "f.ext IN (";
        bool first = true;
        for (const std::string& ext : query.extensions) { // a std::set: sorted ascending
            clause += first ? "?" : ",?";
            first = false;
            values.emplace_back(ext);
        }
        clause += ")";
        clauses.push_back(std::move(clause));
    }
    if (query.folder) {
        clauses.emplace_back("f.path LIKE ? ESCAPE '\\'");
        values.emplace_back(likeEscaped(*query.folder));
    }
    if (query.modifiedAfter) {
        clauses.emplace_back("f.mtime >= ?");
        values.emplace_back(query.modifiedAfter->secondsSince1970);
    }
    if (query.modifiedBefore) {
        clauses.emplace_back("f.mtime < ?");
        values.emplace_back(query.modifiedBefore->secondsSince1970);
    }
    if (query.minSize) {
        clauses.emplace_back("f.size >= ?");
        values.emplace_back(*query.minSize);
    }
    if (query.maxSize) {
        clauses.emplace_back("f.size <= ?");
        values.emplace_back(*query.maxSize);
    }
}

std::string joinedClauses(const std::vector<std::string>& clauses) {
    std::string out;
    for (const std::string& clause : clauses)
        out += " AND " + clause;
    return out;
}

bool holdsCjk(std::string_view s) {
    for (char32_t c : text::toUtf32(s)) {
        if (c >= kCjkStart) return true;
    }
    return false;
}

void sortByScore(std::vector<Hit>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
}

// A typed word as the bounded search sees it.
struct Word {
    std::string typed;
    std::vector<std::string> pieces; // as typed
    std::vector<std::string> folded; // folded pieces
    enum class Breadth { shortWord, narrow, broad } breadth = Breadth::narrow;
};

// The folded words of a record's name (as the full-text name column holds them)
// and of its path.
struct RecordWords {
    std::vector<std::string> name;
    std::vector<std::string> path;

    explicit RecordWords(const FileRecord& record)
        : name(TermMatch::foldedWords(FileIndex::nameColumn(record.name, {}))),
          path(TermMatch::foldedWords(words::spaced(record.path))) {}

    bool has(const std::vector<std::string>& folded, bool nameOnly) const {
        return TermMatch::matches(name, folded) || (!nameOnly && TermMatch::matches(path, folded));
    }
};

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
                                                      bool nameOnly) {
    std::vector<std::string> phrases;
    for (const std::string& word : words) {
        std::vector<std::string> pieces = TermMatch::pieces(word);
        if (!pieces.empty()) phrases.push_back(prefixPhrase(pieces));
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
    filterClauses(query, clauses, values);

    const bool oneCharacterTerm = query.terms.size() == 1 && text::graphemeCount(query.terms.front()) == 1;
    const bool nameOnly = query.nameOnly || oneCharacterTerm;
    const std::optional<std::string> match = matchExpression(query.terms, query.matchAny, nameOnly);

    std::vector<Hit> hits;
    std::shared_ptr<NameIndex> names = this->names();
    refreshMemo(names.get(), now);
    if (names && query.terms.size() == 1 && text::graphemeCount(query.terms.front()) <= 2 &&
        clauses.empty() && query.excluded.empty() && !query.matchAny && !query.exact) {
        hits = nameHits(*names, query.terms.front(), 3 * std::max(limit, 12), false, now);
    } else if (match) {
        if (names && names->count() > searchState().bounds.broadWordFiles) {
            hits = boundedSearch(*names, query, clauses, values, nameOnly, now);
        } else {
            std::string expression = *match;
            if (!query.excluded.empty()) {
                if (auto excluded = matchExpression(query.excluded, true, false)) {
                    expression = "(" + expression + ") NOT {name path} : (" + *excluded + ")";
                }
            }
            std::vector<Bind> bound{Bind(expression)};
            bound.insert(bound.end(), values.begin(), values.end());
            const std::string sql =
                kRankedSelect + joinedClauses(clauses) + kRankedOrder + std::to_string(kStatementRows);
            for (Row& row : runRows(*this, sql, bound)) {
                hits.push_back(
                    hitFor(std::move(row.record), query.terms, row.rank, frecencyOf(row, now), now));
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
            sql += " ORDER BY f.mtime DESC LIMIT " + std::to_string(kStatementRows);
            for (Row& row : runRows(*this, sql, values)) {
                hits.push_back(hitFor(std::move(row.record), query.terms, 0, frecencyOf(row, now), now));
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

std::vector<Hit> FileIndex::boundedSearch(NameIndex& names, const Query& query,
                                          const std::vector<std::string>& clauses,
                                          const std::vector<Bind>& values, bool nameOnly, Date now) {
    const SearchBounds bounds = searchState().bounds;
    std::vector<Word> words;
    for (const std::string& term : query.terms) {
        Word word;
        word.typed = term;
        word.pieces = TermMatch::pieces(term);
        if (word.pieces.empty()) continue; // as in the match expression
        word.folded = TermMatch::foldedWords(term);
        std::size_t characters = 0;
        for (const std::string& piece : word.pieces)
            characters += text::graphemeCount(piece);
        if (characters < 3) {
            word.breadth = Word::Breadth::shortWord;
        } else {
            word.breadth = isBroad(word.pieces, now) ? Word::Breadth::broad : Word::Breadth::narrow;
        }
        words.push_back(std::move(word));
    }
    std::vector<std::vector<std::string>> excluded;
    for (const std::string& word : query.excluded) {
        std::vector<std::string> folded = TermMatch::foldedWords(word);
        if (!folded.empty()) excluded.push_back(std::move(folded));
    }
    std::vector<const Word*> narrow;
    std::vector<const Word*> rest;
    for (const Word& word : words)
        (word.breadth == Word::Breadth::narrow ? narrow : rest).push_back(&word);

    // Whether a row holds every word of `check` in its name or folders (only one of
    // them with `any`) and no excluded word in its name or path.
    auto passes = [&](const FileRecord& record, const std::vector<const Word*>& check, bool any) {
        if (check.empty() && excluded.empty()) return true;
        const RecordWords recordWords(record);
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
    };

    const std::unordered_map<std::int64_t, double>& usage = usageBoosts(now);
    std::vector<Hit> hits;
    std::unordered_set<std::string> seen;
    auto take = [&](Row& row) {
        if (!seen.insert(row.record.path).second) return;
        auto used = usage.find(row.id);
        const double frecency = used == usage.end() ? 0.0 : used->second;
        hits.push_back(hitFor(std::move(row.record), query.terms, row.rank, frecency, now));
    };
    // The full-text matches of the narrow words, by relevance: at most `rows`, of
    // which the first `keep` that pass `check` are taken.
    auto rankedNarrow = [&](bool any, std::size_t rows, std::size_t keep,
                            const std::vector<const Word*>& check) {
        std::vector<std::string> typed;
        for (const Word* word : narrow)
            typed.push_back(word->typed);
        std::vector<Bind> bound{Bind(*matchExpression(typed, any, nameOnly))};
        bound.insert(bound.end(), values.begin(), values.end());
        std::size_t kept = 0;
        eachRow(*this, kBoundedRankedSelect + joinedClauses(clauses) + kRankedOrder + std::to_string(rows),
                bound, true, [&](Row& row) {
                    if (!passes(row.record, check, false)) return true;
                    take(row);
                    return ++kept < keep;
                });
    };
    // The rows of name-index matches that pass.
    auto fromNames = [&](const std::vector<NameMatch>& matches, const std::vector<const Word*>& check,
                         bool any) {
        std::vector<std::int64_t> ids;
        ids.reserve(matches.size());
        for (const NameMatch& m : matches)
            ids.push_back(m.id);
        for (Row& row : rowsById(*this, ids, clauses, values)) {
            if (passes(row.record, check, any)) take(row);
        }
    };
    const std::size_t candidates = bounds.nameCandidates * (clauses.empty() ? 1 : 3);

    if (query.matchAny) {
        // Alternatives: the narrow words through the full-text index, each other
        // word through the names that hold it.
        if (!narrow.empty()) rankedNarrow(true, bounds.broadWordFiles * narrow.size(), kStatementRows, {});
        for (const Word* word : rest) {
            fromNames(scan(names, word->folded, static_cast<int>(candidates), false, now, query.kind), {word},
                      true);
        }
        return hits;
    }

    if (!narrow.empty()) {
        // Every match holds the narrowest word, so there are at most `broadWordFiles`.
        rankedNarrow(false, std::max<std::size_t>(bounds.broadWordFiles, kStatementRows), kStatementRows,
                     rest);
        return hits;
    }

    // No narrow word. Several broad words may still meet in few files: ask the
    // full-text index for their first three letters, which its prefix index answers.
    std::vector<std::string> prefixes;
    for (const Word* word : rest) {
        if (word->breadth != Word::Breadth::broad) continue;
        const std::string* longest = nullptr;
        for (const std::string& piece : word->pieces) {
            if (text::graphemeCount(piece) >= 3 && (longest == nullptr || piece.size() > longest->size()))
                longest = &piece;
        }
        if (longest != nullptr) prefixes.push_back(prefixPhrase({text::graphemePrefix(*longest, 3)}));
    }
    // (Names only: the name index below answers exactly that.)
    if (prefixes.size() >= 2 && !nameOnly) {
        const std::string expression = text::join(prefixes, " AND ");
        std::vector<std::int64_t> ids = matchingIds(*this, expression, bounds.prefixCandidates + 1);
        if (ids.size() <= bounds.prefixCandidates) {
            for (Row& row : rowsById(*this, ids, clauses, values)) {
                if (passes(row.record, rest, false)) take(row);
            }
            return hits;
        }
    }
    // Otherwise the names that hold every word.
    std::vector<std::string> scanWords;
    for (const Word* word : rest)
        scanWords.insert(scanWords.end(), word->folded.begin(), word->folded.end());
    fromNames(scan(names, scanWords, static_cast<int>(candidates), false, now, query.kind), rest, false);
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
    sql += " ORDER BY f.mtime DESC LIMIT " + std::to_string(kStatementRows);

    // The walk's budget, checked every kStepsPerCheck steps; the handler is removed
    // however the statement ends.
    struct Budget {
        sqlite3* db;
        std::size_t left;
        Budget(sqlite3* connection, std::size_t checks) : db(connection), left(checks) {
            sqlite3_progress_handler(
                db, static_cast<int>(kStepsPerCheck),
                [](void* context) {
                    auto* budget = static_cast<Budget*>(context);
                    if (budget->left == 0) return 1; // interrupts the statement
                    --budget->left;
                    return 0;
                },
                this);
        }
        ~Budget() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;
    };
    const std::unordered_map<std::int64_t, double>& usage = usageBoosts(now);
    std::optional<Budget> budget;
    if (index == "files_mtime") budget.emplace(db_, bounds.walkSteps / kStepsPerCheck);
    std::vector<Row> rows = runRows(*this, sql, values, true);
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
        } else if (!isMore(prefixPhrase({text::graphemePrefix(pieces.front(), 3)}))) {
            broad = false;
        } else if (characters < kExpandedWordCharacters) {
            broad = true;
        } else {
            broad = counted = isMore(prefixPhrase(pieces));
        }
    } else {
        broad = counted = isMore(prefixPhrase(pieces));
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
    std::vector<Row> rows = rowsById(*this, ids, {}, {});
    std::vector<Hit> hits;
    hits.reserve(rows.size());
    for (Row& row : rows) {
        auto score = scores.find(row.id);
        hits.push_back({std::move(row.record), score == scores.end() ? 0.0 : score->second, true});
    }
    sortByScore(hits);
    return hits;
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
        for (Row& row : readRows(statement, false)) {
            bool matched = text::hasPrefix(Ranker::initials(row.record.name), term);
            if (!matched) {
                if (auto shown = appDisplayName(row.record))
                    matched = text::hasPrefix(Ranker::initials(*shown), term);
            }
            if (!matched) continue;
            const double score = frecencyOf(row, now) + 5;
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
    if (text::graphemeCount(q) < 3 && !holdsCjk(q)) return {};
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
            std::to_string(kStatementRows);
        for (Row& row : runRows(*this, sql, {Bind(q)})) {
            const double score = frecencyOf(row, now) + 2 + Ranker::recency(row.record.modified, now) -
                                 0.01 * static_cast<double>(text::graphemeCount(row.record.name));
            hits.push_back({std::move(row.record), score, true});
        }
        sortByScore(hits);
    }
    if (hits.size() > static_cast<std::size_t>(limit)) hits.resize(static_cast<std::size_t>(limit));
    return hits;
}

// MARK: - Learned choices

std::unordered_map<std::string, double> FileIndex::choiceBoosts(std::string_view typed) {
    const std::string q = normalizedQuery(typed);
    if (q.empty()) return {};
    std::unordered_map<std::string, double> boosts;
    try {
        Statement statement =
            prepared("SELECT path, q, count FROM choices WHERE q = ?1 OR substr(q,1,length(?1)) = ?1 "
                     "OR substr(?1,1,length(q)) = q");
        statement.bind({q});
        const std::size_t typedLength = text::graphemeCount(q);
        while (statement.step()) {
            const std::string_view stored = statement.bytes(1);
            double weight = 0.6;
            if (stored == q) {
                weight = 1.0;
            } else if (typedLength < text::graphemeCount(stored)) {
                weight = 0.8;
            }
            const double count = static_cast<double>(statement.integer(2));
            boosts[statement.text(0)] += std::min(4 * std::log1p(weight * count), 12.0);
        }
    } catch (const IndexError&) {
        return {};
    }
    return boosts;
}

} // namespace tarvello
