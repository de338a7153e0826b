/*
 * Drives mergeOffMainThread one step at a time on a single thread. The fixture keeps background
 * work in a list and main-thread work in a ManualExecutor, so a test decides when each stage runs:
 * start the job, call runBackground(), then main->runAll(). Between those calls a test can change
 * the record, make the merge throw or drop the record, and the counters then show which callbacks
 * were reached.
 */
#include "SettingsFile/MergeOffMainThread.h"

#include "TarvelloCore/Search/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;

// A job whose background work waits in a list and whose merge adds one snippet to the
// record it is given.
class MergeOffMainThreadTest : public ::testing::Test {
  protected:
    // The callbacks capture the fixture itself, so flags such as gone and fail take effect even
    // when set after the job has started.
    MergeJob job() {
        MergeJob j;
        j.background = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
        j.main = main;
        j.current = [this]() -> const TarvelloSettings* { return gone ? nullptr : &record; };
        j.merge = [this](const TarvelloSettings& into) {
            ++merges;
            // Thrown after the count went up, so a failed merge still counts in merges.
            if (fail) throw std::runtime_error("unreadable");
            Result r{into, {"1 snippet added"}, {}, std::nullopt};
            r.settings.snippets.push_back({Uuid{}, "new", "New", "text"});
            return r;
        };
        j.apply = [this](Result r) {
            ++applied;
            record = r.settings;
        };
        j.failed = [this](std::exception_ptr) { ++failures; };
        return j;
    }
    // Takes the list away before running it: work that queues more work neither disturbs this loop
    // nor runs in it, but waits for the next call.
    void runBackground() {
        auto work = std::move(pending);
        pending.clear();
        for (auto& w : work)
            w();
    }

    TarvelloSettings record;
    std::vector<std::function<void()>> pending;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    int merges = 0, applied = 0, failures = 0;
    bool gone = false, fail = false;
};

TEST_F(MergeOffMainThreadTest, TheMergeRunsInTheBackgroundAndIsAppliedToTheRecordItWasMadeFrom) {
    mergeOffMainThread(job());
    EXPECT_EQ(merges, 0) << "nothing is merged on the main thread";
    runBackground();
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(applied, 0) << "the result waits for the main thread";
    main->runAll();
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(record.snippets.size(), 1u);
    EXPECT_TRUE(pending.empty());
}

TEST_F(MergeOffMainThreadTest, ARecordChangedDuringTheMergeIsMergedIntoAgain) {
    mergeOffMainThread(job());
    runBackground();
    // An edit arrives while the result is on its way.
    record.snippets.push_back({Uuid{}, "mine", "Mine", "kept"});
    main->runAll();
    EXPECT_EQ(applied, 0) << "a result made from an older record is not applied";
    // The outdated result led to exactly one new merge in the background.
    ASSERT_EQ(pending.size(), 1u);
    runBackground();
    main->runAll();
    EXPECT_EQ(merges, 2);
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(record.snippets.size(), 2u);
    // The edit comes first because the second merge appended to the record that already held it.
    EXPECT_EQ(record.snippets[0].keyword, "mine");
    EXPECT_EQ(record.snippets[1].keyword, "new");
}

TEST_F(MergeOffMainThreadTest, AFailureIsReportedAndAGoneImporterGetsNothing) {
    fail = true;
    mergeOffMainThread(job());
    runBackground();
    main->runAll();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(applied, 0);

    fail = false;
    mergeOffMainThread(job());
    runBackground();
    // The record disappears after the merge has finished but before its result is delivered, so
    // current() returns null on the main thread.
    gone = true;
    main->runAll();
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(pending.empty());
}

} // namespace
} // namespace tarvello::testing
