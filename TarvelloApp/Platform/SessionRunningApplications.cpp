/*
 * Picks the RunningApplications for the session: the X11 one when it can be created, else a
 * fallback that lists nothing and ignores requests. Callers get an object either way and need no
 * null check.
 */
#include "Platform/SessionRunningApplications.h"

#include "Platform/X11RunningApplications.h"

namespace tarvello {
namespace {

// Without an X11 display no running application can be listed or ended.
class NoRunningApplications final : public RunningApplications {
  public:
    std::vector<RunningApp> all() override { return {}; }
    std::vector<RunningApp> instances(const std::string&) override { return {}; }
    void quit(const std::string&) override {}
    void forceQuit(const std::string&) override {}
    void endWindows(const std::string&) override {}
    // False lets a caller that waits for an application to end finish at once.
    bool stillRunning(const std::string&) override { return false; }
    std::vector<LeftProcess> processesLeft(const std::string&) override { return {}; }
    void stopWatching(const std::string&) override {}
};

} // namespace

std::shared_ptr<RunningApplications>
runningApplicationsOfThisSession(std::shared_ptr<LaunchedPrograms> launched) {
    // `launched` is given away even if create() returns null; the fallback does not need it.
    if (auto applications = X11RunningApplications::create(std::move(launched))) return applications;
    return std::make_shared<NoRunningApplications>();
}

} // namespace tarvello
