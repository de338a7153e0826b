/*
 * Decides from the last discovery and the last listing which of the two lists to refresh; it
 * changes no state, so the caller does the refreshing.
 */
#include "Engine/UserActionsRefresh.h"

namespace tarvello::UserActionsRefresh {

Decision decide(bool force, bool shortcutsInSearch, const std::optional<std::vector<std::string>>& seen,
                const std::vector<std::string>& scriptPaths, const std::optional<Date>& checkedAt, Date now) {
    const bool locationsChanged = !seen || *seen != scriptPaths;
    if (force) return {true, shortcutsInSearch};
    if (!shortcutsInSearch) return {locationsChanged, false};
    if (!checkedAt) return {locationsChanged, true};
    // An age of exactly 300 seconds still counts as fresh; 301 is stale.
    const bool stale = now.secondsSince(*checkedAt) > shortcutsMaxAge;
    if (!stale && !locationsChanged) return {};
    return {locationsChanged, stale || !locationsChanged};
}

} // namespace tarvello::UserActionsRefresh
