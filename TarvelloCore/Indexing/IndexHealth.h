#pragma once
// The outcome of a check of the file index, shown to the user as one line.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvello {

struct IndexHealth {
    bool databaseOK = false;           // the database's own integrity check passed
    std::int64_t files = 0;            // rows of the file table (-1: unreadable)
    std::int64_t textRows = 0;         // rows of the full-text table (-1: unreadable)
    std::int64_t nameRows = 0;         // live names in the in-memory name index (-1: unreadable)
    bool canaryFound = false;          // a test entry could be written, found and removed
    std::vector<std::string> problems; // one localised sentence per failed check, in check order

    bool isHealthy() const { return problems.empty(); }
    // "Problems found: " and the problems joined by single spaces, or
    // "The index is healthy: N items."; localised.
    std::string summary() const;

    // The record for these findings, with the problem sentences in check order:
    // damage, the text-table count, the name-list count, the test entry.
    static IndexHealth from(bool databaseOK, std::int64_t files, std::int64_t textRows, std::int64_t nameRows,
                            bool canaryFound);

    friend bool operator==(const IndexHealth&, const IndexHealth&) = default;
};

} // namespace tarvello
