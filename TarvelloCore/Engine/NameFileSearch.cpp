/*
 * Answers a query from file names and the columns of the files table, without reading any file
 * content. The text is parsed into terms and filters, candidate rows are fetched, and one shared
 * check decides which of them become hits. Candidates come from the name index when it is loaded
 * and all terms must match, otherwise from the table itself, newest first. Both ways ask for more
 * candidates than wanted hits and stop at the limit. A database error ends the search with the
 * hits gathered so far.
 */
#include "Engine/FileSearcher.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Query/Query.h"
#include "Query/QueryParser.h"
#include "Support/Text.h"

#include <algorithm>

namespace tarvello::NameFileSearch {

namespace {

// Matches asked of the name index per wanted hit, so that filters can drop some.
constexpr int overfetch = 8;

// readRecord reads these columns by position, so the two change together. The trailing space lets
// a clause be appended directly.
constexpr const char* recordColumns = "SELECT path, name, ext, kind, size, mtime FROM files ";

FileRecord readRecord(const FileIndex::Statement& row) {
    FileRecord record;
    record.path = row.text(0);
    record.name = row.text(1);
    record.ext = row.text(2);
    record.kind = fileKind::fromRawValue(row.bytes(3)).value_or(FileKind::other);
    record.size = row.integer(4);
    record.modified = Date(row.real(5));
    return record;
}

// Expects the terms already lowercased, since only the name is lowered here before the
// case-sensitive find. The folder filter matches anywhere in the path, the excluded words only in
// the name.
bool passes(const FileRecord& record, const Query& query, const std::vector<std::string>& loweredTerms) {
    if (query.kind && record.kind != *query.kind) return false;
    if (!query.extensions.empty() && !query.extensions.count(text::lower(record.ext))) return false;
    if (query.folder && !text::containsIgnoringCase(record.path, *query.folder)) return false;
    if (query.modifiedAfter && record.modified < *query.modifiedAfter) return false;
    // The upper time bound is exclusive, the lower one inclusive; both size bounds are inclusive.
    if (query.modifiedBefore && !(record.modified < *query.modifiedBefore)) return false;
    if (query.minSize && record.size < *query.minSize) return false;
    if (query.maxSize && record.size > *query.maxSize) return false;
    for (const std::string& word : query.excluded)
        if (text::containsIgnoringCase(record.name, word)) return false;
    const std::string name = text::lower(record.name);
    if (query.matchAny) {
        // any_of over no terms is false, so without this line a query of filters alone would find
        // nothing.
        if (loweredTerms.empty()) return true;
        return std::any_of(loweredTerms.begin(), loweredTerms.end(),
                           [&](const std::string& term) { return name.find(term) != std::string::npos; });
    }
    return std::all_of(loweredTerms.begin(), loweredTerms.end(),
                       [&](const std::string& term) { return name.find(term) != std::string::npos; });
}

} // namespace

FileSearchResult search(FileIndex& reader, std::string_view text, int limit, Date now, bool, const Calendar& calendar) {
    FileSearchResult result;
    if (limit <= 0) return result;
    const Query query = QueryParser::parse(text, now, calendar);
    if (query.isEmpty()) return result;
    std::vector<std::string> terms;
    for (const std::string& term : query.terms)
        terms.push_back(text::lower(term));

    try {
        std::shared_ptr<NameIndex> names = reader.names();
        // With matchAny a single lead word would miss names that hold only another term.
        if (names && !terms.empty() && !query.matchAny) {
            // The longest word finds the candidates; the others and the filters narrow them.
            const std::string& lead = *std::max_element(
                terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
            const auto matches = names->search(lead, limit * overfetch, terms.size() == 1, false, now);
            for (const NameMatch& match : matches) {
                FileIndex::Statement row = reader.prepared(std::string(recordColumns) + "WHERE id = ?");
                row.bind({match.id});
                // A match whose row is no longer in the table is skipped.
                if (!row.step()) continue;
                FileRecord record = readRecord(row);
                if (!passes(record, query, terms)) continue;
                result.hits.push_back(Hit{std::move(record), match.score, true});
                if (static_cast<int>(result.hits.size()) >= limit) break;
            }
            return result;
        }
        // Without a name index (or for filters alone): the newest rows that pass.
        std::string sql = std::string(recordColumns);
        std::vector<FileIndex::Bind> values;
        if (!terms.empty() && !query.matchAny) {
            // Only the first term narrows the rows here; passes checks the others.
            sql += "WHERE instr(lower(name), ?) > 0 ";
            values.emplace_back(terms.front());
        }
        sql += "ORDER BY mtime DESC LIMIT ?";
        // Widened before multiplying. A limit of 20 reads at most 20 * 8 * 4 = 640 rows.
        values.emplace_back(static_cast<std::int64_t>(limit) * overfetch * 4);
        FileIndex::Statement rows = reader.prepared(sql);
        rows.bind(values);
        while (rows.step() && static_cast<int>(result.hits.size()) < limit) {
            FileRecord record = readRecord(rows);
            if (!passes(record, query, terms)) continue;
            const bool named = !terms.empty();
            // The score is 0 for every hit here, so the order stays newest first.
            result.hits.push_back(Hit{std::move(record), 0, named});
        }
    } catch (const IndexError&) {
    }
    return result;
}

} // namespace tarvello::NameFileSearch
