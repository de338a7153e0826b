#include "Platform/WatchedProcessStarter.h"

#include "Actions/ActionRunner.h"
#include "Localization/Localization.h"
#include "Platform/ChildProcessLauncher.h"
#include "Search/MainExecutor.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <cstdint>

namespace tarvello {
namespace {

// Seconds to wait for the rest of a program's output once it ended: an application it
// handed over to may hold the same pipes for as long as it runs.
constexpr double outputWait = 0.5;

// Why a watched program failed: why it could not start, else what it printed, else its exit code.
Reason reasonOf(const std::string& tool, const ChildProcessLauncher::Result& result) {
    ActionRunner::Output output;
    output.status = result.status;
    output.stdout = ActionRunner::decodeUtf8(result.standardOutput);
    output.stderr = ActionRunner::decodeUtf8(result.standardError);
    output.launchError = result.launchError;
    Reason reason = ActionRunner::failure(output);
    if (reason.text.empty())
        // The program's name as a desktop entry gave it, on one line in the sentence.
        reason = Reason::sentence(
            l10n::trf("“%@” failed (exit code %lld)",
                      {text::shownOnOneLine(paths::lastComponent(tool)), std::int64_t(result.status)}));
    return reason;
}

} // namespace

WatchedProcessStarter::WatchedProcessStarter(Services services) : services_(std::move(services)) {}

void WatchedProcessStarter::start(const std::string& tool, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment,
                                  const std::string& workingFolder, Failed failed, Started started) {
    ChildProcessLauncher::Request request;
    request.tool = tool;
    request.arguments = args;
    request.environment = environment;
    request.workingFolder = !workingFolder.empty()             ? workingFolder
                            : !services_.workingFolder.empty() ? services_.workingFolder
                                                               : paths::homeFolder();
    request.timeLimit = services_.watch;
    request.leaveRunningAtLimit = true;
    request.drainWait = outputWait;
    request.started = std::move(started);
    services_.background([request = std::move(request), failed = std::move(failed),
                          launcher = services_.launcher, main = services_.main] {
        ChildProcessLauncher& runner = launcher ? *launcher : ChildProcessLauncher::system();
        const auto result = runner.run(request);
        if (result.leftRunning || (!result.launchError && result.status == 0)) return;
        main->post([failed, reason = reasonOf(request.tool, result)] {
            if (failed) failed(reason);
        });
    });
}

} // namespace tarvello
