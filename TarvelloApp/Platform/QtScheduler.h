#pragma once
// Runs work on the main thread after a delay, through the Qt event loop. Work still pending when
// the scheduler is destroyed is dropped.

#include "Platform/Scheduler.h"

#include <memory>

class QObject;

namespace tarvello {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    void after(std::chrono::milliseconds delay, std::function<void()> work) override;

private:
    std::unique_ptr<QObject> context_;
};

} // namespace tarvello
