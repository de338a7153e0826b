#include "Shell/OpeningFailure.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"

namespace tarvello::OpeningFailure {

Toast file(const std::string& path, const std::optional<std::string>& reason) {
    return {l10n::trf("“%@” could not be opened", {paths::lastComponent(path)}),
            reason ? *reason : l10n::tr("No program for opening files was found.")};
}

Toast page(const std::optional<std::string>& reason) {
    return {l10n::tr("The page could not be opened"),
            reason ? *reason : l10n::tr("No web browser was found.")};
}

Toast program(const std::string& name, const std::string& reason) {
    return {l10n::trf("“%@” could not be opened", {name}), reason};
}

Toast noTerminal(const std::string& name) {
    return {l10n::trf("“%@” could not be opened", {name}),
            // Translators: Detail of the toast "“%@” could not be opened" for an application that runs
            // in a terminal.
            l10n::tr("It runs in a terminal, and no terminal program was found.")};
}

} // namespace tarvello::OpeningFailure
