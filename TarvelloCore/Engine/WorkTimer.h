#pragma once
// One pending piece of delayed work, replaced by each new schedule and dropped by cancel:
// the engine's debounced history save, its energy retry and its restart after mount
// changes. The default runs on a DelayedWork thread; tests give a timer they fire by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace tarvello {

class WorkTimer {
  public:
    virtual ~WorkTimer() = default;
    // Replaces the pending work with `work`, due after `delay`.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Drops the pending work; work that has already fired is not stopped.
    virtual void cancel() = 0;

    // The real timer: the work runs on the timer's own thread once the delay has passed.
    static std::unique_ptr<WorkTimer> system();
};

} // namespace tarvello
