#pragma once
// Passes a burst of settings changes on once, 0.6 s after the last one, with the newest
// record. Every change counts, also one that leaves the record equal. Main thread only.

#ifndef Q_MOC_RUN
#include "Settings/TarvelloSettings.h"
#endif

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tarvello {

class SettingsStore;

class SettingsDebounce : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds quietPeriod{600};

    // Watches `store` from now on; `deliver` gets the newest settings after each burst.
    SettingsDebounce(SettingsStore& store, std::function<void(const TarvelloSettings&)> deliver,
                     QObject* parent = nullptr);

    bool isWaiting() const { return timer_.isActive(); }
    // Ends a burst still in its quiet period without passing it on; true when there was one
    // (a quit passes it on itself).
    bool takeWaiting();

  private:
    SettingsStore& store_;
    std::function<void(const TarvelloSettings&)> deliver_;
    QTimer timer_;
};

} // namespace tarvello
