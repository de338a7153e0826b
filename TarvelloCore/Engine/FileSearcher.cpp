/*
 * Adapts one SmartSearch run to the engine's file-search type, repacking what it found.
 */
#include "Engine/FileSearcher.h"

#include "Search/SmartSearch.h"

namespace tarvello {

FileSearchResult smartFileSearch(FileIndex& reader, std::string_view text, int limit, Date now, bool loosen,
                                 const Calendar& calendar) {
    SmartResult found = SmartSearch::search(reader, text, limit, now, loosen, calendar);
    FileSearchResult result;
    result.hits = std::move(found.hits);
    // The map's iteration order becomes the order in which corrections reach the note.
    result.corrected.assign(found.corrected.begin(), found.corrected.end());
    result.relaxed = found.relaxed;
    return result;
}

} // namespace tarvello
