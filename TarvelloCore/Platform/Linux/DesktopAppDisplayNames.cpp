/*
 * Answers what an application is called by reading its desktop file afresh on each call and asking
 * the entry for its texts in the stored locale. Nothing is cached, so an edited file shows at the
 * next call.
 */
#include "Platform/Linux/DesktopAppDisplayNames.h"

#include "Platform/Linux/DesktopEntry.h"

#include <cstdlib>

namespace tarvello {

std::optional<std::string> DesktopAppDisplayNames::displayName(const std::string& path) const {
    std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    if (!entry) return std::nullopt;
    std::string name = entry->displayName(locale_);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<AppDisplayNames::Label> DesktopAppDisplayNames::label(const std::string& path) const {
    std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    if (!entry) return std::nullopt;
    Label label{entry->displayName(locale_), entry->description(locale_)};
    // A label needs a name, while an empty description is passed on.
    if (label.name.empty()) return std::nullopt;
    return label;
}

std::string DesktopAppDisplayNames::environmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to nothing counts as unset, so the search goes on to the next one.
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::unique_ptr<AppDisplayNames> AppDisplayNames::system() {
    return std::make_unique<DesktopAppDisplayNames>(DesktopAppDisplayNames::environmentLocale());
}

} // namespace tarvello
