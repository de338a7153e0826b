/*
 * Each store change restarts a single-shot timer, whose timeout hands the store's current settings
 * to the callback.
 */
#include "Shell/SettingsDebounce.h"

#include "Shell/SettingsStore.h"

namespace tarvello {

SettingsDebounce::SettingsDebounce(SettingsStore& store, std::function<void(const TarvelloSettings&)> deliver,
                                   QObject* parent)
    : QObject(parent), store_(store), deliver_(std::move(deliver)) {
    timer_.setSingleShot(true);
    timer_.setInterval(quietPeriod);
    // Starting a running timer begins its wait anew: changes at 0 and 500 ms deliver once, near
    // 1100 ms.
    connect(&store_, &SettingsStore::settingsChanged, this, [this] { timer_.start(); });
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (deliver_) deliver_(store_.settings());
    });
}

bool SettingsDebounce::takeWaiting() {
    // Read before stop(), which makes isActive() false.
    const bool waiting = timer_.isActive();
    timer_.stop();
    return waiting;
}

} // namespace tarvello
