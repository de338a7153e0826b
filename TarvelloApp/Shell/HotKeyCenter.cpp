/*
 * Connects global shortcuts to actions: the wanted keys are remembered, grabbed under numeric ids,
 * and a reported press is looked up by id from the event loop. While a shortcut is being recorded
 * nothing is grabbed, yet the wanted list is kept and can be replaced, and ending the recording
 * grabs it. Failures are returned as positions in that list.
 */
#include "Shell/HotKeyCenter.h"

#include "Platform/GlobalKeyGrabber.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarvello {

HotKeyCenter::HotKeyCenter(std::unique_ptr<GlobalKeyGrabber> grabber)
    : grabber_(std::move(grabber)), self_(std::make_shared<HotKeyCenter*>(this)) {
    if (!grabber_) return;
    // Only a weak reference travels with the press, so one still queued when this object is
    // destroyed finds nothing to lock and is dropped.
    grabber_->onPressed = [weak = std::weak_ptr<HotKeyCenter*>(self_)](std::uint32_t id) {
        // The action runs after the event that reported the press has been handled.
        QTimer::singleShot(0, QCoreApplication::instance(), [weak, id] {
            if (auto self = weak.lock()) (*self)->pressed(id);
        });
    };
}

std::unique_ptr<HotKeyCenter> HotKeyCenter::forThisSession(X11KeyTranslator translate) {
    return std::make_unique<HotKeyCenter>(X11KeyGrabber::create(std::move(translate)));
}

HotKeyCenter::~HotKeyCenter() {
    *self_ = nullptr;
    self_.reset();
    if (grabber_) {
        grabber_->onPressed = nullptr;
        grabber_->releaseAll();
    }
}

std::set<std::size_t> HotKeyCenter::registerKeys(const std::vector<Registration>& keys) {
    wanted_ = keys;
    if (recording_) {
        // Taken when the recording ends; nothing can fail before that.
        return {};
    }
    return grabAll();
}

std::set<std::size_t> HotKeyCenter::setRecordingShortcut(bool recording) {
    // Repeating the current state returns an empty set without grabbing, so it says nothing about
    // keys that failed earlier.
    if (recording == recording_) return {};
    recording_ = recording;
    if (recording) {
        if (grabber_) grabber_->releaseAll();
        handlers_.clear();
        return {};
    }
    return grabAll();
}

std::set<std::uint32_t> HotKeyCenter::activeIds() const {
    std::set<std::uint32_t> ids;
    for (const auto& [id, action] : handlers_)
        ids.insert(id);
    return ids;
}

std::set<std::size_t> HotKeyCenter::grabAll() {
    // Old grabs go first, so that a key kept from the previous list does not collide with itself.
    if (grabber_) grabber_->releaseAll();
    handlers_.clear();
    std::set<std::size_t> failed;
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
        // Ids start at 1 while failures use the list position: if the second of three keys is
        // taken, ids 1 and 3 are active and the result is {1}. Without a grabber, every position
        // fails.
        const auto id = static_cast<std::uint32_t>(i + 1);
        if (grabber_ && grabber_->grab(id, wanted_[i].first))
            handlers_[id] = wanted_[i].second;
        else
            failed.insert(i);
    }
    return failed;
}

void HotKeyCenter::pressed(std::uint32_t id) {
    // A press queued just before recording began can still arrive here.
    if (recording_) return;
    const auto it = handlers_.find(id);
    if (it == handlers_.end() || !it->second) return;
    const Action action = it->second; // the action may register the keys anew
    action();
}

} // namespace tarvello
