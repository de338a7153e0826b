#pragma once
// The software-update wrapper. There is no update feed for this program on Linux (updates come
// through the system's package manager), so no updater component is ever created: no
// "Check for Updates…" menu item, no channel token, automatic checks read off and cannot be
// switched on. The interface stays so that the menu and the settings window ask it as they
// would anywhere.

#include <map>
#include <optional>
#include <string>

namespace tarvello {

class UpdaterService {
public:
    // The one instance of the run, made on first use.
    static UpdaterService& shared();

    // The feed address the update component would check; nothing on Linux.
    static std::optional<std::string> feedAddress();

    // True when an updater component exists (and the menu offers a manual check).
    bool hasController() const { return false; }
    // Whether a check may start now.
    bool canCheckForUpdates() const { return false; }
    bool automaticallyChecksForUpdates() const { return false; }
    // Dropped: there is nothing to switch.
    void setAutomaticallyChecksForUpdates(bool) {}
    // The headers sent with every update request; none without a channel token.
    std::map<std::string, std::string> httpHeaders() const { return {}; }
    // Starts a manual check; nothing without a controller.
    void checkForUpdates() {}
};

} // namespace tarvello
