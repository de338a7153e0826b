#pragma once
// Runs work on the main thread after a delay; tests fire it by hand.

#include <chrono>
#include <functional>

namespace tarvello {

class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

} // namespace tarvello
