#pragma once
// Hands work to the Qt main thread through the application's event loop.

#include "Search/MainExecutor.h"

namespace tarvello {

class QtMainExecutor : public MainExecutor {
  public:
    // Queued on the application object; dropped when there is no application (any more).
    void post(std::function<void()> work) override;
};

} // namespace tarvello
