#include "Shell/OpeningFailure.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"
#include "Support/Text.h"

namespace tarvello::OpeningFailure {

namespace {

std::string couldNotBeOpened(const std::string& name) {
    return l10n::trf("“%@” could not be opened", {text::shownOnOneLine(name)});
}

} // namespace

Toast file(const std::string& path, const std::optional<Reason>& reason) {
    return {couldNotBeOpened(paths::lastComponent(path)),
            reason ? *reason : Reason::sentence(l10n::tr("No program for opening files was found."))};
}

Toast page(const std::optional<Reason>& reason) {
    return {l10n::tr("The page could not be opened"),
            reason ? *reason : Reason::sentence(l10n::tr("No web browser was found."))};
}

Toast program(const std::string& name, const Reason& reason) {
    return {couldNotBeOpened(name), reason};
}

Toast noTerminal(const std::string& name) {
    return {couldNotBeOpened(name),
            // Translators: Detail of the toast "“%@” could not be opened" for an application that runs
            // in a terminal.
            Reason::sentence(l10n::tr("It runs in a terminal, and no terminal program was found."))};
}

Toast programNotFound(const std::string& name, const std::string& program) {
    return {couldNotBeOpened(name),
            // Translators: Detail of the toast "“%@” could not be opened" for an application whose
            // program is not installed or not found; the argument is the program as its desktop entry
            // names it.
            Reason::sentence(l10n::trf("Its program “%@” was not found.", {text::shownOnOneLine(program)}))};
}

Toast folderNotFound(const std::string& name, const std::string& folder) {
    return {couldNotBeOpened(name),
            // Translators: Detail of the toast "“%@” could not be opened" for an application whose
            // working folder is not there; the argument is the folder as its desktop entry names it.
            Reason::sentence(
                l10n::trf("Its working folder “%@” was not found.", {text::shownOnOneLine(folder)}))};
}

Toast unreadableEntry(const std::string& name) {
    return {couldNotBeOpened(name),
            // Translators: Detail of the toast "“%@” could not be opened" for an application whose
            // desktop entry (its .desktop file) names no program or cannot be read.
            Reason::sentence(l10n::tr("Its desktop entry cannot be read."))};
}

} // namespace tarvello::OpeningFailure
