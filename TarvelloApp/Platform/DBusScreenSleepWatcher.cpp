/*
 * Merges screen saver and system sleep signals from D-Bus into one asleep state and calls a hook
 * when that state changes. Starting stores the hooks and subscribes on the session and system
 * buses; each signal updates its own flag, and both flags meet in one comparison. Stopping drops
 * the hooks, the subscriptions and the state.
 */
#include "Platform/DBusScreenSleepWatcher.h"

#include <QDBusConnection>
#include <QString>

namespace tarvello {
namespace {

struct ScreenSaver {
    const char* path;
    const char* interface;
};

constexpr ScreenSaver screenSavers[] = {
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
    {"/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
};

} // namespace

DBusScreenSleepWatcher::DBusScreenSleepWatcher() = default;

DBusScreenSleepWatcher::~DBusScreenSleepWatcher() {
    stop();
}

void DBusScreenSleepWatcher::start(std::function<void()> onSleep, std::function<void()> onWake) {
    onSleep_ = std::move(onSleep);
    onWake_ = std::move(onWake);
    // A repeated start only replaces the hooks: connecting again would deliver each signal more
    // than once.
    if (connected_) return;
    connected_ = true;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // The empty service name accepts the signal from any sender, so path and interface alone
        // select it. All entries feed the same slot and flag, so the latest signal decides.
        for (const auto& saver : screenSavers)
            session.connect(QString(), QString::fromLatin1(saver.path), QString::fromLatin1(saver.interface),
                            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       this, SLOT(prepareForSleep(bool)));
    }
}

void DBusScreenSleepWatcher::stop() {
    onSleep_ = nullptr;
    onWake_ = nullptr;
    if (!connected_) return;
    connected_ = false;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const auto& saver : screenSavers)
            session.disconnect(QString(), QString::fromLatin1(saver.path),
                               QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                               SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.disconnect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                          this, SLOT(prepareForSleep(bool)));
    }
    // Cleared without calling onWake, so a later start begins as awake and the next sleep signal
    // counts as a change.
    screenSaverActive_ = systemSleeping_ = asleep_ = false;
}

void DBusScreenSleepWatcher::screenSaverActiveChanged(bool active) {
    screenSaverActive_ = active;
    update();
}

void DBusScreenSleepWatcher::prepareForSleep(bool sleeping) {
    systemSleeping_ = sleeping;
    update();
}

void DBusScreenSleepWatcher::update() {
    const bool asleep = screenSaverActive_ || systemSleeping_;
    // Only a change of the combined state is passed on. If the screen saver turns active and the
    // system then sleeps, onSleep runs once; onWake waits until both flags are false.
    if (asleep == asleep_) return;
    asleep_ = asleep;
    const auto& hook = asleep ? onSleep_ : onWake_;
    if (hook) hook();
}

} // namespace tarvello
