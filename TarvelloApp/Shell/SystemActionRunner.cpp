#include "Shell/SystemActionRunner.h"

#include "Actions/ActionRunner.h"
#include "Actions/SystemCommands.h"
#include "Localization/Localization.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Linux/HomeTrash.h"
#include "Platform/ProcessStarter.h"
#include "Platform/RunningApplications.h"
#include "Platform/Scheduler.h"
#include "Platform/SessionBus.h"
#include "Search/MainExecutor.h"
#include "Shell/ConfirmationAlert.h"
#include "Shell/ToastPresenter.h"
#include "Support/Text.h"

namespace tarvello {
namespace {

ActionRunner::Environment asMap(const std::vector<std::string>& entries) {
    ActionRunner::Environment map;
    for (const auto& entry : entries) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        map[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return map;
}

// What a failed waited run has to say: why it did not start, else what it printed, else that
// it did not finish in time.
Reason failureDetail(const ActionRunner::Output& output) {
    Reason reason = ActionRunner::failure(output);
    if (reason.text.empty() && output.timedOut)
        return Reason::sentence(l10n::tr("It did not finish in time."));
    return reason;
}

void tellFailure(const std::shared_ptr<ToastPresenter>& toast, const Reason& reason) {
    toast->show(SystemActionRunner::failureTitle(), reason, true);
}

} // namespace

SystemActionRunner::SystemActionRunner(Services services) : services_(std::move(services)) {}

std::string SystemActionRunner::dryRunTitle(std::string_view name) {
    // Translators: title of the toast that says what an action would have run.
    return l10n::trf("Dry run: %@", {std::string(name)});
}

std::string SystemActionRunner::failureTitle() {
    return l10n::tr("That action did not run");
}

std::string SystemActionRunner::stillRunningTitle(const std::string& name) {
    // Translators: title of the toast when an application did not end on force quit.
    return l10n::trf("%@ is still running", {name});
}

std::string SystemActionRunner::stillRunningDetail() {
    // Translators: detail of the toast when an application did not end on force quit; "Force Quit"
    // is the button of the question before it.
    return l10n::tr("It did not end after Force Quit.");
}

std::string SystemActionRunner::processLeftDetail(const std::string& program, long pid) {
    // Translators: detail of the toast "%@ is still running" when the application's window went on
    // force quit but its process did not end (a stopped program, or one a script started); the
    // arguments are the program's file name and its process number.
    return l10n::trf(
        "Its window was closed, but its program “%@” (process %lld) did not end after Force Quit.",
        {text::shownOnOneLine(program), std::int64_t(pid)});
}

std::string SystemActionRunner::runningAgainTitle(const std::string& name) {
    // Translators: title of the toast when an application that ended on force quit has a window
    // again.
    return l10n::trf("%@ is running again", {name});
}

std::string SystemActionRunner::runningAgainDetail() {
    // Translators: detail of the toast when an application was started again right after force
    // quit (by a program that restarts it); "Force Quit" is the button of the question before it.
    return l10n::tr("It was started again after Force Quit.");
}

void SystemActionRunner::runSystem(const std::string& id) {
    if (id.starts_with("quit:") || id.starts_with("forcequit:")) {
        quitApp(id);
        return;
    }
    const auto plan = SystemCommands::plan(id);
    if (!plan) return;
    if (const auto confirmation = SystemCommands::confirmation(id))
        if (!services_.alerts || !services_.alerts->ask(*confirmation)) return;
    if (services_.dryRun) {
        services_.toast->show(dryRunTitle(id), SystemCommands::describe(*plan), false);
        return;
    }
    carryOut(*plan, id);
}

void SystemActionRunner::quitApp(const std::string& id) {
    const bool force = id.starts_with("forcequit:");
    const std::string identifier = id.substr(id.find(':') + 1);
    const std::vector<RunningApp> instances = services_.applications->instances(identifier);
    const std::string name = instances.empty() ? std::string() : instances.front().name;

    if (force) {
        SystemCommands::Confirmation alert{
            name.empty() ? l10n::tr("Force quit this app?") : l10n::trf("Force quit %@?", {name}),
            l10n::tr("Unsaved changes in it will be lost."), l10n::tr("Force Quit")};
        if (!services_.alerts || !services_.alerts->ask(alert)) return;
    }
    if (services_.dryRun) {
        // The application's name as it calls itself, on one line.
        services_.toast->show(dryRunTitle(id), text::shownOnOneLine(name.empty() ? identifier : name), false);
        return;
    }
    if (instances.empty()) return;
    if (!force) {
        services_.applications->quit(identifier);
        return;
    }
    services_.applications->forceQuit(identifier);
    if (!services_.scheduler) {
        services_.applications->stopWatching(identifier);
        return;
    }
    checkEnded(services_, identifier, name.empty() ? identifier : name, std::chrono::milliseconds(0), false);
}

void SystemActionRunner::checkEnded(Services services, std::string identifier, std::string name,
                                    std::chrono::milliseconds waited, bool ended) {
    const std::shared_ptr<Scheduler> scheduler = std::move(services.scheduler);
    if (!scheduler) return;
    // The work waits in the scheduler, so it holds the scheduler weakly.
    scheduler->after(forceQuitCheck, [services = std::move(services),
                                      weak = std::weak_ptr<Scheduler>(scheduler),
                                      identifier = std::move(identifier), name = std::move(name),
                                      waited = waited + forceQuitCheck, ended]() mutable {
        const auto finish = [&] { services.applications->stopWatching(identifier); };
        const bool windows = services.applications->stillRunning(identifier);
        // A process a window named runs on after its window went (stopped, spinning, started
        // by a wrapper): the application has not ended.
        const auto left = ended ? std::vector<RunningApplications::LeftProcess>{}
                                : services.applications->processesLeft(identifier);
        const bool running = windows || !left.empty();
        if (ended && windows) {
            // It ended, and a window of it is back: something started it again. That one is
            // left alone; the user is told the force quit did not last.
            services.toast->show(runningAgainTitle(name), runningAgainDetail(), true,
                                 ToastPresenter::Detail::sentence);
            return finish();
        }
        if (!ended && running) {
            // The process ended but its window stayed: a child it started holds the window.
            if (waited == forceQuitGrace && windows) services.applications->endWindows(identifier);
            if (waited >= forceQuitLimit) {
                // The force quit ran, its windows' clients were ended: the toast says that the
                // application survived it, and which process of it is left where its windows
                // are gone.
                services.toast->show(stillRunningTitle(name),
                                     windows ? stillRunningDetail()
                                             : processLeftDetail(left.front().program, left.front().pid),
                                     true, ToastPresenter::Detail::sentence);
                return finish();
            }
        }
        // Not a moment without a window ends the watch: a program restarted at once shows its
        // window again only once it has started.
        if (waited >= forceQuitWatch) return finish();
        services.scheduler = weak.lock();
        if (!services.scheduler) return finish();
        checkEnded(std::move(services), std::move(identifier), std::move(name), waited, ended || !running);
    });
}

void SystemActionRunner::carryOut(const SystemCommands::Plan& plan, const std::string& id) {
    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, SystemCommands::Run>)
                runTool(step, id);
            else if constexpr (std::is_same_v<Step, SystemCommands::LockScreen>)
                lock(step);
            else if constexpr (std::is_same_v<Step, SystemCommands::ToggleSetting>)
                toggle(step);
            else
                endSession(step, id);
        },
        plan);
}

void SystemActionRunner::runTool(const SystemCommands::Run& run, const std::string& id) {
    // Emptying the Trash is checked afterwards: where the desktop has no Trash service, gio
    // ends with status 0 and the items are still there.
    const auto trash = id == "emptytrash" ? HomeTrash::folder(services_.environment) : std::nullopt;
    // Waited for, so that a tool that fails ("gio trash --empty" where no Trash service runs)
    // says so; it runs in the C locale, so its message is the same whatever the language.
    services_.background([run, trash, services = services_] {
        ActionRunner::Options options;
        options.launcher = services.launcher;
        const auto environment = asMap(ChildProcessLauncher::cLocaleEnvironment(services.environment));
        const auto output = ActionRunner::run(run.tool, run.args, toolLimit, environment, options);
        Reason failure;
        if (!output.succeeded()) {
            failure = failureDetail(output);
        } else if (trash && HomeTrash::holdsItems(*trash)) {
            failure = failureDetail(output); // whatever it printed, else why the check failed
            if (failure.text.empty())
                failure = Reason::sentence(
                    l10n::tr("The items are still in the Trash; the desktop may have no Trash service."));
        } else {
            return;
        }
        services.main->post([toast = services.toast, failure] { tellFailure(toast, failure); });
    });
}

void SystemActionRunner::lock(const SystemCommands::LockScreen& plan) {
    // The lock attempts keep the environment as it is: they only talk to the session.
    services_.background([plan, services = services_] {
        ActionRunner::Options options;
        options.launcher = services.launcher;
        const auto environment = asMap(services.environment);
        Reason failure;
        for (const auto& attempt : plan.attempts) {
            const auto output = ActionRunner::run(attempt.tool, attempt.args, stepLimit, environment, options);
            if (output.succeeded()) return;
            failure = failureDetail(output);
        }
        // A screen the user believes locked must not stay open silently.
        services.main->post([toast = services.toast, failure] { tellFailure(toast, failure); });
    });
}

void SystemActionRunner::toggle(const SystemCommands::ToggleSetting& plan) {
    services_.background([plan, services = services_] {
        ActionRunner::Options options;
        options.launcher = services.launcher;
        const auto environment = asMap(ChildProcessLauncher::cLocaleEnvironment(services.environment));
        auto output = ActionRunner::run(plan.tool, plan.readArgs(), stepLimit, environment, options);
        if (output.succeeded())
            output = ActionRunner::run(plan.tool, plan.writeArgs(output.stdout), stepLimit, environment, options);
        if (output.succeeded()) return;
        services.main->post(
            [toast = services.toast, failure = failureDetail(output)] { tellFailure(toast, failure); });
    });
}

void SystemActionRunner::endSession(const SystemCommands::SessionManager& plan, const std::string& id) {
    for (const auto& call : plan.calls) {
        if (!services_.bus || !services_.bus->hasOwner(call.service)) continue;
        services_.background([call, services = services_] {
            const auto error = services.bus->call(call);
            if (!error) return;
            services.main->post([toast = services.toast, reason = *error] { tellFailure(toast, reason); });
        });
        return;
    }
    // No session manager: going ahead directly cannot let applications ask about unsaved work,
    // so the user is asked again with a text that says so.
    const auto direct = SystemCommands::directConfirmation(id);
    if (direct && (!services_.alerts || !services_.alerts->ask(*direct))) return;
    // Watched for its first seconds: one refused by the system (no permission) says why.
    services_.starter->start(plan.fallback.tool, plan.fallback.args,
                             ChildProcessLauncher::cLocaleEnvironment(services_.environment),
                             [toast = services_.toast](const Reason& reason) { tellFailure(toast, reason); });
}

} // namespace tarvello
