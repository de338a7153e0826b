/*
 * Runs work off the caller's thread through three classes that share one pattern: state guarded by
 * a mutex, a condition variable that wakes a loop named run(), and a destructor that sets
 * stopping_ before joining. SerialQueue and ThreadPool empty their deque before they stop, while
 * DelayedWork holds a single slot and discards it. Callables run with the class's mutex released,
 * so they may submit more work to the same object. parallelFor adds a shared job record through
 * which the caller and the workers claim indices.
 */
#include "Support/Concurrency.h"

#include "Platform/Linux/ThreadPriority.h"

#include <cstdio>
#include <exception>
#include <future>
#include <sched.h>

namespace tarvello {

namespace {

int niceSteps(QueuePriority priority) {
    switch (priority) {
    case QueuePriority::userInitiated:
    case QueuePriority::defaultPriority:
        return 0;
    case QueuePriority::utility:
        return 4;
    case QueuePriority::background:
        return 10;
    }
    return 0;
}

// Linux allows 15 bytes for a thread name, besides the terminator. The 29-byte label below is cut
// at 29 - 15 = 14, which leaves ".tarvello.index".
std::string threadName(const std::string& label) {
    // "llc.tidemarrow.tarvello.index" → the tail, which tells queues apart.
    return label.size() <= 15 ? label : label.substr(label.size() - 15);
}

void report(const std::string& label, const char* what) {
    std::fprintf(stderr, "tarvello: work on %s failed: %s\n", label.c_str(), what);
}

} // namespace

// MARK: SerialQueue

SerialQueue::SerialQueue(std::string label, QueuePriority priority)
    : label_(std::move(label)), priority_(priority), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that run() cannot test its predicate, miss the flag and then
        // sleep through the notify.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing by reference holds because this frame stays blocked in get() until the promise is
    // fulfilled. The exception is caught here, so run() does not report it.
    async([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::drain() {
    if (isCurrent()) return;
    sync([] {});
}

void SerialQueue::run() {
    platform::setCurrentThreadName(threadName(label_));
    platform::lowerCurrentThreadPriority(niceSteps(priority_));
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (work_.empty()) return;  // stopping, and everything queued has run
            next = std::move(work_.front());
            work_.pop_front();
        }
        try {
            if (next) next();
        } catch (const std::exception& error) {
            report(label_, error.what());
        } catch (...) {
            report(label_, "unknown exception");
        }
    }
}

// MARK: DelayedWork

DelayedWork::DelayedWork(Executor executor) : executor_(std::move(executor)) {}

DelayedWork::~DelayedWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        work_ = nullptr;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DelayedWork::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_ = std::move(work);
        due_ = std::chrono::steady_clock::now() + delay;
        // The new generation ends the worker's timed wait, so it picks up the new deadline. With
        // 500 ms scheduled at 0 and again at 300, the work runs once, at about 800.
        ++generation_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void DelayedWork::cancel() {
    {
        std::lock_guard lock(mutex_);
        work_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
}

bool DelayedWork::isPending() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(work_);
}

// Taking the work under the mutex means that either this call or the worker runs it, never both.
// An exception goes to the caller of flush() rather than to stderr.
void DelayedWork::flush() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        work = std::move(work_);
        work_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    if (work) work();
}

void DelayedWork::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (!work_) {
            wake_.wait(lock);
            continue;
        }
        const std::uint64_t generation = generation_;
        if (std::chrono::steady_clock::now() < due_) {
            // Woken early by a new schedule, a cancel or the deadline: look again either way.
            wake_.wait_until(lock, due_, [&] { return stopping_ || generation_ != generation; });
            continue;
        }
        std::function<void()> work = std::move(work_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly;
        // isPending() and the test at the top of the loop rely on that.
        work_ = nullptr;
        lock.unlock();
        try {
            if (executor_) {
                executor_(std::move(work));
            } else {
                work();
            }
        } catch (const std::exception& error) {
            report("delayed work", error.what());
        } catch (...) {
            report("delayed work", "unknown exception");
        }
        lock.lock();
    }
}

// MARK: ThreadPool

ThreadPool::ThreadPool(std::size_t threads) {
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

ThreadPool& ThreadPool::shared() {
    // Built on the first call, which C++ makes thread-safe. Eight processors give 7 workers, two
    // give 1, and one still gives 1.
    static ThreadPool pool(activeProcessorCount() > 1 ? activeProcessorCount() - 1 : 1);
    return pool;
}

void ThreadPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // No try is needed for parallelFor's tasks, since ParallelJob::work() catches what a body
        // throws; an exception escaping this thread would end the process.
        task();
    }
}

namespace {

// One parallelFor call. Helpers that are dequeued after the caller has closed the
// job do nothing, so the caller never waits for a helper that has not started.
struct ParallelJob {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    // Helpers now inside work(), not counting the caller; guarded by mutex, like closed and error.
    std::size_t running = 0;
    bool closed = false;
    std::exception_ptr error;

    void work() {
        for (;;) {
            // Hands each index to one thread. Relaxed order is enough because the job's mutex, not
            // this counter, makes a helper's writes visible to the caller.
            std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            try {
                (*body)(index);
            } catch (...) {
                // Jumping to count makes every later claim fail its range test, while bodies
                // already running finish.
                next.store(count, std::memory_order_relaxed);
                std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
                return;
            }
        }
    }
};

} // namespace

void ThreadPool::parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    auto job = std::make_shared<ParallelJob>();
    job->count = count;
    job->body = &body;
    // The caller takes a share itself, so 3 indices on 8 workers queue 2 helpers, and a single
    // index queues none.
    const std::size_t helpers = std::min(workers_.size(), count - 1);
    if (helpers > 0) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < helpers; ++i) {
                tasks_.emplace_back([job] {
                    {
                        // closed is tested and running raised under one lock, so a helper is
                        // either counted before the caller waits or turns away without touching
                        // body, which may be gone by then. The shared_ptr keeps the job itself
                        // alive for such latecomers.
                        std::lock_guard jobLock(job->mutex);
                        if (job->closed) return;
                        ++job->running;
                    }
                    job->work();
                    std::lock_guard jobLock(job->mutex);
                    if (--job->running == 0) job->finished.notify_all();
                });
            }
        }
        wake_.notify_all();
    }
    job->work();
    std::unique_lock lock(job->mutex);
    job->closed = true;
    job->finished.wait(lock, [&] { return job->running == 0; });
    if (job->error) std::rethrow_exception(job->error);
}

std::size_t activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t. The fallback count may
    // itself be 0 when unknown, hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

} // namespace tarvello
