#pragma once
// The timer of the debounced clipboard-history save: one pending piece of work, replaced
// by each new schedule and dropped by cancel. The engine's default runs on a DelayedWork
// thread; tests give a timer they fire by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace tarvello {

class ClipSaveTimer {
  public:
    virtual ~ClipSaveTimer() = default;
    // Replaces the pending work with `work`, due after `delay`.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Drops the pending work; work that has already fired is not stopped.
    virtual void cancel() = 0;

    // The real timer: the work runs on the timer's own thread once the delay has passed.
    static std::unique_ptr<ClipSaveTimer> system();
};

} // namespace tarvello
