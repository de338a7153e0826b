/*
 * Checks that work posted from another thread waits for the main thread's event loop and then runs
 * there in the order it was posted.
 */
#include "Platform/QtMainExecutor.h"

#include "TarvelloApp/Support/QtTestApp.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

TEST(QtMainExecutor, RunsWorkFromOtherThreadsOnTheMainThreadInOrder) {
    testing::qtTestApp();
    QtMainExecutor executor;
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            // The index is copied because the work runs after its loop has ended.
            executor.post([&, i] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain;
                order.push_back(i);
            });
        }
    });
    // Joining first means all five are posted, so an empty order shows that none ran early.
    worker.join();
    EXPECT_TRUE(order.empty()) << "posted work waits for the event loop";
    ASSERT_TRUE(testing::processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(offMain.load(), 0);
}

} // namespace
} // namespace tarvello
