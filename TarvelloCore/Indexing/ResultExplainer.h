#pragma once
// Why a file row was shown for a query, in plain sentences: which words matched
// the name or the folder, which kind was asked for, how often it was opened.

#include "Index/FileRecord.h"
#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class Calendar;

namespace ResultExplainer {

// The explanation for the row's file record and the query as typed, parsed at
// `now` in `calendar`. `uses` is how often the file was opened; without it the
// opened-count sentence is left out. Never fails.
std::string explain(const FileRecord& record, std::string_view query, std::optional<std::int64_t> uses,
                    Date now, const Calendar& calendar);

// The words, each in curly quotes, joined as a list in the program's language
// ("“report” and “work”").
std::string quoted(const std::vector<std::string>& words);

} // namespace ResultExplainer
} // namespace tarvello
