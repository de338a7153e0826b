// Emptying the index at once: the files and full-text tables are set aside under names of
// their own and empty ones take their place, so that an emptying costs the same whatever the
// index holds; the rows set aside are then taken out a page at a time, and what a quit leaves
// is taken out after the next start.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvello {

namespace {

constexpr std::string_view kFilesAside = "files_emptied_";
constexpr std::string_view kTextAside = "fts_emptied_";
// The indexes of the files table: their names stay with the table they index, so the new
// table could not have its own while the old one keeps them.
constexpr const char* kFileIndexes[] = {"files_kind", "files_mtime", "files_unread", "files_text", "files_off"};

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

void FileIndex::empty() {
    if (batchOpen_) commitBatch();
    // Each emptying sets its tables aside under a number of its own: one a quit left
    // unfinished is still being taken out.
    long generation = 1;
    {
        Statement aside = prepared("SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB ?");
        aside.bind({std::string(kFilesAside) + "*"});
        while (aside.step())
            generation = std::max(generation, std::atol(aside.text(0).c_str() + kFilesAside.size()) + 1);
    }
    const std::string number = std::to_string(generation);
    transaction([&] {
        // Only the small indexes of kinds, dates and contents go here, whatever their size
        // their pages are few beside the tables'; the path index goes with its table.
        for (const char* index : kFileIndexes)
            execute(("DROP INDEX IF EXISTS " + std::string(index)).c_str());
        execute(("ALTER TABLE files RENAME TO " + quoted(std::string(kFilesAside) + number)).c_str());
        execute(("ALTER TABLE fts RENAME TO " + quoted(std::string(kTextAside) + number)).c_str());
        createEmptyTables();
        // Nothing is left to merge in the new full-text table.
        execute("DELETE FROM upkeep WHERE task = 'merge'");
    });
    flushStatements();
    writes_ = {};
    removedSinceMerge_ = 0;
    mergeGathered_ = false;
    removedAtGather_ = 0;
    setFullTextSettings();
    if (auto attached = names()) attached->removeAll();
}

bool FileIndex::holdsEmptiedRows() {
    try {
        Statement aside =
            prepared("SELECT 1 FROM sqlite_master WHERE type = 'table' AND (name GLOB ? OR name GLOB ?) LIMIT 1");
        aside.bind({std::string(kFilesAside) + "*", std::string(kTextAside) + "*"});
        bool found = false;
        while (aside.step())
            found = true;
        return found;
    } catch (const IndexError&) {
        return false;
    }
}

bool FileIndex::removeEmptiedRows(std::int64_t rows) {
    struct Table {
        std::string name;
        bool withoutRowid = false;
    };
    // The full-text tables set aside, and the tables that hold rows: the files set aside and
    // the full-text tables' own (their entries, their index of entries, their texts and sizes;
    // their settings stay until the table itself goes).
    std::vector<std::string> textTables;
    std::vector<Table> holding;
    {
        Statement aside = prepared("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND "
                                   "(name GLOB ? OR name GLOB ?)");
        aside.bind({std::string(kFilesAside) + "*", std::string(kTextAside) + "*"});
        while (aside.step()) {
            const std::string name = aside.text(0);
            const std::string sql = aside.text(1);
            if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0)
                textTables.push_back(name);
            else if (name.size() < 7 || name.compare(name.size() - 7, 7, "_config") != 0)
                holding.push_back({name, sql.find("WITHOUT ROWID") != std::string::npos});
        }
    }
    if (textTables.empty() && holding.empty()) return true;
    bool done = true;
    transaction([&] {
        for (const Table& table : holding) {
            // The full-text index of entries is keyed by segment and term, without row ids. Its
            // pages keep the two records the table needs to be dropped (1: the averages, 10:
            // the list of segments), which hold no text.
            const std::string key = table.withoutRowid ? "(segid, term)" : "rowid";
            const std::string columns = table.withoutRowid ? "segid, term" : "rowid";
            const std::string kept =
                table.name.size() > 5 && table.name.compare(table.name.size() - 5, 5, "_data") == 0
                    ? " WHERE id NOT IN (1, 10)"
                    : "";
            Statement remove = prepared("DELETE FROM " + quoted(table.name) + " WHERE " + key + " IN (SELECT " +
                                        columns + " FROM " + quoted(table.name) + kept + " LIMIT ?)");
            remove.bind({rows});
            remove.run();
            Statement left = prepared("SELECT 1 FROM " + quoted(table.name) + kept + " LIMIT 1");
            while (left.step())
                done = false;
        }
        if (!done) return;
        // Empty now: dropping them costs next to nothing.
        for (const std::string& name : textTables)
            execute(("DROP TABLE " + quoted(name)).c_str());
        for (const Table& table : holding)
            execute(("DROP TABLE IF EXISTS " + quoted(table.name)).c_str());
    });
    if (done) flushStatements();
    return done;
}

} // namespace tarvello
