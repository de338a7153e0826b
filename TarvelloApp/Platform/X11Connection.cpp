/*
 * Looks the connection up through Qt at each call; Qt keeps owning it, so callers must not close
 * it.
 */
#include "Platform/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace tarvello::X11Connection {

xcb_connection_t* current() {
    // Null without a GUI application object.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace tarvello::X11Connection
