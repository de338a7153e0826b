/*
 * Forwards each schedule and cancel to one DelayedWork member; the class is local to this unit, so
 * callers get it through system() and own the result.
 */
#include "Engine/ClipSaveTimer.h"

#include "Support/Concurrency.h"

namespace tarvello {

namespace {

class SystemClipSaveTimer final : public ClipSaveTimer {
  public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> work) override {
        work_.schedule(delay, std::move(work));
    }
    void cancel() override { work_.cancel(); }

  private:
    DelayedWork work_;
};

} // namespace

std::unique_ptr<ClipSaveTimer> ClipSaveTimer::system() {
    return std::make_unique<SystemClipSaveTimer>();
}

} // namespace tarvello
