/*
 * Tests an index by its own figures and by a round trip: a probe entry is written, searched for by
 * name and removed. The overloads without a `Search` wrap the index's own search and pass on to
 * the full versions, so both forms share the same steps.
 */
#include "Indexing/IndexCheck.h"

#include "Index/FileIndex.h"
#include "Query/QueryParser.h"
#include "Support/Uuid.h"
#include "Support/Calendar.h"

#include <algorithm>
#include <exception>

namespace tarvello::IndexCheck {
namespace {

bool tryRemove(FileIndex& index, const std::string& path) {
    try {
        index.remove(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The returned function refers to the index without owning it, so the index must outlive it.
Search searchOf(FileIndex& index) {
    return [&index](const Query& query, int limit, Date now) { return index.search(query, limit, now); };
}

} // namespace

IndexHealth run(FileIndex& index, Date now, const Calendar& calendar, RandomSource& random) {
    return run(index, searchOf(index), now, calendar, random);
}

bool selfTest(FileIndex& index, Date now, const Calendar& calendar, RandomSource& random) {
    return selfTest(index, searchOf(index), now, calendar, random);
}

IndexHealth run(FileIndex& index, const Search& search, Date now, const Calendar& calendar,
                RandomSource& random) {
    const bool databaseOK = index.quickCheck();
    // Counted before `selfTest` writes its entry, which therefore cannot change these numbers.
    const FileIndex::TableCounts counts = index.tableCounts();
    const bool canaryFound = selfTest(index, search, now, calendar, random);
    return IndexHealth::from(databaseOK, counts.files, counts.text, counts.names, canaryFound);
}

bool selfTest(FileIndex& index, const Search& search, Date now, const Calendar& calendar,
              RandomSource& random) {
    // The new UUID lets the hit be recognised by path, so an entry left by an earlier run is not
    // mistaken for this one.
    const std::string path = std::string(canaryFolder) + "canary-" + Uuid::random(random).text();
    FileRecord canary;
    canary.path = path;
    canary.name = std::string(canaryName);
    canary.ext = "";
    canary.kind = fileKind::kindFor("", false);
    canary.size = 0;
    canary.modified = now;

    try {
        index.upsert(canary, std::nullopt, {});
    } catch (const std::exception&) {
        tryRemove(index, path);
        return false;
    }

    bool found = false;
    try {
        const Query query = QueryParser::parse(canaryName, now, calendar);
        // An empty `Search` counts as one without hits.
        const std::vector<Hit> hits = search ? search(query, 3, now) : std::vector<Hit>{};
        found =
            std::any_of(hits.begin(), hits.end(), [&](const Hit& hit) { return hit.record.path == path; });
    } catch (const std::exception&) {
        found = false; // a search that fails has not found the entry
    }

    // The second attempt is for cleaning up; its result is ignored, and the test fails even if the
    // entry was found.
    if (!tryRemove(index, path)) {
        tryRemove(index, path);
        return false;
    }
    return found;
}

} // namespace tarvello::IndexCheck
