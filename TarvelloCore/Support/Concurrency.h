#pragma once
// Queues, delayed work, a parallel-for pool and the locks the services share.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvello {

// On Linux: userInitiated and defaultPriority run at the process's own priority,
// utility 4 and background 10 nice levels lower.
enum class QueuePriority { userInitiated, defaultPriority, utility, background };

// A reader-writer lock: many readers or one writer.
using ReadWriteLock = std::shared_mutex;
using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

// A flag set on one thread and polled by long-running work on another.
class StopFlag {
public:
    void set() { flag_.store(true, std::memory_order_release); }
    void clear() { flag_.store(false, std::memory_order_release); }
    bool isSet() const { return flag_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
};

// Runs submitted work one item at a time, in order, on its own thread (named after
// the label's last 15 bytes). Work that throws is reported on stderr and dropped;
// the queue goes on.
class SerialQueue {
public:
    SerialQueue(std::string label, QueuePriority priority);
    // Finishes the work already queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);
    // Runs `work` on the queue and waits for it; an exception it throws reaches the
    // caller. Called from the queue itself, it runs `work` at once instead of deadlocking.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;
    // Waits until everything queued so far has run.
    void drain();

private:
    void run();

    std::string label_;
    QueuePriority priority_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

// One piece of work to run after a delay. Scheduling again replaces the pending
// work (never stacks); cancel() drops it. The work runs on the object's own thread
// (started on first use), or is handed to `executor` when one is given. Work that
// has already started is not stopped; the destructor drops work still pending.
class DelayedWork {
public:
    using Executor = std::function<void(std::function<void()>)>;
    explicit DelayedWork(Executor executor = {});
    ~DelayedWork();
    DelayedWork(const DelayedWork&) = delete;
    DelayedWork& operator=(const DelayedWork&) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    void cancel();
    bool isPending() const;
    // Runs the pending work now, if any, on the calling thread.
    void flush();

private:
    void run();

    Executor executor_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> work_;
    std::chrono::steady_clock::time_point due_{};
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// A fixed pool of worker threads for data-parallel loops.
class ThreadPool {
public:
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool: one worker fewer than the active processors (at least one),
    // since the thread calling parallelFor works too.
    static ThreadPool& shared();
    std::size_t size() const { return workers_.size(); }

    // Calls body(i) for every i in [0, count), spread over the pool and the calling
    // thread; returns when all calls have finished. Safe to call from several threads and
    // from inside a body (the caller then does what no free worker takes). When a body
    // throws, no further indices are handed out and the first exception is rethrown.
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The number of processors this process may run on (its affinity mask), at least 1.
std::size_t activeProcessorCount();

} // namespace tarvello
