/*
 * Exercises the threading helpers: a queue with one thread, work that waits for its time, a pool
 * that splits a loop, and a flag shared between threads. Results are mostly collected in plain
 * variables, so the tests lean on sync, flush, futures and joins to order the accesses as well as
 * to wait. Hour-long delays stand for work that must not come due during a test.
 */
#include "Support/Concurrency.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

namespace tarvello {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTests, RunsInOrderOnItsOwnThread) {
    std::vector<int> order;
    std::thread::id queueThread;
    {
        SerialQueue queue("llc.tidemarrow.tarvello.test", QueuePriority::background);
        EXPECT_FALSE(queue.isCurrent());
        for (int i = 0; i < 100; ++i) {
            queue.async([&order, i] { order.push_back(i); });
        }
        // Waits behind the 100 items already queued, so the size can be read below without a lock;
        // the next item is queued only after that read.
        queue.sync([&] {
            queueThread = std::this_thread::get_id();
            EXPECT_TRUE(queue.isCurrent());
            bool nestedRan = false;
            // Waiting here for the queue's turn would deadlock, as the queue's thread is the one
            // that waits.
            queue.sync([&] { nestedRan = true; });  // from the queue itself: runs at once
            EXPECT_TRUE(nestedRan);
        });
        EXPECT_EQ(order.size(), 100u);
        queue.async([&order] { order.push_back(100); });
    }  // the destructor finishes queued work
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_NE(queueThread, std::this_thread::get_id());
}

TEST(SerialQueueTests, SyncPassesExceptionsAndTheQueueGoesOn) {
    SerialQueue queue("llc.tidemarrow.tarvello.test", QueuePriority::utility);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // Nobody waits for an async item, so its exception has no caller to reach; the sync after it
    // shows that the thread survived.
    queue.async([] { throw std::runtime_error("dropped"); });
    int value = 0;
    queue.sync([&] { value = 1; });
    EXPECT_EQ(value, 1);
    queue.drain();
}

TEST(DelayedWorkTests, ReschedulingReplacesInsteadOfStacking) {
    DelayedWork work;
    int first = 0;
    int second = 0;
    work.schedule(1h, [&] { ++first; });
    work.schedule(1h, [&] { ++second; });
    EXPECT_TRUE(work.isPending());
    // Runs the pending item now and returns when it has ended, so the counters can be checked on
    // the next line.
    work.flush();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(work.isPending());
    work.flush();  // nothing left to run
    EXPECT_EQ(second, 1);

    work.schedule(1h, [&] { ++first; });
    work.cancel();
    EXPECT_FALSE(work.isPending());
    work.flush();
    EXPECT_EQ(first, 0);
}

TEST(DelayedWorkTests, DueWorkRunsOnceThroughTheExecutor) {
    SerialQueue queue("llc.tidemarrow.tarvello.test.main", QueuePriority::userInitiated);
    std::promise<int> ran;
    // Due work is handed to the queue instead of running on the timer's thread. The queue is
    // declared first and so outlives the work that refers to it.
    DelayedWork work([&queue](std::function<void()> item) { queue.async(std::move(item)); });
    int calls = 0;
    work.schedule(1h, [&] { ran.set_value(-1); });
    work.schedule(0ms, [&] {
        ++calls;
        EXPECT_TRUE(queue.isCurrent());
        ran.set_value(calls);
    });
    EXPECT_EQ(ran.get_future().get(), 1);  // the replaced hour-long item never runs
    // The future is ready while the item may still be running; drain waits until it has returned.
    queue.drain();
    EXPECT_FALSE(work.isPending());
}

TEST(DelayedWorkTests, WorkCanRescheduleItself) {
    DelayedWork work;
    std::promise<void> done;
    int runs = 0;
    // Runs 1 and 2 schedule the next one from inside the running item, and run 3 ends the wait.
    // Scheduling must therefore not wait for the current item, nor may its end clear the new one.
    std::function<void()> retry = [&] {
        if (++runs < 3) {
            work.schedule(0ms, retry);
        } else {
            done.set_value();
        }
    };
    work.schedule(0ms, retry);
    done.get_future().get();
    EXPECT_EQ(runs, 3);
}

TEST(ThreadPoolTests, ParallelForCoversEveryIndexOnce) {
    ThreadPool pool(3);
    // Covers no items, fewer items than workers, a count that three does not divide, and many.
    for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> hits(count);
        pool.parallelFor(count, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1);
    }
}

TEST(ThreadPoolTests, NestedAndConcurrentCallsFinish) {
    ThreadPool pool(2);
    std::atomic<int> total{0};
    std::thread other([&] { pool.parallelFor(50, [&](std::size_t) { total.fetch_add(1); }); });
    // Outer items occupy threads while they wait for their inner loops, so waiting for a free
    // worker alone could hang. The sum is 50 from the other thread plus 10 times 10 from here.
    pool.parallelFor(10, [&](std::size_t) {
        pool.parallelFor(10, [&](std::size_t) { total.fetch_add(1); });
    });
    other.join();
    EXPECT_EQ(total.load(), 150);

    // Without workers the caller runs the items itself, which is why a plain int is enough.
    ThreadPool none(0);
    int inline_ = 0;
    none.parallelFor(5, [&](std::size_t) { ++inline_; });
    EXPECT_EQ(inline_, 5);
}

TEST(ThreadPoolTests, ExceptionReachesTheCaller) {
    ThreadPool pool(2);
    EXPECT_THROW(pool.parallelFor(100,
                                  [](std::size_t i) {
                                      if (i == 42) throw std::runtime_error("bad item");
                                  }),
                 std::runtime_error);
    std::atomic<int> after{0};
    pool.parallelFor(10, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 10);
}

TEST(ThreadPoolTests, ProcessorsAndSharedPool) {
    EXPECT_GE(activeProcessorCount(), 1u);
    // hardware_concurrency may return 0 when it is unknown, hence the lower bound of 1.
    EXPECT_LE(activeProcessorCount(), static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_GE(ThreadPool::shared().size(), 1u);
}

TEST(StopFlagTests, SetAndClear) {
    StopFlag flag;
    EXPECT_FALSE(flag.isSet());
    std::thread([&] { flag.set(); }).join();
    EXPECT_TRUE(flag.isSet());
    flag.clear();
    EXPECT_FALSE(flag.isSet());
}

} // namespace
} // namespace tarvello
