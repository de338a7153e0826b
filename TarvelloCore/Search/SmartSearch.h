#pragma once
// The file search of one typed query, loosened when the plain search finds too
// little: a single word is blended with the names that contain it, several words
// with the names that cover most of them, and a thin result climbs a ladder of
// looser queries (the kind word as a word, the name substring, spelling
// corrections, one word dropped, any word). A query with explicit syntax (quotes,
// "name:" or "size:", "OR", "-word") is searched as typed.
//
// Stateless; it reaches the index only through its search operations and never
// writes to it. The caller governs the connection (the engine's reader lock).

#include "Index/FileRecord.h"
#include "Query/Query.h"
#include "Search/SmartResult.h"
#include "Support/Calendar.h"
#include "Support/Date.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class FileIndex;

namespace SmartSearch {

// Searches `text` for at most `limit` hits; `calendar` reads its date words.
// With `loosen` false only the plain search runs.
SmartResult search(FileIndex& index, std::string_view text, int limit, Date now, bool loosen,
                   const Calendar& calendar);

// How many of the words the record covers through its name and its folder.
int nameCoverage(const FileRecord& record, const std::vector<std::string>& terms);

// Whether the record meets every filter of the query.
bool passesFilters(const FileRecord& record, const Query& query);

// Word → the extensions it stands for ("markdown" → "md", "markdown"), 15 rows.
const std::map<std::string, std::vector<std::string>>& extensionAliases();

// The 60 words the any-word search leaves out.
const std::set<std::string>& stopwords();

} // namespace SmartSearch
} // namespace tarvello
