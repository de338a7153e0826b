#pragma once
// Snippets: the search by keyword and name, and the expansion of the placeholders
// "{datetime}", "{date}", "{time}" and "{clipboard}". Stateless.

#include "Actions/Snippet.h"
#include "Support/Calendar.h"
#include "Support/Date.h"
#include "Support/SharedList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::SnippetEngine {

// The text trimmed of spaces and tabs and lower-cased must have two characters or more.
// Rank 0: the lower-cased keyword equals it; 1: the keyword begins with it; 2: the
// lower-cased name contains it (the text itself is never searched). Sorted by rank, then
// by the keyword as stored, equal ones in list order; at most `limit`.
std::vector<Snippet> search(std::string_view query, const SharedList<Snippet>& snippets, std::size_t limit);

// Replaces, in this order and case-sensitively, every "{datetime}" ("yyyy-MM-dd HH:mm"),
// "{date}" ("yyyy-MM-dd"), "{time}" ("HH:mm", 24-hour), all in the calendar's time zone
// with Western digits, then every "{clipboard}" with the clipboard text (nothing when
// there is none). Placeholders inside the clipboard text stay as they are.
std::string expand(std::string_view text, const std::optional<std::string>& clipboard, Date now,
                   const Calendar& calendar);

// Whether expanding `text` puts the clipboard's text in: only then is it to be read.
bool needsClipboard(std::string_view text);

} // namespace tarvello::SnippetEngine
