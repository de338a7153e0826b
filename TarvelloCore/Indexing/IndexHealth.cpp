/*
 * Turns the raw results of an index check into a record and a line of text. `from` derives the
 * problem sentences from the figures, while `summary` looks at the sentences alone, so a record
 * filled in without `from` reads as healthy until a problem is added.
 */
#include "Indexing/IndexHealth.h"

#include "Localization/Localization.h"
#include "Support/Text.h"

namespace tarvello {

std::string IndexHealth::summary() const {
    if (!problems.empty()) return l10n::trf("Problems found: %@", {text::join(problems, " ")});
    return l10n::trf("The index is healthy: %lld items.", {files});
}

IndexHealth IndexHealth::from(bool databaseOK, std::int64_t files, std::int64_t textRows,
                              std::int64_t nameRows, bool canaryFound) {
    IndexHealth health;
    health.databaseOK = databaseOK;
    health.files = files;
    health.textRows = textRows;
    health.nameRows = nameRows;
    health.canaryFound = canaryFound;
    if (!databaseOK) health.problems.push_back(l10n::tr("The database file reports damage."));
    // Both counts are measured against `files`: 9 files with 10 text rows and 10 names give two
    // sentences.
    if (files != textRows)
        health.problems.push_back(
            l10n::trf("The name and text tables disagree (%lld items, %lld text rows).", {files, textRows}));
    if (nameRows != files)
        health.problems.push_back(l10n::trf(
            "The name list in memory disagrees with the index (%lld items, %lld names).", {files, nameRows}));
    if (!canaryFound)
        health.problems.push_back(l10n::tr("A test entry could not be written and found again."));
    return health;
}

} // namespace tarvello
