#pragma once
// What Return does to a panel row, by the row's payload: the panel's selection, its footer and
// the way a row is drawn all ask here, so that they agree on what a row is.

#include "Search/Suggestion.h"

namespace tarvello {

enum class RowKind {
    file,   // opens; Ctrl reveals it, Alt copies its path (files, applications, answers)
    copy,   // copies a text (calculations, quick-tool answers, snippets, clips)
    open,   // opens an address (settings pages, aliases of web pages)
    run,    // carries out an action (system commands, scripts, Shortcuts, the program's own commands)
    search, // searches the web for the typed text
    hint,   // a notice: Return does nothing and the panel stays open
};

RowKind rowKind(const Suggestion& row);

// A row that only tells something: the selection passes over it. Decided by the payload, so
// a row that carries out an action is never one.
bool isHintRow(const Suggestion& row);

// An answer from the user's documents: a file row whose subtitle is the passage that answers.
bool isAnswerRow(const Suggestion& row);

} // namespace tarvello
