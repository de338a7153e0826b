#include "Platform/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarvello {

void QtMainExecutor::post(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace tarvello
