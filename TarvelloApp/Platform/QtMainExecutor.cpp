/*
 * A post from the main thread is queued too, so the work runs on a later turn of the event loop.
 */
#include "Platform/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tarvello {

void QtMainExecutor::post(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !work) return;
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace tarvello
