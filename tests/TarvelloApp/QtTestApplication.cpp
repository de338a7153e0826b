/*
 * Makes the one QApplication of the test process, offscreen unless a platform is set, and runs its
 * event loop until a condition holds or the time limit passes.
 */
#include "TarvelloApp/QtTestApplication.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>

namespace tarvello::testing {

void ensureQtApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to argc and argv, so both must live as long as the application.
    static int argc = 1;
    static char name[] = "tarvello_app_tests";
    static char* argv[] = {name, nullptr};
    // Deliberately never destroyed: tests of every file share it.
    new QApplication(argc, argv);
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit.count());
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tarvello::testing
