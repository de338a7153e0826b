#pragma once
// NetworkManager's view of metered connections, read with its own command-line
// client (`nmcli -t -f GENERAL.METERED device show`) in the C locale, so that the
// values are the untranslated "yes", "yes (guessed)", "no", "no (guessed)" and
// "unknown". A device counts as metered when it says "yes" or "yes (guessed)";
// the connection counts as metered when any device does, which errs towards
// sparing a data plan when a hotspot and a wired line are both up. Without
// NetworkManager (no client, a failed or timed-out run) nothing is metered.

#include "Platform/MeteredNetwork.h"

#include <string>
#include <string_view>

namespace tarvello {

class ChildProcessLauncher;

class NetworkManagerMetered final : public MeteredNetwork {
  public:
    explicit NetworkManagerMetered(ChildProcessLauncher& launcher, std::string client = "/usr/bin/nmcli");
    bool isMetered() override;

    // Whether NetworkManager can be asked here: its client is installed and its daemon has
    // made its runtime folder (so it runs, or ran, in this boot). Cheap; never runs the client.
    static bool canAsk(const std::string& client = "/usr/bin/nmcli",
                       const std::string& runtimeFolder = "/run/NetworkManager");

    // The rule above applied to the client's terse output.
    static bool meteredFromOutput(std::string_view output);

  private:
    ChildProcessLauncher& launcher_;
    std::string client_;
};

} // namespace tarvello
