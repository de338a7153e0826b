#include "Platform/QtWorkspace.h"

#include "Actions/ActionRunner.h"
#include "Actions/WebAddress.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/ProcessStarter.h"
#include "Support/Paths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace tarvello {

namespace {

std::string searchPath(const std::vector<std::string>& environment) {
    for (const auto& entry : environment)
        if (entry.rfind("PATH=", 0) == 0) return entry.substr(5);
    return std::string(ActionRunner::defaultPath);
}

QDBusConnection busFor(const std::string& address) {
    if (address.empty()) return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("tarvello-reveal"));
}

// The file address of an absolute path, made from the bytes of its name: a name that is not
// UTF-8 keeps its bytes, where QString would turn them into U+FFFD and so name another file.
std::string fileAddress(const std::string& path) {
    if (auto address = WebAddress::fileAddress(path)) return *address;
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

QUrl fileUrl(const std::string& path) {
    return QUrl::fromEncoded(QByteArray::fromStdString(fileAddress(path)));
}

} // namespace

QtWorkspace::QtWorkspace() : QtWorkspace(Reveal{}) {}

QtWorkspace::QtWorkspace(Reveal reveal, Opener opener)
    : reveal_(std::move(reveal)), opener_(std::move(opener)) {}

bool QtWorkspace::startOpener(const std::string& target, Failed failed) {
    // A target that looks like an option would be read as one.
    if (!opener_.starter || target.empty() || target.front() == '-') return false;
    const auto tool = DesktopExec::findProgram("xdg-open", searchPath(opener_.environment));
    if (!tool) return false;
    opener_.starter->start(*tool, {target}, opener_.environment, [failed](const Reason& reason) {
        if (failed) failed(reason);
    });
    return true;
}

// Without xdg-open, Qt hands the address to whatever it finds ($BROWSER, the desktop's own
// tool, a portal) and says false when it found none.
void QtWorkspace::openUrl(const std::string& url, Failed failed) {
    if (startOpener(url, failed)) return;
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url))) && failed) failed(std::nullopt);
}

void QtWorkspace::openPath(const std::string& path, Failed failed) {
    // A launcher is never handed to the opener: some desktops' openers run it.
    if (DesktopEntry::hasLauncherName(path)) {
        reveal(path);
        return;
    }
    // The opener gets the file's address: a name beginning with "-" stays a name.
    if (startOpener(fileAddress(path), failed)) return;
    if (!QDesktopServices::openUrl(fileUrl(path)) && failed) failed(std::nullopt);
}

void QtWorkspace::reveal(const std::string& path) {
    // Holds no reference to this object: the answer may come after it is gone.
    auto openFolder = [folder = paths::parent(path), open = reveal_.openFolder]() {
        if (open)
            open(folder);
        else
            QDesktopServices::openUrl(fileUrl(folder));
    };
    QDBusConnection bus = busFor(reveal_.busAddress);
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    const QString uri = QString::fromStdString(fileAddress(path));
    QDBusMessage message =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    message << QStringList{uri} << QString();
    // No answer within the limit ends the call with an error, as does no file manager at all.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(message, static_cast<int>(reveal_.limit.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError()) openFolder();
                     });
}

} // namespace tarvello
