#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>

namespace tarvello::testing {

QApplication& qtTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tarvello_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool qtTestAppOnX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if (!platform || std::strcmp(platform, "xcb") != 0 || !display || !*display) return false;
    qtTestApp();
    return QApplication::platformName() == QLatin1String("xcb");
}

} // namespace tarvello::testing
