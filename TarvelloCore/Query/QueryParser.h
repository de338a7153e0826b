#pragma once
// Turns the text typed into the panel into a Query. Never fails: whatever is
// not recognised stays a search word.

#include "Query/Query.h"
#include "Support/Calendar.h"
#include "Support/Date.h"

#include <string_view>

namespace tarvello::QueryParser {

Query parse(std::string_view text, Date now, const Calendar& calendar);

} // namespace tarvello::QueryParser
