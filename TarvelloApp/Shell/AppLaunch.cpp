#include "Shell/AppLaunch.h"

#include "Clipboard/ClipboardMonitor.h"
#include "Localization/Localization.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/IndexEngine.h"
#include "Shell/SingleInstance.h"
#include "Support/DefaultsStore.h"
#include "Support/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QUrl>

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

void dataFolderAlert() {
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Tarvello"),
                      QString::fromStdString(l10n::tr("Tarvello could not open its data folder")));
    alert.setInformativeText(QString::fromStdString(
        l10n::tr("Tarvello keeps its search index in ~/.local/share/Tarvello. Check that the folder can be written "
                 "to, then open Tarvello again.")));
    alert.exec();
}

// Until the row runner lands: a file opens with the desktop's default application.
void openRow(const Suggestion& row, PanelModel::ModifierFlags) {
    if (const auto* file = std::get_if<Suggestion::File>(&row.payload)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file->record.path)));
    } else if (const auto* web = std::get_if<Suggestion::WebSearch>(&row.payload)) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(web->url)));
    }
}

} // namespace

int launchApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvello"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    SingleInstance instance(SingleInstance::socketPathForThisUser());
    if (instance.claim() == SingleInstance::Claim::another) {
        return 0;
    }

    DefaultsStore defaults(DefaultsStore::defaultPath());
    AppDelegate::Parts parts;
    parts.defaults = &defaults;
    parts.makeEngine = [](const ClipPolicy& policy) -> std::unique_ptr<AppEngine> {
        return IndexEngine::create(policy);
    };
    parts.hotkeys = HotKeyCenter::forThisSession();
    parts.clipboard = ClipboardMonitor::forThisSession();
    parts.activate = openRow;
    parts.openAddress = [](const std::string& address) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
    parts.dataFolderAlert = dataFolderAlert;
    parts.home = paths::homeFolder();
    parts.launchCheck = AppDelegate::isLaunchCheck();

    AppDelegate delegate(std::move(parts));
    instance.onActivate = [&delegate] { delegate.reopen(); };
    if (!delegate.launch()) {
        return 1;
    }
    auto termination = quitOnTermination();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&delegate] { delegate.shutdown(); });
    return application.exec();
}

} // namespace tarvello
