// German texts ("de"). Add entries under the heading of your area, keyed by the
// exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

const Table& german() {
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "Übersetzungen sind in der Beta-Phase und können fehlerhafte Formulierungen enthalten."},
        {"OK", "OK"},
        {"Cancel", "Abbrechen"},
        {"Settings…", "Einstellungen …"},
        {"Quit Tarvello", "Tarvello beenden"},
        // Search and status
        {"Indexing…", "Indizierung …"},
        {"No results", "Keine Ergebnisse"},
        {"Search %@", "%@ durchsuchen"},
        {"No match for “%@”", "Kein Treffer für „%@“"},
        {"Reading documents: %lld of %lld", "Dokumente werden gelesen: %lld von %lld"},
    };
    return table;
}

} // namespace tarvello::l10n::translations
