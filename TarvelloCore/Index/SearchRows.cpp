/*
 * Builds the pieces of the file search's SQL and turns statement results into rows. Results pass
 * through one function that reads columns by position, so each SELECT must keep the same column
 * order. Filters are gathered as clause texts and values side by side, joined onto an existing
 * WHERE, and bound in that same order. A database error is not passed on: the caller gets the rows
 * obtained before it. The remaining helpers write full-text match expressions and limit how long a
 * statement may run.
 */
#include "Index/SearchRows.h"

#include "Index/Ranker.h"
#include "Query/Query.h"
#include "Support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

namespace tarvello::SearchRows {

namespace {

// Takes positions 0 to 5. The columns after it are read by number, so adding one here shifts them
// all.
constexpr const char* kRowColumns = "f.path,f.name,f.ext,f.kind,f.size,f.mtime";

// A LIKE pattern that finds the text anywhere in a path. Wildcards in the text are escaped to
// stand for themselves: "a_b" becomes "%a\_b%", to be used with ESCAPE '\'.
std::string likeEscaped(std::string_view folder) {
    std::string out = "%";
    for (char c : folder) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

} // namespace

// Expects the rank at 6, the use count at 7, the last use at 8 and, with withId, the file id at 9.
// NULL in 7 or 8 leaves the field unset, which is how a file without recorded use appears.
Row at(FileIndex::Statement& statement, bool withId) {
    Row row;
    row.record = FileIndex::record(statement);
    row.rank = statement.real(6);
    if (!statement.isNull(7)) row.useCount = statement.integer(7);
    if (!statement.isNull(8)) row.lastUse = Date(statement.real(8));
    if (withId) row.id = statement.integer(9);
    return row;
}

std::vector<Row> read(FileIndex::Statement& statement, bool withId) {
    std::vector<Row> rows;
    try {
        while (statement.step())
            rows.push_back(at(statement, withId));
    } catch (const IndexError&) {
        // The rows read so far.
    }
    return rows;
}

// Holds one row at a time. The visitor may change or move from the row, and returning false ends
// the walk without stepping further.
void each(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values, bool withId,
          const std::function<bool(Row&)>& visit) {
    try {
        FileIndex::Statement statement = index.prepared(sql);
        statement.bind(values);
        while (statement.step()) {
            Row row = at(statement, withId);
            if (!visit(row)) break;
        }
    } catch (const IndexError&) {
        // The rows visited so far.
    }
}

// Reading handles its own errors and keeps its partial rows, so the catch here is for preparing
// and binding, where there are no rows yet.
std::vector<Row> run(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values,
                     bool withId) {
    try {
        FileIndex::Statement statement = index.prepared(sql);
        statement.bind(values);
        return read(statement, withId);
    } catch (const IndexError&) {
        return {};
    }
}

// Fetches the rows for the ids that also meet the clauses, in the order of ids. Ids without a
// matching row are simply absent from the result.
std::vector<Row> byId(FileIndex& index, const std::vector<std::int64_t>& ids,
                      const std::vector<std::string>& clauses, const std::vector<FileIndex::Bind>& values) {
    if (ids.empty()) return {};
    // The ids travel as one JSON text, such as "[7,3]", bound to a single parameter. The SQL
    // therefore stays the same for any number of ids and does not meet the limit on parameters.
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) list += ',';
        list += std::to_string(ids[i]);
    }
    list += ']';
    // The constants fill the rank, use count and last use positions, so that f.id lands at
    // position 9.
    std::string sql = std::string("SELECT ") + kRowColumns +
                      ", 0.0, NULL, NULL, f.id FROM files f WHERE f.id IN (SELECT value FROM json_each(?))";
    sql += joinedClauses(clauses);
    // The id list is bound first, because its placeholder stands before those of the clauses.
    std::vector<FileIndex::Bind> bound;
    bound.reserve(values.size() + 1);
    bound.emplace_back(std::move(list));
    bound.insert(bound.end(), values.begin(), values.end());
    std::vector<Row> rows = run(index, sql, bound, true);
    index.keepRowsTheNamesHold(ids, rows);

    std::unordered_map<std::int64_t, std::size_t> order;
    order.reserve(ids.size());
    // A repeated id keeps its first place, as emplace does not overwrite: 7, 3, 7 gives 7 place 0
    // and 3 place 1.
    for (std::size_t i = 0; i < ids.size(); ++i)
        order.emplace(ids[i], i);
    // The query has no ORDER BY, so the wanted order is restored here.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return order[a.id] < order[b.id]; });
    return rows;
}

// A missing use count becomes 0, for which the formula gives 0.
double frecency(const Row& row, Date now) {
    return Ranker::frecency(row.useCount.value_or(0), row.lastUse, now);
}

// Appends to both vectors. Each clause is added together with its values, in the order of its
// placeholders; reordering one without the other would bind values to the wrong columns.
void filterClauses(const Query& query, std::vector<std::string>& clauses,
                   std::vector<FileIndex::Bind>& values) {
    if (query.kind) {
        clauses.emplace_back("f.kind = ?");
        values.emplace_back(fileKind::rawValue(*query.kind));
    }
    // An empty set means no restriction, whereas an empty IN list would match no row. Two
    // extensions give "f.ext IN (?,?)".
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
    // The start is included and the end is not, so adjoining periods share no file. The size
    // bounds further down are both included.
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

// Each clause brings its own leading AND, so the result must follow a condition already in the
// WHERE; without clauses it is empty.
std::string joinedClauses(const std::vector<std::string>& clauses) {
    std::string out;
    for (const std::string& clause : clauses)
        out += " AND " + clause;
    return out;
}

// The star applies to the last word of the phrase: "annual rep"* finds "annual report".
std::string prefixPhrase(const std::vector<std::string>& pieces) {
    return wholePhrase(pieces) + "*";
}

// The pieces must not hold a double quote, which would end the phrase early.
std::string wholePhrase(const std::vector<std::string>& pieces) {
    std::string phrase = "\"";
    phrase += text::join(pieces, " ");
    phrase += '"';
    return phrase;
}

// NOT binds more tightly than AND and OR in a match expression, so both sides are put in
// parentheses. When the excluded words yield no expression, the match is returned unchanged.
std::string withExclusions(const std::string& match, const std::vector<std::string>& excluded) {
    if (excluded.empty()) return match;
    const std::optional<std::string> expression = FileIndex::matchExpression(excluded, true, false);
    if (!expression) return match;
    return "(" + match + ") NOT {name path} : (" + *expression + ")";
}

// SQLite calls the handler after about every stepsPerCheck instructions. The division rounds down:
// if stepsPerCheck were 1000, a budget of 2500 would allow 2 checks and the third would interrupt.
// A connection has one such handler, and this one keeps the object's address, so the object must
// not move while it is installed.
StepBudget::StepBudget(sqlite3* connection, std::size_t steps)
    : db_(connection), checksLeft_(steps / stepsPerCheck) {
    sqlite3_progress_handler(
        db_, static_cast<int>(stepsPerCheck),
        [](void* context) {
            auto* budget = static_cast<StepBudget*>(context);
            if (budget->checksLeft_ == 0) {
                // Records that the budget ran out, which tells this interruption from other
                // errors.
                budget->spent_ = true;
                return 1; // interrupts the statement
            }
            --budget->checksLeft_;
            return 0;
        },
        this);
}

// Removes the handler before the object it points to is gone; the connection must still be open
// here.
StepBudget::~StepBudget() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

} // namespace tarvello::SearchRows
