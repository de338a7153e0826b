#pragma once
// The file search the per-query pipeline runs on the reader connection: the typed text
// to ranked hits, with the spelling corrections made and whether the query was loosened.
// The engine reaches it through this one function type, so that tests can watch or
// replace it; the engine's default is the loosened search.

#include "Index/Hit.h"
#include "Support/Calendar.h"
#include "Support/Date.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvello {

class FileIndex;

struct FileSearchResult {
    std::vector<Hit> hits; // best first, at most the limit asked for
    // Each word taken for a misspelling, as typed, and its replacement, in the order the
    // corrections are to be applied to the note.
    std::vector<std::pair<std::string, std::string>> corrected;
    bool relaxed = false; // some hits come from a loosened query

    friend bool operator==(const FileSearchResult&, const FileSearchResult&) = default;
};

// (reader connection, typed text, limit, now, loosen, calendar) → result. Called only
// while the engine's reader lock is held. Never throws towards the pipeline: a failing
// search gives fewer or no hits.
using FileSearcher = std::function<FileSearchResult(FileIndex& reader, std::string_view text, int limit,
                                                    Date now, bool loosen, const Calendar& calendar)>;

// The loosened file search (SmartSearch) with its corrections in the order of its map.
FileSearchResult smartFileSearch(FileIndex& reader, std::string_view text, int limit, Date now, bool loosen,
                                 const Calendar& calendar);

} // namespace tarvello
