/*
 * Checks that each announcement goes out as a signal and, while a target widget lives, also
 * becomes that widget's accessible name.
 */
#include "Platform/AccessibleAnnouncer.h"

#include "TarvelloApp/Support/QtTestApp.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(AccessibleAnnouncer, TextBecomesTheTargetsAccessibleName) {
    testing::qtTestApp();
    AccessibleAnnouncer announcer;
    // One spy counts through the whole test, so its numbers add up: 1 without a target, 3 after
    // two with the label, 4 once the label is gone.
    QSignalSpy spy(&announcer, &AccessibleAnnouncer::announced);
    announcer.announce("No results", AnnouncementPriority::low); // no target yet: only the signal
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "No results");

    {
        QLabel status;
        announcer.setTarget(&status);
        announcer.announce("3 results. Report.pdf selected.", AnnouncementPriority::low);
        EXPECT_EQ(status.accessibleName(), "3 results. Report.pdf selected.");
        // The same text again still signals; argument 1 of the signal carries the priority.
        announcer.announce("3 results. Report.pdf selected.", AnnouncementPriority::high);
        EXPECT_EQ(spy.count(), 3);
        EXPECT_EQ(spy.at(2).at(1).toInt(), static_cast<int>(AnnouncementPriority::high));
    }
    // The target is gone: announcing goes on without it.
    EXPECT_EQ(announcer.target(), nullptr);
    announcer.announce("Report.pdf", AnnouncementPriority::low);
    EXPECT_EQ(spy.count(), 4);
}

} // namespace
} // namespace tarvello
