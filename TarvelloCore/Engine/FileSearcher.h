#pragma once
// The file search the per-query pipeline runs on the reader connection: the typed text
// to ranked hits, with the spelling corrections made and whether the query was loosened.
// The engine reaches it through this one function type so that the loosened search can
// be plugged in where it lives and tests can count or replace it.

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
using FileSearcher = std::function<FileSearchResult(FileIndex& reader, std::string_view text, int limit, Date now,
                                                    bool loosen, const Calendar& calendar)>;

namespace NameFileSearch {

// The plain search over file names: the parsed query's words against the shared name
// index (or the names table while no name index is attached), then the query's kind,
// extension, folder, date, size and exclusion filters. It never loosens. This is the
// engine's search until the ranked full-text search with loosening is wired in.
FileSearchResult search(FileIndex& reader, std::string_view text, int limit, Date now, bool loosen,
                        const Calendar& calendar);

} // namespace NameFileSearch
} // namespace tarvello
