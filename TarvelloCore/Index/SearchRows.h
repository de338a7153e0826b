#pragma once
// The rows of the file search's statements and how they are read. Every statement
// that returns files selects path, name, ext, kind, size, mtime, a rank value, the
// use count and the last use; the bounded forms add the file id as a tenth column.
// Reading never throws: a failing statement gives the rows read so far. Internal to
// the file index's search side.

#include "Index/FileIndex.h"
#include "Index/FileRecord.h"
#include "Support/Date.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tarvello {

struct Query;

namespace SearchRows {

// Rows read by one full-text, filter or substring statement.
constexpr int statementRows = 300;

// One row of a search statement before it is scored.
struct Row {
    FileRecord record;
    double rank = 0;
    std::optional<std::int64_t> useCount;
    std::optional<Date> lastUse;
    std::int64_t id = 0;
};

// The row the statement stands on; column 9, when `withId`, is the file id.
Row at(FileIndex::Statement& statement, bool withId);
// The rows of a prepared and bound statement, stepped to its end or its first failure.
std::vector<Row> read(FileIndex::Statement& statement, bool withId);
// Prepares, binds and reads a statement; nothing when it cannot be prepared.
std::vector<Row> run(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values,
                     bool withId = false);
// Visits the rows of a statement one by one until `visit` returns false.
void each(FileIndex& index, const std::string& sql, const std::vector<FileIndex::Bind>& values, bool withId,
          const std::function<bool(Row&)>& visit);
// The rows of the given ids that pass the clauses, in the order of the ids, with
// rank 0 and no usage columns (usage comes from the memoised boosts by id).
std::vector<Row> byId(FileIndex& index, const std::vector<std::int64_t>& ids,
                      const std::vector<std::string>& clauses, const std::vector<FileIndex::Bind>& values);

double frecency(const Row& row, Date now);

// The filter clauses of a query with their bound values, in clause order.
void filterClauses(const Query& query, std::vector<std::string>& clauses,
                   std::vector<FileIndex::Bind>& values);
// " AND " before each clause.
std::string joinedClauses(const std::vector<std::string>& clauses);
// A double-quoted phrase of the pieces followed by "*".
std::string prefixPhrase(const std::vector<std::string>& pieces);
// A double-quoted phrase of the pieces.
std::string wholePhrase(const std::vector<std::string>& pieces);
// The match expression without the files whose name or path holds one of the
// excluded words (content is not looked at); unchanged when none yields a phrase.
std::string withExclusions(const std::string& match, const std::vector<std::string>& excluded);

// A budget of SQLite virtual-machine steps for the statements run while it lives,
// checked every `stepsPerCheck` steps: once spent, the running statement is
// interrupted (its reading then stops as at a failure). The handler is removed
// however the statements end.
class StepBudget {
  public:
    static constexpr std::size_t stepsPerCheck = 1000;

    StepBudget(sqlite3* connection, std::size_t steps);
    ~StepBudget();
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;

    // True once a statement was interrupted for want of steps.
    bool spent() const { return spent_; }

  private:
    sqlite3* db_;
    std::size_t checksLeft_;
    bool spent_ = false;
};

} // namespace SearchRows
} // namespace tarvello
