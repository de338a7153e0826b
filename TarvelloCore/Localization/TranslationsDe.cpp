// German texts ("de"). Add entries under the heading of your area, keyed by the
// exact English source text; keep "%@" and "%lld" (or number them: "%1$@").
#include "Localization/Translations.h"

namespace tarvello::l10n::translations {

// Builds the German lookup table on the first call and hands out the same read-only object on each
// later one. Both halves of a pair are views of string literals, which live as long as the
// program, so the table copies no text and a caller may keep a view taken from it. The map hashes
// and compares whole keys, so a text is found only by its full spelling, punctuation and
// placeholders included.
const Table& german() {
    // "Settings" and "Settings…" are separate entries, and the second ends in the single character
    // "…", not in three dots. The curly quotes in the keys count in the same way, while the German
    // side is free to use its own pair. Where a text has two placeholders, the German keeps them
    // in the English order, so none is numbered: "Alias %@: %@" takes its first argument first in
    // both.
    static const Table table = {
        // Shared
        {"Translations are in beta and may contain incorrect wording.",
         "Übersetzungen sind in der Beta-Phase und können fehlerhafte Formulierungen enthalten."},
        {"OK", "OK"},
        {"Cancel", "Abbrechen"},
        {"Settings…", "Einstellungen …"},
        {"Quit Tarvello", "Tarvello beenden"},
        // Quick tools
        {"%@ · Return to copy", "%@ · Eingabetaste zum Kopieren"},
        {"New UUID", "Neue UUID"},
        {"%lld new UUIDs", "%lld neue UUIDs"},
        {"Base64 encoded", "Base64-kodiert"},
        {"Base64 decoded", "Base64-dekodiert"},
        {"Not valid base64", "Kein gültiges Base64"},
        {"Nothing to copy", "Nichts zu kopieren"},
        {"URL encoded", "URL-kodiert"},
        {"URL decoded", "URL-dekodiert"},
        {"%@ of the text", "%@ des Textes"},
        {"Unix time now", "Unix-Zeit jetzt"},
        {"Unix time to local date", "Unix-Zeit als lokales Datum"},
        {"Local date to Unix time", "Lokales Datum als Unix-Zeit"},
        {"Uppercase", "Großbuchstaben"},
        {"Lowercase", "Kleinbuchstaben"},
        {"Title case", "Wortanfänge groß"},
        {"URL slug", "URL-Slug"},
        {"%lld words", "%lld Wörter"},
        {"%lld characters", "%lld Zeichen"},
        {"Return to copy the text back", "Eingabetaste kopiert den Text zurück"},
        {"Random %lld-character password, made on this computer",
         "Zufälliges Passwort mit %lld Zeichen, auf diesem Computer erzeugt"},
        {"Hex #%@ as RGB", "Hex #%@ als RGB"},
        {"RGB as hex", "RGB als Hex"},
        // Search and status
        {"Indexing…", "Indizierung …"},
        {"No results", "Keine Ergebnisse"},
        {"Search %@", "%@ durchsuchen"},
        {"No match for “%@”", "Kein Treffer für „%@“"},
        {"Reading documents: %lld of %lld", "Dokumente werden gelesen: %lld von %lld"},
        // Actions: scripts and Shortcuts
        {"“%@” could not start", "„%@“ konnte nicht gestartet werden"},
        {"“%@” was stopped after %lld seconds", "„%@“ wurde nach %lld Sekunden angehalten"},
        {"“%@” failed (exit code %lld)", "„%@“ ist fehlgeschlagen (Exit-Code %lld)"},
        {"“%@” finished", "„%@“ ist fertig"},
        {"No output", "Keine Ausgabe"},
        {"AppleScript is not available on this system", "AppleScript ist auf diesem System nicht verfügbar"},
        // Result rows
        {"Nothing in clipboard history", "Nichts im Zwischenablage-Verlauf"},
        {"Only links in clipboard history", "Nur Links im Zwischenablage-Verlauf"},
        {"No links in clipboard history", "Keine Links im Zwischenablage-Verlauf"},
        {"Copy something and it appears here", "Kopiere etwas, dann erscheint es hier"},
        {"Pinned, %@", "Angeheftet, %@"},
        {"just now", "gerade eben"},
        {"Alias %@: %@", "Alias %@: %@"},
        {"Press Return to copy", "Eingabetaste zum Kopieren"},
        {"Ask %@", "%@ fragen"},
        {"Snippet: %@", "Textbaustein: %@"},
        {"Open Settings: %@", "Einstellungen öffnen: %@"},
        {"Settings", "Einstellungen"},
        {"Run %@", "%@ ausführen"},
        {"Script: %@", "Skript: %@"},
        {"Shortcut", "Kurzbefehl"},
    };
    // The reference stays valid until static objects are destroyed at exit. The map is const and
    // the language guards its first construction, so several threads may call this and read at
    // once.
    return table;
}

} // namespace tarvello::l10n::translations
