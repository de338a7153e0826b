/*
 * Each delay is a single-shot timer with context_ as its receiver, so destroying that object
 * cancels work still waiting.
 */
#include "Platform/QtScheduler.h"

#include <QObject>
#include <QTimer>

namespace tarvello {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

void QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, context_.get(), std::move(work));
}

} // namespace tarvello
