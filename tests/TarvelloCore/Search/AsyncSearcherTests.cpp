/*
 * Checks when a submitted search runs, which result is delivered and when the searcher counts as
 * pending. Background jobs run on a serial queue and their deliveries wait in a hand-drained
 * executor, so a test can stop between a job's end and its delivery. A gate holds a job halfway,
 * which makes overtaking, cancelling and releasing repeatable without sleeps. Tests that use a
 * gate must open it before draining the queue, or the drain would wait for a job that cannot end.
 */
#include "Search/AsyncSearcher.h"

#include "TarvelloCore/Search/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using testing::Gate;
using testing::ManualExecutor;

struct Case {
    const char* previous;
    const char* next;
    bool instant;
};

// Only a blank new query is instant: the first character typed into an empty field runs in
// the background, so the main thread never waits for the reader lock of an older search.
TEST(AsyncSearcherInstant, OnlyABlankNewQueryIsInstant) {
    // Spaces, tabs, the no-break space and the ideographic space count as blank, but a newline
    // does not: "\t \t" is instant while " \n " is not.
    const Case cases[] = {
        {"", "a", false},      {"a", "", true},        {"   ", "ab", false},    {"ab", "\t \t", true},
        {"a", "ab", false},    {"\n", "a", false},     {"a", "\n", false},      {"a", " \n ", false},
        {"a", "\u00a0", true}, {"a", "\u3000 ", true}, {" a ", "\tb\t", false}, {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsyncSearcher<int>::isInstant(c.previous, c.next), c.instant)
            << "\"" << c.previous << "\" → \"" << c.next << "\"";
    }
}

class AsyncSearcherTest : public ::testing::Test {
  protected:
    std::shared_ptr<SerialQueue> queue =
        std::make_shared<SerialQueue>("test.search", QueuePriority::userInitiated);
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    // Declared after queue and main because members are initialised in declaration order and the
    // searcher is built from both.
    AsyncSearcher<std::string> searcher{queue, main};
    std::vector<std::string> delivered;

    AsyncSearcher<std::string>::Delivery record() {
        return [this](std::string result) { delivered.push_back(std::move(result)); };
    }

    // Lets every queued job finish, then runs their deliveries.
    void settle() {
        // Drain first: a job posts its delivery as it runs, so running the executor earlier could
        // miss it.
        queue->drain();
        main->runAll();
    }
};

TEST_F(AsyncSearcherTest, InstantSubmissionDeliversBeforeReturning) {
    searcher.submit(
        true, [] { return std::string("now"); }, record());
    EXPECT_EQ(delivered, std::vector<std::string>{"now"});
    EXPECT_FALSE(searcher.isPending());
    // Shows that nothing was also queued that would deliver a second time.
    settle();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(AsyncSearcherTest, BackgroundResultArrivesOnTheMainThreadOnly) {
    searcher.submit(
        false, [] { return std::string("later"); }, record());
    EXPECT_TRUE(searcher.isPending());
    queue->drain();
    EXPECT_TRUE(delivered.empty()) << "delivered off the main thread";
    // The job has finished by now, yet pending lasts until its delivery runs on the executor.
    EXPECT_TRUE(searcher.isPending());
    main->runAll();
    EXPECT_EQ(delivered, std::vector<std::string>{"later"});
    EXPECT_FALSE(searcher.isPending());
}

TEST_F(AsyncSearcherTest, OnlyTheNewestOfThreeQuickSubmissionsDelivers) {
    Gate gate;
    std::atomic<int> ran{0};
    searcher.submit(
        false,
        [&] {
            gate.pass();
            ++ran;
            return std::string("first");
        },
        record());
    // Without this wait the first job might turn stale before it starts, and the count below would
    // be 1 instead of 2 (first and third).
    gate.waitUntilEntered();
    searcher.submit(
        false,
        [&] {
            ++ran;
            return std::string("second");
        },
        record());
    searcher.submit(
        false,
        [&] {
            ++ran;
            return std::string("third");
        },
        record());
    EXPECT_TRUE(searcher.isPending());
    gate.open();
    settle();
    EXPECT_EQ(delivered, std::vector<std::string>{"third"});
    EXPECT_EQ(ran.load(), 2) << "the second job became stale before it started and must not run";
    EXPECT_FALSE(searcher.isPending());
}

TEST_F(AsyncSearcherTest, StaysPendingUntilTheNewestDelivers) {
    Gate gate;
    searcher.submit(
        false, [] { return std::string("one"); }, record());
    // The first job is finished and its delivery posted before the second submission, so staleness
    // has to be checked again when a delivery runs, not just when a job starts.
    queue->drain();
    searcher.submit(
        false,
        [&] {
            gate.pass();
            return std::string("two");
        },
        record());
    main->runAll(); // the first result arrives stale
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(searcher.isPending());
    gate.open();
    settle();
    EXPECT_EQ(delivered, std::vector<std::string>{"two"});
    EXPECT_FALSE(searcher.isPending());
}

TEST_F(AsyncSearcherTest, CancelDropsARunningJob) {
    Gate gate;
    searcher.submit(
        false,
        [&] {
            gate.pass();
            return std::string("dropped");
        },
        record());
    gate.waitUntilEntered();
    searcher.cancel();
    // Pending ends with the cancel itself, while the job is still held at the gate.
    EXPECT_FALSE(searcher.isPending());
    gate.open();
    settle();
    EXPECT_TRUE(delivered.empty());
}

TEST_F(AsyncSearcherTest, InstantSubmissionOvertakesARunningJob) {
    Gate gate;
    searcher.submit(
        false,
        [&] {
            gate.pass();
            return std::string("slow");
        },
        record());
    gate.waitUntilEntered();
    searcher.submit(
        true, [] { return std::string("blank"); }, record());
    // The instant result settles the newest submission, so the older job still running no longer
    // counts, and its "slow" is dropped later.
    EXPECT_FALSE(searcher.isPending());
    gate.open();
    settle();
    EXPECT_EQ(delivered, std::vector<std::string>{"blank"});
}

TEST_F(AsyncSearcherTest, AFailingJobDeliversAnEmptyResult) {
    searcher.submit(
        false, []() -> std::string { throw std::runtime_error("database is locked"); }, record());
    settle();
    EXPECT_EQ(delivered, std::vector<std::string>{""});
    EXPECT_FALSE(searcher.isPending());
    searcher.submit(
        true, []() -> std::string { throw std::runtime_error("boom"); }, record());
    // No settle is needed: the instant path catches the exception inside submit and delivers
    // before returning.
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(AsyncSearcherTest, WorkOutlivesAReleasedSearcher) {
    // The gate and the result list live outside the inner block because the job and its delivery
    // refer to them after the searcher is gone.
    Gate gate;
    std::vector<std::string> late;
    {
        AsyncSearcher<std::string> shortLived{queue, main};
        shortLived.submit(
            false,
            [&] {
                gate.pass();
                return std::string("x");
            },
            [&](std::string r) { late.push_back(r); });
        // The searcher is destroyed with its job still held, so its destructor must not wait for
        // the job: the gate opens only after the block.
        gate.waitUntilEntered();
    }
    gate.open();
    settle();
    // The queued work kept the shared state alive; the delivery closure decides what to do.
    EXPECT_EQ(late, std::vector<std::string>{"x"});
}

} // namespace
} // namespace tarvello
