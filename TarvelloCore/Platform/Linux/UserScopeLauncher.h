#pragma once
// Runs each child in a transient scope of the user's service manager (systemd), where the
// user has one. A child that forks twice into a session of its own leaves behind a process
// that neither its group nor its parents lead back to; the scope's control group still holds
// it. So a run stopped at its limit ends the whole scope. Where no user manager answers,
// runs go to the inner launcher as they are.

#include "Platform/ChildProcessLauncher.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvello {

class RandomSource;

namespace userscope {

struct Tools {
    std::string systemdRun = "/usr/bin/systemd-run";
    std::string systemctl = "/usr/bin/systemctl";
};

// "systemctl --user is-system-running", in the environment the runs get.
ChildProcessLauncher::Request managerQuestion(const Tools& tools,
                                              const std::vector<std::string>& environment);
// Whether its answer shows a manager that starts scopes: it ran and said "running",
// "degraded" (some unit failed) or "starting".
bool managerRunning(const ChildProcessLauncher::Result& answer);

// A unit name of its own for one run: "tarvello-script-" and 16 hexadecimal digits, ".scope".
std::string unitName(RandomSource& random);
// The run in the scope `unit`: systemd-run starts the scope and then becomes the tool
// itself, so the tool keeps the arguments, environment and working folder of the request.
// Stopping the scope asks its processes to end and kills them `stopWait` seconds later.
ChildProcessLauncher::Request scoped(const ChildProcessLauncher::Request& request, const std::string& unit,
                                     const Tools& tools);
// Whether systemd-run ended with its own refusal to make the scope, before the tool started.
bool scopeRefused(const ChildProcessLauncher::Result& result);
// Ends the scope of a run and waits for it.
ChildProcessLauncher::Request stopScope(const ChildProcessLauncher::Request& request, const std::string& unit,
                                        const Tools& tools);

} // namespace userscope

class UserScopeLauncher final : public ChildProcessLauncher {
  public:
    // `inner` runs the children, the question and the stops; it must outlive this launcher.
    UserScopeLauncher(ChildProcessLauncher& inner, std::shared_ptr<RandomSource> random,
                      userscope::Tools tools = {});

    Result run(const Request& request) override;

    // Whether runs get a scope: the user manager is asked once, at the first run.
    bool scopes(const std::vector<std::string>& environment);

  private:
    ChildProcessLauncher& inner_;
    std::shared_ptr<RandomSource> random_;
    userscope::Tools tools_;
    std::mutex lock_;
    std::optional<bool> scopes_;
};

} // namespace tarvello
