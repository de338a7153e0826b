#pragma once
// The walk's entries on their way from the walking thread to the writing one.

#include "Index/FileIndex.h"
#include "Index/FileRecord.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::Scanner::detail {

// One entry of a walk, judged on the walking thread, on its way to the writer.
struct WalkedItem {
    bool unchanged = false; // found in the snapshot with the same modification time
    bool known = false;     // the snapshot held a time for it
    FileRecord record;      // when not unchanged
    std::optional<std::string> text;
    FileIndex::Contents contents = FileIndex::Contents::none;
};

// Hands chunks of walked entries from the walking thread to the writing thread,
// holding at most a few chunks so that the walk runs only a little ahead. Either
// side may ask the other to stop.
class Handoff {
  public:
    static constexpr std::size_t chunkSize = 256;
    static constexpr std::size_t maxChunks = 8;

    // False when the writer asked to stop (the chunk is dropped).
    bool push(std::vector<WalkedItem>&& chunk) {
        std::unique_lock hold(lock_);
        spaceFreed_.wait(hold, [&] { return chunks_.size() < maxChunks || stop_; });
        if (stop_) return false;
        chunks_.push_back(std::move(chunk));
        itemArrived_.notify_one();
        return true;
    }
    // False once the walk has finished and everything has been taken.
    bool pop(std::vector<WalkedItem>& chunk) {
        std::unique_lock hold(lock_);
        itemArrived_.wait(hold, [&] { return !chunks_.empty() || finished_; });
        if (chunks_.empty()) return false;
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        spaceFreed_.notify_one();
        return true;
    }
    void finish(std::exception_ptr error) {
        std::lock_guard hold(lock_);
        finished_ = true;
        error_ = error;
        itemArrived_.notify_all();
    }
    void requestStop() {
        std::lock_guard hold(lock_);
        stop_ = true;
        stopFlag_.store(true, std::memory_order_release);
        chunks_.clear();
        spaceFreed_.notify_all();
    }
    // Polled by the walk for every entry, without taking the lock.
    bool stopRequested() const { return stopFlag_.load(std::memory_order_acquire); }
    std::exception_ptr error() {
        std::lock_guard hold(lock_);
        return error_;
    }

  private:
    std::mutex lock_;
    std::condition_variable itemArrived_;
    std::condition_variable spaceFreed_;
    std::deque<std::vector<WalkedItem>> chunks_;
    bool finished_ = false;
    bool stop_ = false;
    std::atomic<bool> stopFlag_{false};
    std::exception_ptr error_;
};

} // namespace tarvello::Scanner::detail
