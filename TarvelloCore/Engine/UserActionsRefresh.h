#pragma once
// When the lists of scripts and Shortcuts are refreshed: the decision taken under the
// engine's actions lock each time the panel opens (forced) and before every search.

#include "Support/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvello::UserActionsRefresh {

// The Shortcuts list is re-read during searches once this many seconds have passed.
inline constexpr double shortcutsMaxAge = 300;

struct Decision {
    bool rediscover = false; // walk the script locations again
    bool list = false;       // read the Shortcuts list again

    bool any() const { return rediscover || list; }
    friend bool operator==(const Decision&, const Decision&) = default;
};

// `seen` are the script locations of the last discovery, `checkedAt` when the Shortcuts
// were last listed.
Decision decide(bool force, bool shortcutsInSearch, const std::optional<std::vector<std::string>>& seen,
                const std::vector<std::string>& scriptPaths, const std::optional<Date>& checkedAt, Date now);

} // namespace tarvello::UserActionsRefresh
