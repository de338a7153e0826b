// English forms of the texts with a count ("en"). Only texts whose words change with the
// number are here; every other English text is its own key. Each entry is its key with
// the changing words in a plural block naming the 0-based argument that decides them.
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

// Maps a count text to a pattern that holds both its singular and its plural wording, built once
// and then shared by every caller. The key is the plural text as the program writes it, and the
// value repeats it with the varying words moved into a block. The number itself stays outside the
// block as %lld, so it is printed whichever wording is chosen. Texts with a number but no varying
// word, such as "Reading documents: %lld of %lld", are absent.
const Table& english() {
    // The index in a block counts all arguments from 0, not just the numbers. In "was stopped
    // after %lld seconds" argument 0 is the quoted name, so the block names 1. "Embedded %lld of
    // %lld passages" also names 1, because the noun follows the total: 0 of 1 gives "passage", 1
    // of 5 gives "passages". A text with two nouns has two blocks, each with its own index.
    // Neighbouring literals are joined with nothing between them, so a space at a break must be
    // inside the quotes.
    static const Table table = {
        // Shared
        {"%lld bytes", "%lld {0, plural, one {byte} other {bytes}}"},
        // Settings file and snippet imports
        {"%lld snippets added", "%lld {0, plural, one {snippet} other {snippets}} added"},
        {"%lld aliases added", "%lld {0, plural, one {alias} other {aliases}} added"},
        {"%lld web searches added", "%lld {0, plural, one {web search} other {web searches}} added"},
        {"%lld last-row searches added", "%lld {0, plural, one {last-row search} other {last-row searches}} added"},
        {"%lld ignored apps added", "%lld ignored {0, plural, one {app} other {apps}} added"},
        {"%lld folders added", "%lld {0, plural, one {folder} other {folders}} added"},
        {"%lld left-out folders added", "%lld left-out {0, plural, one {folder} other {folders}} added"},
        {"%lld hidden results added", "%lld hidden {0, plural, one {result} other {results}} added"},
        // Quick tools
        {"%lld new UUIDs", "%lld new {0, plural, one {UUID} other {UUIDs}}"},
        {"%lld words", "%lld {0, plural, one {word} other {words}}"},
        {"%lld characters", "%lld {0, plural, one {character} other {characters}}"},
        // Index and passages
        {"Indexing… %lld items", "Indexing… %lld {0, plural, one {item} other {items}}"},
        {"%lld documents", "%lld {0, plural, one {document} other {documents}}"},
        {"%lld passages", "%lld {0, plural, one {passage} other {passages}}"},
        {"%lld passages waiting for the model",
         "%lld {0, plural, one {passage} other {passages}} waiting for the model"},
        {"Embedded %lld of %lld passages",
         "Embedded %lld of %lld {1, plural, one {passage} other {passages}}"},
        {"%lld items indexed", "%lld {0, plural, one {item} other {items}} indexed"},
        {"%lld folders the system did not allow",
         "%lld {0, plural, one {folder} other {folders}} the system did not allow"},
        {"The index is healthy: %lld items.",
         "The index is healthy: %lld {0, plural, one {item} other {items}}."},
        {"The name and text tables disagree (%lld items, %lld text rows).",
         "The name and text tables disagree (%lld {0, plural, one {item} other {items}}, %lld {1, plural, "
         "one {text "
         "row} other {text rows}})."},
        {"The name list in memory disagrees with the index (%lld items, %lld names).",
         "The name list in memory disagrees with the index (%lld {0, plural, one {item} other {items}}, %lld "
         "{1, "
         "plural, one {name} other {names}})."},
        {"You have opened it %lld times, which lifts it.",
         "You have opened it %lld {0, plural, one {time} other {times}}, which lifts it."},
        // Actions
        {"“%@” was stopped after %lld seconds",
         "“%@” was stopped after %lld {1, plural, one {second} other {seconds}}"},
        // Panel
        {"%lld results", "%lld {0, plural, one {result} other {results}}"},
        // Settings
        {"Keep %lld items", "Keep %lld {0, plural, one {item} other {items}}"},
        {"Delete after %lld days", "Delete after %lld {0, plural, one {day} other {days}}"},
    };
    // Keys and values are views, so an entry must come from a literal or other text that outlives
    // the table; a view of a temporary string would dangle after construction.
    return table;
}

} // namespace tarvello::l10n::translations
