#include "Platform/QtWorkspace.h"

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

QDBusConnection busFor(const std::string& address) {
    if (address.empty()) return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("tarvello-reveal"));
}

} // namespace

QtWorkspace::QtWorkspace() : QtWorkspace(Reveal{}) {}

QtWorkspace::QtWorkspace(Reveal reveal) : reveal_(std::move(reveal)) {}

// Qt hands the address to the desktop's opener (xdg-open, a portal or the desktop's own tool)
// and says false when it found none to hand it to.
bool QtWorkspace::openUrl(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool QtWorkspace::openPath(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void QtWorkspace::reveal(const std::string& path) {
    // Holds no reference to this object: the answer may come after it is gone.
    auto openFolder = [folder = paths::parent(path), open = reveal_.openFolder]() {
        if (open)
            open(folder);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    };
    QDBusConnection bus = busFor(reveal_.busAddress);
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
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
