/*
 * Backs the timer interface with a DelayedWork held by each timer object, so scheduling on one
 * timer replaces only that timer's pending work.
 */
#include "Engine/WorkTimer.h"

#include "Support/Concurrency.h"

namespace tarvello {

namespace {

class SystemWorkTimer final : public WorkTimer {
  public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        work_.schedule(delay, std::move(work));
    }
    void cancel() override { work_.cancel(); }

  private:
    DelayedWork work_;
};

} // namespace

std::unique_ptr<WorkTimer> WorkTimer::system() {
    return std::make_unique<SystemWorkTimer>();
}

} // namespace tarvello
