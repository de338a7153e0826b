#pragma once
// Carries out a system-command row: asks SystemCommands for the plan and the confirmation,
// shows the confirmation, honours the dry-run mode (a toast saying what would run, and nothing
// runs), then hands the plan to the platform: a program run in the C locale and waited for,
// a lock-screen attempt list, a desktop setting flipped with gsettings, or the session manager
// over D-Bus (with its direct fallback, started and watched, behind a second confirmation).
// Emptying the Trash is checked afterwards in the home Trash. Quit and force-quit rows end
// running applications; a window still there `forceQuitGrace` after a force quit has its
// windowing client ended too, one still there at `forceQuitLimit` is said, as is a process
// the windows named that still runs then (named), and so is a window back (something started
// the application again) before `forceQuitWatch` ends. Success is
// silent; a step that fails shows a failed toast, with what the tool printed in the fixed font
// and the program's own sentences in the text font.
//
// Main thread only; waited child processes and bus calls run on the background executor and
// report back through the main executor.

#include "Actions/SystemPlan.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class ChildProcessLauncher;
class ConfirmationAlert;
class MainExecutor;
class ProcessStarter;
class RunningApplications;
class Scheduler;
class SessionBus;
class ToastPresenter;

class SystemActionRunner {
public:
    using Executor = std::function<void(std::function<void()>)>;

    // The limit of each waited step (a lock attempt, a gsettings run).
    static constexpr double stepLimit = 30;
    // The limit of an action's tool (emptying a large Trash takes a while).
    static constexpr double toolLimit = 120;
    // How long a force-quit application may take to end, and how often that is looked at.
    static constexpr std::chrono::milliseconds forceQuitLimit{5000};
    static constexpr std::chrono::milliseconds forceQuitCheck{250};
    // When the windows a force quit left are ended by their windowing clients.
    static constexpr std::chrono::milliseconds forceQuitGrace{1000};
    // How long an application that ended is watched for a window of it coming back: a supervisor
    // that starts it again, or a program that restarts itself, shows one within seconds.
    static constexpr std::chrono::milliseconds forceQuitWatch{10000};
    static_assert(forceQuitGrace % forceQuitCheck == std::chrono::milliseconds(0) &&
                  forceQuitGrace < forceQuitLimit && forceQuitLimit < forceQuitWatch);

    struct Services {
        std::shared_ptr<ConfirmationAlert> alerts;
        std::shared_ptr<ToastPresenter> toast;
        std::shared_ptr<ProcessStarter> starter;
        std::shared_ptr<SessionBus> bus;
        std::shared_ptr<RunningApplications> applications;
        std::shared_ptr<Scheduler> scheduler; // looks after a force quit; not at all when null
        Executor background;                 // runs work off the main thread
        std::shared_ptr<MainExecutor> main;  // brings results back
        ChildProcessLauncher* launcher = nullptr; // waited runs; the system's when null
        std::vector<std::string> environment;     // the program's environment ("NAME=value")
        bool dryRun = false;
    };

    explicit SystemActionRunner(Services services);

    // A system action id ("sleep", "restart" …) or "quit:" / "forcequit:" + an application id.
    void runSystem(const std::string& id);
    void quitApp(const std::string& id);

    // "Dry run: " followed by the name.
    static std::string dryRunTitle(std::string_view name);
    // The title of a failed system action's toast.
    static std::string failureTitle();
    // The title and detail of the toast when a force-quit application (named) still runs.
    static std::string stillRunningTitle(const std::string& name);
    static std::string stillRunningDetail();
    // The detail of that toast when the application's windows went but a process they named
    // (the program `program`, numbered `pid`) still runs.
    static std::string processLeftDetail(const std::string& program, long pid);
    // The title and detail of the toast when a force-quit application (named) ended and a window
    // of it came back.
    static std::string runningAgainTitle(const std::string& name);
    static std::string runningAgainDetail();

private:
    void carryOut(const SystemCommands::Plan& plan, const std::string& id);
    void runTool(const SystemCommands::Run& run, const std::string& id);
    void lock(const SystemCommands::LockScreen& plan);
    void toggle(const SystemCommands::ToggleSetting& plan);
    void endSession(const SystemCommands::SessionManager& plan, const std::string& id);
    // Looks every `forceQuitCheck` whether the application still runs (a window of it, or a
    // process its windows named); ends the windowing clients of windows left at the grace, and
    // says what is left at the limit. Once it has ended, keeps
    // looking until `forceQuitWatch`, and says so when a window of it is back.
    static void checkEnded(Services services, std::string identifier, std::string name,
                           std::chrono::milliseconds waited, bool ended);

    Services services_;
};

} // namespace tarvello
