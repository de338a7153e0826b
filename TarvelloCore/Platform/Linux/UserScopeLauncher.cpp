#include "Platform/Linux/UserScopeLauncher.h"

#include "Support/RandomSource.h"

#include <cmath>
#include <cstdio>

namespace tarvello {

namespace userscope {

namespace {

// A duration as systemd reads it, in whole milliseconds rounded up.
std::string milliseconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return "0ms";
    return std::to_string(static_cast<long long>(std::ceil(std::min(seconds, 1e9) * 1000))) + "ms";
}

} // namespace

ChildProcessLauncher::Request managerQuestion(const Tools& tools,
                                              const std::vector<std::string>& environment) {
    ChildProcessLauncher::Request request;
    request.tool = tools.systemctl;
    request.arguments = {"--user", "is-system-running"};
    request.environment = environment;
    request.workingFolder = "/";
    request.timeLimit = 5;
    request.stopWait = 1;
    request.drainWait = 1;
    request.keepBytes = 4096;
    return request;
}

bool managerRunning(const ChildProcessLauncher::Result& answer) {
    if (answer.launchError || answer.timedOut) return false;
    const std::string& out = answer.standardOutput;
    const std::string state = out.substr(0, out.find_first_of("\r\n"));
    return state == "running" || state == "degraded" || state == "starting";
}

std::string unitName(RandomSource& random) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random.next()));
    return "tarvello-script-" + std::string(digits) + ".scope";
}

ChildProcessLauncher::Request scoped(const ChildProcessLauncher::Request& request, const std::string& unit,
                                     const Tools& tools) {
    ChildProcessLauncher::Request out = request;
    out.tool = tools.systemdRun;
    out.arguments = {
        "--user",    "--scope",        "--quiet",
        "--collect", "--unit=" + unit, "--property=TimeoutStopSec=" + milliseconds(request.stopWait),
        "--",        request.tool};
    out.arguments.insert(out.arguments.end(), request.arguments.begin(), request.arguments.end());
    return out;
}

bool scopeRefused(const ChildProcessLauncher::Result& result) {
    return result.status == 1 && result.standardError.starts_with("Failed to start transient scope unit");
}

ChildProcessLauncher::Request stopScope(const ChildProcessLauncher::Request& request, const std::string& unit,
                                        const Tools& tools) {
    ChildProcessLauncher::Request out = managerQuestion(tools, request.environment);
    out.arguments = {"--user", "stop", "--", unit};
    // The manager waits stopWait after its stop request before it kills.
    out.timeLimit = request.stopWait + 5;
    return out;
}

} // namespace userscope

UserScopeLauncher::UserScopeLauncher(ChildProcessLauncher& inner, std::shared_ptr<RandomSource> random,
                                     userscope::Tools tools)
    : inner_(inner), random_(std::move(random)), tools_(std::move(tools)) {}

bool UserScopeLauncher::scopes(const std::vector<std::string>& environment) {
    const std::lock_guard hold(lock_);
    if (!scopes_)
        scopes_ = userscope::managerRunning(inner_.run(userscope::managerQuestion(tools_, environment)));
    return *scopes_;
}

ChildProcessLauncher::Result UserScopeLauncher::run(const Request& request) {
    if (!scopes(request.environment)) return inner_.run(request);
    std::string unit;
    {
        const std::lock_guard hold(lock_);
        unit = userscope::unitName(*random_);
    }
    Result result = inner_.run(userscope::scoped(request, unit, tools_));
    // Without systemd-run, or when the manager would not make the scope (the tool never
    // started then), the run goes on as it would have without a manager.
    if (result.launchError || userscope::scopeRefused(result)) return inner_.run(request);
    // What the run left that its group and parents no longer lead to is still in the scope.
    // A run that ended by itself keeps what it started running, as without a scope.
    if (result.timedOut || (request.stopRequested && request.stopRequested()))
        (void)inner_.run(userscope::stopScope(request, unit, tools_));
    return result;
}

} // namespace tarvello
