#include "Shell/AppLaunch.h"

#include "Clipboard/CheckedClipboardText.h"
#include "Clipboard/ClipboardMonitor.h"
#include "Engine/SearchEngine.h"
#include "Localization/Localization.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelController.h"
#include "Panel/PanelController.h"
#include "Panel/PanelWindow.h"
#include "Platform/LaunchActivation.h"
#include "Platform/Linux/ChildReaper.h"
#include "Platform/Linux/LaunchedPrograms.h"
#include "Platform/Linux/NetworkManagerMetered.h"
#include "Platform/OutsideText.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/SessionRunningApplications.h"
#include "Platform/X11ClipboardOwner.h"
#include "Platform/X11ClipboardTextReader.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/QtTranslations.h"
#include "Shell/RowActivator.h"
#include "Shell/SearchEngineAdapter.h"
#include "Shell/ShellActions.h"
#include "Shell/SingleInstance.h"
#include "Support/DefaultsStore.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvello {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the shutdown steps run as for "Quit Tarvello".
std::unique_ptr<QSocketNotifier> quitOnTermination() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char byte;
        (void)!::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

// Names the folder the index was looked for in and what was wrong there.
void dataFolderAlert(const SearchEngineAdapter::MadeEngine& made) {
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Tarvello"), QString());
    const std::string detail =
        made.folder.empty()
            ? l10n::trf("Tarvello keeps its search index in its data folder. %@", {made.problem})
            : l10n::trf("Tarvello keeps its search index in %@. It could not be opened: %@",
                        {text::shownOnOneLine(made.folder), made.problem});
    OutsideText::setTexts(alert, l10n::tr("Tarvello could not open its data folder"),
                          detail + "\n\n" + l10n::tr("Fix this, then open Tarvello again."));
    alert.exec();
}

} // namespace

int launchApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvello"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    SingleInstance instance(instancerequest::socketPathForThisUser());
    if (instance.claim(instancerequest::fromEnvironment()) == SingleInstance::Claim::another) {
        return 0;
    }

    QtTranslations::install(application, l10n::language());

    // What scripts leave behind comes to this program rather than to init, so that a
    // stopped script's descendants can all be ended and the rest reaped.
    ChildReaper::process().adoptOrphans();

    // One defaults store for the whole process: the settings store and the engine share it, so
    // that neither overwrites the other's keys.
    DefaultsStore defaults(DefaultsStore::defaultPath());
    AppDelegate::Parts parts;
    parts.defaults = &defaults;
    SearchEngineAdapter::MadeEngine failed;
    // One list of the desktop's applications serves the quit rows and quitting them.
    // What the program starts for desktop entries, for Force Quit to prove what descends from it.
    const auto launched = std::make_shared<LaunchedPrograms>();
    const std::shared_ptr<RunningApplications> applications = runningApplicationsOfThisSession(launched);
    parts.makeEngine = [&defaults, &failed,
                        applications](const ClipPolicy& policy) -> std::unique_ptr<AppEngine> {
        auto made = SearchEngineAdapter::makeForThisUser(
            policy, std::shared_ptr<DefaultsStore>(&defaults, [](DefaultsStore*) {}),
            [applications] { return applications->all(); });
        if (!made.engine) {
            failed = std::move(made);
            return nullptr;
        }
        return std::make_unique<SearchEngineAdapter>(std::move(made.engine));
    };
    parts.hotkeys = HotKeyCenter::forThisSession();
    // QClipboard answers on the main thread only, and there waits for the owner as long as Qt
    // likes: on X11 the content is read over a connection of our own instead, one for the
    // history and the snippets, so that an owner that does not answer is asked once for both.
    const std::shared_ptr<ClipboardContentReader> clipboardReader = X11ClipboardTextReader::forThisSession();
    const std::shared_ptr<ClipboardOwner> clipboardOwner = X11ClipboardOwner::create();
    parts.clipboard = ClipboardMonitor::forThisSession(clipboardReader, clipboardOwner);
    if (clipboardReader)
        parts.clipboardText = std::make_shared<CheckedClipboardText>(clipboardReader, clipboardOwner);
    parts.dataFolderAlert = [&failed] { dataFolderAlert(failed); };
    parts.home = paths::homeFolder();
    parts.makeModel = []() -> std::unique_ptr<ModelController> {
        auto folder = SearchEngine::supportDir();
        if (!folder) return nullptr;
        ModelController::Services services;
        services.main = std::make_shared<QtMainExecutor>();
        services.canTellMeteredNetwork = NetworkManagerMetered::canAsk();
        return std::make_unique<ModelController>(paths::join(*folder, SearchEngine::modelsFolderName),
                                                 ModelCatalog::manifestURL(), ModelCatalog::publicKey(),
                                                 std::move(services));
    };
    parts.launchCheck = AppDelegate::isLaunchCheck();

    AppDelegate delegate(std::move(parts));
    ShellActions::Hooks hooks;
    hooks.toast = delegate.toast();
    hooks.monitor = delegate.clipboardMonitor();
    hooks.hidePanel = [&delegate] { delegate.panel().hide(); };
    hooks.currentQuery = [&delegate] { return delegate.panel().model().query(); };
    hooks.recordUse = [&delegate](const std::string& path, const std::string& query) {
        if (AppEngine* engine = delegate.engine()) engine->recordUse(path, query);
    };
    hooks.applications = applications;
    hooks.launched = launched;
    ShellActions actions = ShellActions::forThisSession(std::move(hooks));
    delegate.setRowRunner([rows = actions.rows](const Suggestion& row, PanelModel::ModifierFlags modifiers) {
        rows->activate(row, modifiers);
    });
    instance.onActivate = [&delegate](const instancerequest::ShowRequest& request) {
        QWidget* window = delegate.panel().panel();
        if (window) LaunchActivation::beforeShow(*window, request.startupId, request.activationToken);
        delegate.reopen();
        if (window) LaunchActivation::afterShow(*window, request.startupId);
    };
    if (!delegate.launch()) {
        return 1;
    }
    auto termination = quitOnTermination();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&delegate] { delegate.shutdown(); });
    return application.exec();
}

} // namespace tarvello
