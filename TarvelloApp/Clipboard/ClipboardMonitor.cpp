#include "Clipboard/ClipboardMonitor.h"

#include "Platform/ClipboardContentReader.h"
#include "Platform/ClipboardOwner.h"
#include "Platform/DBusScreenSleepWatcher.h"
#include "Platform/FrontApplication.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/QtPasteboard.h"
#include "Platform/ScreenSleepWatcher.h"
#include "Platform/X11FrontApplication.h"
#include "Support/Wipe.h"

#include <QTimer>

namespace tarvello {

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<Pasteboard> pasteboard,
                                   std::shared_ptr<FrontApplication> frontApplication,
                                   std::shared_ptr<ScreenSleepWatcher> screenSleep,
                                   std::shared_ptr<ClipboardContentReader> reader,
                                   std::shared_ptr<MainExecutor> main, std::shared_ptr<ClipboardOwner> owner)
    : pasteboard_(std::move(pasteboard)), frontApplication_(std::move(frontApplication)),
      screenSleep_(std::move(screenSleep)), reader_(std::move(reader)), main_(std::move(main)),
      owner_(std::move(owner)), self_(std::make_shared<ClipboardMonitor*>(this)) {
    if (reader_ && !main_) main_ = std::make_shared<QtMainExecutor>();
    lastCount_ = pasteboard_->changeCount();
}

std::unique_ptr<ClipboardMonitor>
ClipboardMonitor::forThisSession(std::shared_ptr<ClipboardContentReader> reader,
                                 std::shared_ptr<ClipboardOwner> owner) {
    return std::make_unique<ClipboardMonitor>(
        std::make_shared<QtPasteboard>(), std::shared_ptr<FrontApplication>(X11FrontApplication::create()),
        std::make_shared<DBusScreenSleepWatcher>(), std::move(reader), nullptr, std::move(owner));
}

ClipboardMonitor::~ClipboardMonitor() {
    *self_ = nullptr;
    stop();
    joinReader();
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
    // A change seen before is gone from the clipboard; reading it now would read our own copy.
    waiting_.reset();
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

bool ClipboardMonitor::historyOn() const {
    return policy && policy().enabled;
}

bool ClipboardMonitor::ignored(const Change& change) const {
    return change.source && policy && policy().ignoresAnyOf(change.source->all);
}

namespace {

std::optional<std::string> identifierOf(const std::optional<ApplicationNames>& source) {
    if (!source) return std::nullopt;
    return source->identifier;
}

} // namespace

void ClipboardMonitor::tick() {
    const std::int64_t count = pasteboard_->changeCount();
    if (count == lastCount_) return;
    lastCount_ = count;
    // A change seen while history is off is consumed, never reported later.
    if (!historyOn()) return;
    Change change{count, std::nullopt, std::nullopt};
    // The copy came from the clipboard's owner, asked when the change is seen (the user may
    // have moved to another window since the copy); from the application in front when the
    // owner cannot be named.
    if (owner_) {
        ClipboardOwnership ownership = owner_->ownership();
        change.source = std::move(ownership.names);
        change.owner = ownership.owner;
    }
    if (!change.source && frontApplication_) change.source = frontApplication_->names();
    // An ignored application's copy is consumed unread: its content never enters the program.
    if (ignored(change)) return;
    if (!reader_) {
        readOnMainThread(change);
        return;
    }
    waiting_ = std::move(change);
    readNext();
}

void ClipboardMonitor::readOnMainThread(const Change& change) {
    if (!onClip) return;
    // A copy marked private is never asked for its text.
    std::vector<std::string> types = pasteboard_->types();
    if (ClipPolicy::marksPrivate(types)) return;
    auto text = pasteboard_->text();
    if (!text) return;
    const ClipHook hook = onClip;
    hook(*text, identifierOf(change.source), types);
    wipe::text(*text);
}

void ClipboardMonitor::readNext() {
    if (reading_ || !waiting_) return;
    reading_ = std::move(waiting_);
    waiting_.reset();
    joinReader();
    const std::chrono::milliseconds limit =
        reading_->lateReadings == 0 ? readLimit : retryLimits[reading_->lateReadings - 1];
    readerThread_ = std::thread([reader = reader_, main = main_, change = *reading_, limit,
                                 weak = std::weak_ptr<ClipboardMonitor*>(self_)] {
        // Whichever way the reading goes from here (reported, dropped, or never run because the
        // monitor or the program ended), its text is wiped before its memory is freed.
        std::shared_ptr<ClipboardReading> reading(new ClipboardReading(), [](ClipboardReading* done) {
            wipeText(done->content);
            delete done;
        });
        *reading = change.owner ? reader->readContentOf(*change.owner, limit)
                                : ClipboardReading{reader->readContent(limit), false};
        main->post([weak, change, reading] {
            if (auto self = weak.lock(); self && *self) (*self)->readEnded(change, *reading);
        });
    });
}

void ClipboardMonitor::readEnded(const Change& change, ClipboardReading& reading) {
    reading_.reset();
    joinReader();
    // The reading may have met the content of a later change (or the program's own): only a
    // reading whose change is still the newest one is reported; the later change is read next.
    const bool current = pasteboard_->changeCount() == change.count && lastCount_ == change.count;
    const auto& content = reading.content;
    if (current && (!running_ || reading.otherOwner)) {
        // Stopped while it ran: read it again once started, as a copy made while stopped is.
        // Another owner met: a change not counted yet, whose owner the next poll checks.
        lastCount_.reset();
    } else if (current && reading.late && change.lateReadings < retryLimits.size() && !waiting_ &&
               historyOn() && !ignored(change)) {
        // The owner may be slow, not gone: it is asked again, given longer.
        Change again = change;
        ++again.lateReadings;
        waiting_ = std::move(again);
    } else if (current && content && content->text && onClip && historyOn() && !ignored(change)) {
        const std::weak_ptr<ClipboardMonitor*> weak = self_;
        const ClipHook hook = onClip;
        hook(*content->text, identifierOf(change.source), content->types);
        if (auto self = weak.lock(); !self || !*self) return; // the hook ended the monitor
    }
    readNext();
}

void ClipboardMonitor::joinReader() {
    if (readerThread_.joinable()) readerThread_.join();
}

} // namespace tarvello
