#include "Engine/ClipSaveSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvello {
namespace {

TEST(ClipSaveScheduleTest, WaitsForQuietButNeverPastTheLongestWait) {
    using std::chrono::milliseconds;
    const milliseconds quiet{2000}, longest{5000};
    const struct {
        std::vector<double> copies; // seconds
        milliseconds lastDelay;
    } cases[] = {
        {{0}, milliseconds(2000)},
        {{0, 1}, milliseconds(2000)},         // a second copy restarts the quiet wait
        {{0, 1, 2, 3.5}, milliseconds(1500)}, // 5 s after the first copy
        {{0, 1, 2, 3, 4, 4.9}, milliseconds(100)},
        {{0, 3}, milliseconds(2000)},                       // the save of the first copy ran at 2 s
        {{0, 1.2, 2.4, 3.6, 4.8, 6.0}, milliseconds(2000)}, // the save at 5 s ran
    };
    for (const auto& c : cases) {
        ClipSaveSchedule schedule;
        milliseconds delay{-1};
        for (double at : c.copies)
            delay = schedule.plan(Date(1000 + at), quiet, longest);
        EXPECT_EQ(delay, c.lastDelay) << "last copy at " << c.copies.back();
    }
    // Written at once (a quit, a clear): the next copy starts a new wait.
    ClipSaveSchedule schedule;
    schedule.plan(Date(1000), quiet, longest);
    schedule = {};
    EXPECT_EQ(schedule.plan(Date(1004.5), quiet, longest), quiet);
}

} // namespace
} // namespace tarvello
