#include "Shell/OpeningFailure.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"

namespace tarvello::OpeningFailure {

Toast file(const std::string& path) {
    return {l10n::trf("“%@” could not be opened", {paths::lastComponent(path)}),
            l10n::tr("No program for opening files was found.")};
}

Toast page() {
    return {l10n::tr("The page could not be opened"), l10n::tr("No web browser was found.")};
}

} // namespace tarvello::OpeningFailure
