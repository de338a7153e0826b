/*
 * Builds the default label from the display name alone, treating an empty name as none.
 */
#include "Platform/AppDisplayNames.h"

namespace tarvello {

std::optional<AppDisplayNames::Label> AppDisplayNames::label(const std::string& path) const {
    std::optional<std::string> name = displayName(path);
    if (!name || name->empty()) return std::nullopt;
    return Label{std::move(*name), {}};
}

} // namespace tarvello
