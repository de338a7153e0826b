/*
 * Builds the set of objects that carry out rows and system actions, and gives them the helpers
 * they have in common. One process starter, one toast presenter, one main-thread executor, one
 * list of running applications and one reading of the environment and of the dry-run switch are
 * made first. The system runner and the row activator then both draw on these, except that the
 * application list goes to the system runner alone. The copier and the system runner have to exist
 * before the row activator, which is handed both.
 */
#include "Shell/ShellActions.h"

#include "Platform/QtConfirmationAlert.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/QtPasteboard.h"
#include "Platform/QtPasteboardWriter.h"
#include "Platform/QtScheduler.h"
#include "Platform/QtSessionBus.h"
#include "Platform/QtWorkspace.h"
#include "Platform/SessionRunningApplications.h"
#include "Platform/WatchedProcessStarter.h"
#include "Shell/ActionToastPresenter.h"
#include "Shell/ActionsDryRun.h"
#include "Shell/ClipboardCopier.h"
#include "Shell/MonitorOwnCopyMarker.h"
#include "Shell/RowActivator.h"
#include "Shell/SystemActionRunner.h"
#include "Support/RandomSource.h"

#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvello {
namespace {

// Each script, Shortcut, waited system step or watched start gets a thread of its own for as
// long as it runs.
void runInBackground(std::function<void()> work) {
    // Nothing joins a detached thread, so `work` must own whatever it uses: it can outlive its
    // caller, and it is cut off when the process exits. An exception escaping it ends the program.
    std::thread(std::move(work)).detach();
}

// The program's own environment, as "NAME=value" entries, for the programs it starts.
std::vector<std::string> programEnvironment() {
    std::vector<std::string> entries;
    // The array ends with a null entry, and `environ` itself can be null once the environment has
    // been cleared.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// The error_code overload reports a missing or unusable folder instead of throwing; for example, a
// TMPDIR naming a folder that doesn't exist gives "/tmp".
std::string temporaryFolder() {
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

} // namespace

ShellActions ShellActions::forThisSession(Hooks hooks) {
    const bool dryRun = ActionsDryRun::isOn();
    // A snapshot: variables changed in this process afterwards don't reach the entries handed out
    // below.
    const auto environment = programEnvironment();
    auto toast = std::make_shared<ActionToastPresenter>(hooks.toast);
    auto main = std::make_shared<QtMainExecutor>();
    WatchedProcessStarter::Services watched;
    watched.background = runInBackground;
    watched.main = main;
    auto starter = std::make_shared<WatchedProcessStarter>(watched);
    std::shared_ptr<RunningApplications> applications =
        hooks.applications ? hooks.applications : runningApplicationsOfThisSession(hooks.launched);

    ShellActions actions;
    actions.copier = std::make_shared<ClipboardCopier>(
        std::make_shared<QtPasteboardWriter>(std::make_shared<QtPasteboard>()),
        std::make_shared<MonitorOwnCopyMarker>(hooks.monitor), std::make_shared<QtScheduler>());

    SystemActionRunner::Services system;
    system.alerts = std::make_shared<QtConfirmationAlert>();
    system.toast = toast;
    system.starter = starter;
    system.bus = std::make_shared<QtSessionBus>();
    system.applications = applications;
    system.scheduler = std::make_shared<QtScheduler>();
    system.background = runInBackground;
    system.main = main;
    system.environment = environment;
    system.dryRun = dryRun;
    actions.system = std::make_shared<SystemActionRunner>(system);

    RowActivator::Services rows;
    rows.copier = actions.copier;
    rows.workspace =
        std::make_shared<QtWorkspace>(QtWorkspace::Reveal{}, QtWorkspace::Opener{starter, environment});
    rows.starter = starter;
    rows.launched = hooks.launched;
    // Copied from `actions`, so `system` must be set by now or the row activator would get a null
    // pointer.
    rows.system = actions.system;
    rows.toast = toast;
    rows.background = runInBackground;
    rows.main = main;
    rows.random = std::make_shared<SystemRandomSource>();
    // `hooks` is this function's own copy, so its closures can be moved out; nothing below may
    // read them again.
    rows.hidePanel = std::move(hooks.hidePanel);
    rows.currentQuery = std::move(hooks.currentQuery);
    rows.recordUse = std::move(hooks.recordUse);
    rows.temporaryFolder = temporaryFolder();
    rows.environment = environment;
    rows.dryRun = dryRun;
    actions.rows = std::make_shared<RowActivator>(rows);
    return actions;
}

} // namespace tarvello
