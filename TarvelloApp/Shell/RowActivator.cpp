#include "Shell/RowActivator.h"

#include "Actions/ActionRunner.h"
#include "Actions/AliasEngine.h"
#include "Actions/SystemCommands.h"
#include "Actions/SystemPlan.h"
#include "Actions/UserScripts.h"
#include "Actions/WebAddress.h"
#include "Localization/Localization.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Platform/Linux/DesktopLaunch.h"
#include "Platform/Linux/LaunchedPrograms.h"
#include "Platform/Linux/LinuxPathTest.h"
#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/ProcessStarter.h"
#include "Platform/Workspace.h"
#include "Search/MainExecutor.h"
#include "Shell/ClipboardCopier.h"
#include "Shell/OpeningFailure.h"
#include "Shell/SystemActionRunner.h"
#include "Shell/ToastPresenter.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <cstdio>

namespace tarvello {
namespace {

std::optional<std::string> valueOf(const std::vector<std::string>& environment, std::string_view name) {
    for (const auto& entry : environment)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

std::string searchPath(const std::vector<std::string>& environment) {
    return valueOf(environment, "PATH").value_or(std::string(ActionRunner::defaultPath));
}

} // namespace

RowActivator::RowActivator(Services services) : services_(std::move(services)) {
    if (!services_.pathTest)
        services_.pathTest = std::make_shared<LinuxPathTest>(LinuxPathTest::fromEnvironment());
}

void RowActivator::hide() {
    if (services_.hidePanel) services_.hidePanel();
}

void RowActivator::activate(const Suggestion& row, PanelModel::ModifierFlags modifiers) {
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Suggestion::Calculation> ||
                          std::is_same_v<Payload, Suggestion::Snippet>) {
                // The clipboard is written before the panel hides.
                services_.copier->copy(payload.text, row.id == secretRowId);
                hide();
            } else if constexpr (std::is_same_v<Payload, Suggestion::WebSearch>) {
                hide();
                openAddress(payload.url);
            } else if constexpr (std::is_same_v<Payload, Suggestion::File>) {
                const std::string& path = payload.record.path;
                const bool opens = !(modifiers & (PanelModel::commandFlag | PanelModel::optionFlag));
                // Revealing and copying an alias's target stay harmless; opening it is checked
                // again here, since the file may have changed since the row was offered.
                if (const auto refused = opens ? aliasRefusal(row.id, path) : std::nullopt) {
                    hide();
                    if (services_.toast)
                        services_.toast->show(row.title, *refused, true, ToastPresenter::Detail::sentence);
                    return;
                }
                // The query is read from the panel, so the use is recorded before the reset.
                if (services_.recordUse)
                    services_.recordUse(path,
                                        services_.currentQuery ? services_.currentQuery() : std::string());
                hide();
                if (modifiers & PanelModel::commandFlag) {
                    services_.workspace->reveal(path);
                } else if (modifiers & PanelModel::optionFlag) {
                    copyPath(path);
                } else {
                    openPath(path);
                }
            } else if constexpr (std::is_same_v<Payload, Suggestion::Clip>) {
                services_.copier->copy(payload.item.text, false);
                hide();
            } else if constexpr (std::is_same_v<Payload, Suggestion::System>) {
                hide();
                services_.system->runSystem(payload.commandId);
            } else if constexpr (std::is_same_v<Payload, Suggestion::Script>) {
                hide();
                const Invocation invocation = payload.script.invocation();
                runUserAction(payload.script.name(), invocation.tool, invocation.arguments, std::nullopt,
                              UserScripts::unavailableReason(payload.script), /*script=*/true);
            } else if constexpr (std::is_same_v<Payload, Suggestion::Shortcut>) {
                hide();
                const std::string outputFile =
                    paths::join(services_.temporaryFolder,
                                "tarvello-shortcut-" + Uuid::random(*services_.random).text() + ".txt");
                const Invocation invocation = payload.item.invocation(outputFile);
                runUserAction(payload.item.name, invocation.tool, invocation.arguments, outputFile);
            } else {
                // A hint: nothing happens and the panel stays as it is. The program's own
                // commands are carried out by the program before rows reach here.
            }
        },
        row.payload);
}

void RowActivator::openAddress(const std::string& url) {
    // Settings pages open in the desktop's settings program; every other address in the browser.
    if (const auto page = SystemCommands::paneCommand(url)) {
        services_.starter->start(
            page->tool, page->args, services_.environment,
            [toast = services_.toast](const Reason& reason) { tell(toast, OpeningFailure::page(reason)); });
        return;
    }
    services_.workspace->openUrl(url, [toast = services_.toast](const std::optional<Reason>& reason) {
        tell(toast, OpeningFailure::page(reason));
    });
}

void RowActivator::tell(const std::shared_ptr<ToastPresenter>& toast, const OpeningFailure::Toast& failure) {
    if (toast) toast->show(failure.title, failure.detail, true);
}

std::optional<std::string> RowActivator::aliasRefusal(const std::string& rowId,
                                                      const std::string& path) const {
    if (rowId.rfind(aliasRowPrefix, 0) != 0) return std::nullopt;
    if (const auto problem = AliasEngine::openingProblem(path, *services_.pathTest))
        return AliasEngine::message(*problem);
    return std::nullopt;
}

void RowActivator::openPath(const std::string& path) {
    if (DesktopEntry::hasLauncherName(path)) {
        launch(path);
        return;
    }
    services_.workspace->openPath(path, [toast = services_.toast, path](const std::optional<Reason>& reason) {
        tell(toast, OpeningFailure::file(path, reason));
    });
}

void RowActivator::launch(const std::string& path) {
    // A launcher is never handed to the desktop's opener, which may run it whatever this
    // program found. Not an installed application, or not an application at all (a link, a
    // folder's entry): an ordinary file, shown in the file manager.
    const auto reveal = [&] { services_.workspace->reveal(path); };
    if (!services_.pathTest->isInApplicationFolder(path)) return reveal();
    const auto entry = DesktopEntry::read(path);
    if (entry && entry->type != "Application") return reveal();
    const std::string name = entry && !entry->name.empty() ? entry->name : paths::lastComponent(path);
    if (!entry) {
        tell(services_.toast, OpeningFailure::unreadableEntry(name));
        return;
    }
    const auto plan = DesktopLaunch::plan(*entry, searchPath(services_.environment),
                                          valueOf(services_.environment, "XDG_CURRENT_DESKTOP").value_or(""));
    // What is started for the entry is its application, and so is all it starts.
    ProcessStarter::Started started;
    if (const auto id = ProcessDesktopId::fromDesktopFilePath(path); id && services_.launched)
        started = [launched = services_.launched, id = *id](long pid) { launched->add(id, pid); };
    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, DesktopLaunch::Command>)
                services_.starter->start(
                    step.tool, step.arguments, services_.environment, step.workingFolder,
                    [toast = services_.toast, name](const Reason& reason) {
                        tell(toast, OpeningFailure::program(name, reason));
                    },
                    started);
            else if constexpr (std::is_same_v<Step, DesktopLaunch::NoProgram>)
                tell(services_.toast, OpeningFailure::programNotFound(name, step.program));
            else if constexpr (std::is_same_v<Step, DesktopLaunch::NoFolder>)
                tell(services_.toast, OpeningFailure::folderNotFound(name, step.folder));
            else if constexpr (std::is_same_v<Step, DesktopLaunch::NoCommandLine>)
                tell(services_.toast, OpeningFailure::unreadableEntry(name));
            else
                tell(services_.toast, OpeningFailure::noTerminal(name));
        },
        plan);
}

void RowActivator::copyPath(const std::string& path) {
    if (text::isValidUtf8(path)) {
        services_.copier->copy(path, false);
        return;
    }
    // A name that is not UTF-8 has no text of its own: as text its bytes would become U+FFFD
    // and name another file. Its address keeps them, and the toast says what was copied.
    services_.copier->copy(*WebAddress::fileAddress(path), false);
    if (!services_.toast) return;
    services_.toast->show(
        // Translators: Toast title after Copy Path on a file whose name is not valid text; the argument is
        // the name.
        l10n::trf("The address of “%@” was copied", {paths::lastComponent(path)}),
        // Translators: Detail of the toast "The address of “%@” was copied".
        l10n::tr("Its name is not valid text, so its path cannot be copied as text."), false,
        ToastPresenter::Detail::sentence);
}

void RowActivator::runUserAction(const std::string& name, const std::string& tool,
                                 const std::vector<std::string>& args,
                                 const std::optional<std::string>& outputFile,
                                 const std::optional<std::string>& unavailable, bool script) {
    if (services_.dryRun) {
        const std::string line = SystemCommands::describe(SystemCommands::Run{tool, args});
        services_.toast->show(SystemActionRunner::dryRunTitle(name), line, false);
        return;
    }
    // A script runs in a scope of its own where the system makes one, so what it started
    // ends with it at its limit, wherever it went.
    ChildProcessLauncher* launcher = services_.launcher;
    if (!launcher && script) launcher = &ChildProcessLauncher::scripts();
    services_.background([name, tool, args, outputFile, unavailable, launcher, main = services_.main,
                          toast = services_.toast] {
        ActionRunner::Output output;
        if (unavailable) {
            output.launchError = *unavailable;
        } else {
            ActionRunner::Options options;
            options.launcher = launcher;
            output = ActionRunner::run(tool, args, runLimit, std::nullopt, options);
        }
        if (outputFile) {
            if (output.succeeded()) {
                if (const auto written = fileio::readFile(*outputFile); written && !written->empty())
                    output.stdout = ActionRunner::decodeUtf8(*written);
            }
            std::remove(outputFile->c_str());
        }
        const auto summary = ActionRunner::summary(name, output, runLimit);
        main->post([toast, summary] {
            toast->show(summary.title, Reason{summary.detail, !summary.sentence}, summary.failed);
        });
    });
}

} // namespace tarvello
