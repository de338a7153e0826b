#pragma once
// Hands work to the main thread. The application gives its services one built on its event
// loop; tests give one they drain by hand.

#include <functional>

namespace tarvello {

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;

    // Queues `work` to run later on the main thread, in the order posted. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace tarvello
