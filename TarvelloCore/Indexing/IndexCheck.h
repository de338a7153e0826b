#pragma once
// The check of a file index behind "Check Index": the database's own integrity
// check, the row counts of its tables and its name list, and a test entry that is
// written, searched for and removed again. It writes, so it runs where writes are
// allowed (the index queue, on the writer connection). It never throws.

#include "Index/Hit.h"
#include "Indexing/IndexHealth.h"
#include "Query/Query.h"
#include "Support/Date.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tarvello {

class Calendar;
class FileIndex;
class RandomSource;

namespace IndexCheck {

// The file search of the same connection: a parsed query, a limit and the time.
using Search = std::function<std::vector<Hit>(const Query& query, int limit, Date now)>;

// Every path of a test entry begins with this folder, which no scan ever writes.
inline constexpr std::string_view canaryFolder = "/.tarvello-selftest/";
inline constexpr std::string_view canaryName = "tarvellocanaryprobe";

// Runs the checks in order: integrity, table counts, the test entry, which is
// looked for with the connection's own file search.
IndexHealth run(FileIndex& index, Date now, const Calendar& calendar, RandomSource& random);
// The same with another search; the tests use it to make the search fail.
IndexHealth run(FileIndex& index, const Search& search, Date now, const Calendar& calendar,
                RandomSource& random);

// Writes a test entry at "/.tarvello-selftest/canary-" and a new UUID, searches
// for its name (limit 3) and removes it again (a failed removal is tried once
// more). True when the entry was found and removed.
bool selfTest(FileIndex& index, Date now, const Calendar& calendar, RandomSource& random);
bool selfTest(FileIndex& index, const Search& search, Date now, const Calendar& calendar,
              RandomSource& random);

} // namespace IndexCheck
} // namespace tarvello
