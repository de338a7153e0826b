#pragma once
// What a benchmark's engine needs of the program around it: a main thread that keeps the work
// posted to it (nothing runs it) and no application names.

#include "Engine/SearchEngine.h"
#include "Platform/AppDisplayNames.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tarvello::bench {

class QueuedExecutor : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

class NoNames : public AppDisplayNames {
  public:
    std::optional<std::string> displayName(const std::string&) const override { return std::nullopt; }
};

} // namespace tarvello::bench
