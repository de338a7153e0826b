#include "Clipboard/ClipboardMonitor.h"

#include "Platform/DBusScreenSleepWatcher.h"
#include "Platform/FrontApplication.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtPasteboard.h"
#include "Platform/ScreenSleepWatcher.h"
#include "Platform/X11FrontApplication.h"

#include <QTimer>

namespace tarvello {

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard,
                                   std::shared_ptr<FrontApplication> frontApplication,
                                   std::shared_ptr<ScreenSleepWatcher> screenSleep)
    : pasteboard_(std::move(pasteboard)), frontApplication_(std::move(frontApplication)),
      screenSleep_(std::move(screenSleep)), self_(std::make_shared<ClipboardMonitor*>(this)) {
    lastCount_ = pasteboard_->changeCount();
}

std::unique_ptr<ClipboardMonitor> ClipboardMonitor::forThisSession() {
    return std::make_unique<ClipboardMonitor>(
        std::make_shared<QtPasteboard>(), std::shared_ptr<FrontApplication>(X11FrontApplication::create()),
        std::make_shared<DBusScreenSleepWatcher>());
}

ClipboardMonitor::~ClipboardMonitor() {
    *self_ = nullptr;
    stop();
}

void ClipboardMonitor::start() {
    running_ = true;
    schedule();
    if (!observing_ && screenSleep_) {
        observing_ = true;
        const std::weak_ptr<ClipboardMonitor*> weak = self_;
        screenSleep_->start(
            [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->screensSlept();
            },
            [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->screensWoke();
            });
    }
}

void ClipboardMonitor::stop() {
    running_ = false;
    timer_.reset();
    if (observing_) {
        observing_ = false;
        screenSleep_->stop();
    }
}

void ClipboardMonitor::noteOwnWrite() {
    lastCount_ = pasteboard_->changeCount();
}

void ClipboardMonitor::schedule() {
    if (!running_ || timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(pollInterval);
    // A coarse timer may fire a little late so that the system can bundle wake-ups.
    timer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [weak = std::weak_ptr<ClipboardMonitor*>(self_)] {
        if (auto self = weak.lock(); self && *self) (*self)->tick();
    });
    timer_->start();
}

void ClipboardMonitor::screensSlept() {
    timer_.reset();
}

void ClipboardMonitor::screensWoke() {
    if (!running_) return;
    tick();
    schedule();
}

void ClipboardMonitor::tick() {
    const std::int64_t count = pasteboard_->changeCount();
    if (count == lastCount_) return;
    lastCount_ = count;
    // A change seen while history is off is consumed, never reported later.
    if (!policy || !policy().enabled) return;
    auto text = pasteboard_->text();
    if (!text || !onClip) return;
    std::optional<std::string> source;
    if (frontApplication_) source = frontApplication_->identifier();
    const ClipHook hook = onClip;
    hook(*text, source, pasteboard_->types());
}

} // namespace tarvello
