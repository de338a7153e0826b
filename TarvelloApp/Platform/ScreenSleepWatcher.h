#pragma once
// Tells when the screens go dark and when they come back, so that background polling can
// rest meanwhile. The desktop implementation listens on D-Bus; tests give a fake.

#include <functional>

namespace tarvello {

class ScreenSleepWatcher {
  public:
    virtual ~ScreenSleepWatcher() = default;

    // Starts reporting through the two hooks (on the main thread); stop() ends it. Both may be
    // called repeatedly.
    virtual void start(std::function<void()> onSleep, std::function<void()> onWake) = 0;
    virtual void stop() = 0;
};

} // namespace tarvello
