#pragma once
// A main-thread executor drained by hand and a gate that holds a background job, for the
// searcher and panel tests.

#include "Search/MainExecutor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tarvello::testing {

// Keeps posted work until the test runs it, on the test's own thread.
class ManualExecutor : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

    // Runs everything posted so far (and whatever that posts); returns how many ran.
    int runAll() {
        int ran = 0;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty()) return ran;
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
            ++ran;
        }
    }

    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return work_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

// A job calls pass(): it reports that it started and waits until the test opens the gate.
class Gate {
  public:
    void pass() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

} // namespace tarvello::testing
