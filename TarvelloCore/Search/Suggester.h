#pragma once
// Turns one typed query and the answers of every row source into the one ordered,
// limited list of panel rows. Stateless; safe to call from any thread.

#include "Actions/RunningApp.h"
#include "Actions/ShortcutItem.h"
#include "Actions/Snippet.h"
#include "Actions/UserAlias.h"
#include "Actions/UserScript.h"
#include "Actions/WebSearch.h"
#include "Clipboard/ClipItem.h"
#include "Clipboard/ClipKind.h"
#include "Index/Hit.h"
#include "Localization/Localization.h"
#include "Search/RowSources.h"
#include "Search/Suggestion.h"
#include "Support/Calendar.h"
#include "Support/Date.h"
#include "Support/Paths.h"
#include "Support/SharedList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvello {

class RandomSource;

namespace Suggester {

// The clipboard history as the builder sees it: the history copy taken for this query,
// searched for a text within a kind, at most `limit` items in their order.
using ClipSearch =
    std::function<std::vector<ClipItem>(const std::string& query, ClipKind kind, std::size_t limit)>;

// Everything one build reads, copied by the pipeline before the search job starts.
struct Input {
    std::string input;         // the query text as received, not trimmed
    std::vector<Hit> fileHits; // ranked, hidden and vanished files removed
    ClipSearch clips;          // the clipboard history copy
    // Whether clipboard history is on: while it is off, a clipboard query lists no clips, only
    // a hint that says how to turn it on.
    bool clipboardHistory = true;
    SharedList<Snippet> snippets; // shared with the settings, not copied
    SharedList<WebSearch> webSearches;
    std::optional<std::string> clipboardText; // only for "{clipboard}" in snippets
    std::optional<std::string> note;          // the file search's one-line notice
    std::vector<RunningApp> running;
    SharedList<std::string> fallbacks; // the settings' fallback keywords
    SharedList<UserAlias> aliases;
    std::set<std::string> disabledActions;
    std::vector<UserScript> scripts;
    std::vector<ShortcutItem> shortcuts;
    std::int64_t limit = 8; // the settings' result limit, as stored
    Date now;
    Calendar calendar;                      // for snippet dates
    RandomSource* random = nullptr;         // for quick tools; null: the system random source
    std::string locale = l10n::language();  // for the age of clips ("en", "de", "ja", "zh-Hans")
    std::string home = paths::homeFolder(); // for shortened paths
};

// The ordered rows for one query.
std::vector<Suggestion> build(const Input& input, const RowSources& sources);

// Whether the rows build() makes for `input` may show a snippet that holds "{clipboard}": only
// then is the clipboard's text of use to them (Input::clipboardText).
bool showsClipboard(std::string_view input, const SharedList<Snippet>& snippets, const RowSources& sources);

// The text to search the clipboard history for when the query addresses it ("clip" or
// "cb", alone or followed by one space and search text), else nothing.
std::optional<std::string> clipboardQuery(std::string_view text);

// The kind filter and the search text of a clipboard query ("links"/"link" or "text" as
// its first word).
std::pair<ClipKind, std::string> clipboardFilter(std::string_view query);

// The text on one line (runs of white space and line breaks become one space), at most
// `maximum` user-perceived characters, cut with "…".
std::string oneLine(std::string_view text, std::size_t maximum);

// How long ago `date` was: "just now" under 90 seconds (or in the future), else a short
// relative text in the given locale ("5 min. ago").
std::string relative(Date date, Date now, std::string_view locale);

// The path with a leading home folder written as "~".
std::string shortenedPath(std::string_view path, std::string_view home);

// The row of one file hit: its name over its shortened path; an application's row
// carries the desktop's name for it over what it is (RowSources::describeApp).
Suggestion fileRow(const FileRecord& record, const RowSources& sources, std::string_view home);

// The row of one alias; nothing when the alias has no address.
std::optional<Suggestion> aliasRow(const UserAlias& alias, const RowSources& sources, Date now,
                                   std::string_view home);

} // namespace Suggester
} // namespace tarvello
