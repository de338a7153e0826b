/*
 * Gives Qt tests one application, made when first asked for, and two ways to drive its event loop
 * from a test body. The X11 check reads the environment first, so without xcb and a display it
 * makes no application. Waiting for posted events is built on the deadline wait.
 */
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarvello::testing {

QApplication& qtTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Must precede the construction below, which picks the platform plugin from this variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "tarvello_app_tests";
    static char* argv[] = {name, nullptr};
    // Deliberately never destroyed: tests of every file share it.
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

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit.count());
    // Tested before the deadline, so a condition that already holds succeeds even with a limit of
    // 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void handlePostedEvents(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        // Shared with the timer's lambda, which may still run after a wait that timed out.
        auto reached = std::make_shared<bool>(false);
        // Posted behind every event posted so far, so handled after them.
        QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
        processEventsUntil([reached] { return *reached; });
    }
}

} // namespace tarvello::testing
