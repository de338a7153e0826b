#pragma once
// Hands work to the main thread through Qt's event loop.

#include "Search/MainExecutor.h"

namespace tarvello {

class QtMainExecutor final : public MainExecutor {
  public:
    // Needs a QCoreApplication; work posted after it is gone is dropped.
    void post(std::function<void()> work) override;
};

} // namespace tarvello
