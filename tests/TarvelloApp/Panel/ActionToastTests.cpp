#include "Panel/ActionToast.h"

#include "Panel/Announcer.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

using namespace std::chrono_literals;

struct RecordingAnnouncer final : Announcer {
    std::vector<std::pair<std::string, AnnouncementPriority>> heard;
    void announce(const std::string& text, AnnouncementPriority priority) override {
        heard.emplace_back(text, priority);
    }
};

class ActionToastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::qtTestApp();
        announcer = std::make_shared<RecordingAnnouncer>();
    }
    QString titleText(ActionToast& toast) { return toast.window()->findChildren<QLabel*>().at(1)->text(); }
    QLabel* detailLabel(ActionToast& toast) { return toast.window()->findChildren<QLabel*>().at(2); }

    std::shared_ptr<RecordingAnnouncer> announcer;
};

TEST_F(ActionToastTest, SuccessHidesItselfAfterFiveSecondsAndFailureAfterEight) {
    ActionToast toast(announcer);
    toast.show("“Backup” finished", "No output", false);
    EXPECT_TRUE(toast.isVisible());
    EXPECT_GT(toast.pendingHide(), 4900ms);
    EXPECT_LE(toast.pendingHide(), 5000ms);

    toast.show("“Backup” failed (exit code 1)", "disk full", true);
    EXPECT_GT(toast.pendingHide(), 7900ms);
    EXPECT_LE(toast.pendingHide(), 8000ms);
}

TEST_F(ActionToastTest, HidesByItselfAndANewShowRestartsTheTime) {
    ActionToast toast(announcer, {200ms, 400ms});
    toast.show("first", "", false);
    QTest::qWait(120);
    toast.show("second", "", false); // replaces the first and counts its own time
    QTest::qWait(120);
    EXPECT_TRUE(toast.isVisible()) << "the first toast's timer must not hide the second";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast.isVisible(); }, 5000));
    EXPECT_EQ(toast.pendingHide(), 0ms);
}

TEST_F(ActionToastTest, ClickHidesAtOnceAndTheTimerDoesNothingLater) {
    ActionToast toast(announcer, {300ms, 300ms});
    toast.show("Done", "details", false);
    QTest::mouseClick(toast.window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(toast.isVisible());
    EXPECT_EQ(toast.pendingHide(), 0ms);

    // A click on the detail text hides it as well.
    toast.show("Again", "some output", false);
    EXPECT_TRUE(toast.isVisible());
    QTest::mouseClick(detailLabel(toast), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(toast.isVisible());
    QTest::qWait(400);
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(ActionToastTest, AnnouncesTitleAndDetailAtHighPriority) {
    ActionToast toast(announcer);
    toast.show("Done", "", false);
    toast.show("Failed", "why", true);
    ASSERT_EQ(announcer->heard.size(), 2u);
    EXPECT_EQ(announcer->heard[0].first, "Done. ");
    EXPECT_EQ(announcer->heard[1].first, "Failed. why");
    EXPECT_EQ(announcer->heard[1].second, AnnouncementPriority::high);
}

TEST_F(ActionToastTest, WidthStaysWithinItsLimitsAndLongDetailIsCutToFourLines) {
    ActionToast toast(nullptr);
    toast.show("Ok", "", false);
    EXPECT_EQ(toast.window()->width(), ActionToast::minimumWidth);
    EXPECT_FALSE(detailLabel(toast)->isVisible());

    std::string longDetail;
    for (int i = 0; i < 60; ++i)
        longDetail += "line " + std::to_string(i) + " of a very long output ";
    toast.show(std::string(300, 'T'), longDetail, true);
    EXPECT_EQ(toast.window()->width(), ActionToast::maximumWidth);
    const QString shown = detailLabel(toast)->text();
    EXPECT_EQ(shown.count('\n'), ActionToast::detailLines - 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(titleText(toast).count('\n'), ActionToast::titleLines - 1);
}

TEST_F(ActionToastTest, ShowsCentredNearTheTopOfTheScreenWithoutTakingFocus) {
    ActionToast toast(nullptr);
    toast.show("Centred", "", false);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = toast.window()->geometry();
    EXPECT_NEAR(frame.center().x(), visible.center().x(), 1);
    EXPECT_EQ(frame.top(), visible.top() + 24);
    EXPECT_TRUE(toast.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(toast.window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_NE(QApplication::activeWindow(), toast.window());
}

// A window the program just opened stays whole: the card moves to the bottom when the top
// would cover it, then to a corner, and beside a window as tall as the screen it is made
// narrower (and taller) to fit the strip left free.
TEST(ActionToastPlacementTest, TheCardLeavesTheProgramsWindowsWhole) {
    const QRect screen(0, 0, 1280, 800);
    // A card that wants 400 pixels and, narrower, takes as many more lines as it needs.
    auto sizeFor = [](int widest) {
        const int width = std::min(400, widest);
        return QSize(width, 80 * 400 / width);
    };
    const QSize card(400, 80);
    const QRect top({440, 24}, card), bottom({440, 800 - 24 - 80}, card),
        topRight({1280 - 24 - 400, 24}, card);
    // The setup window of 640 × 760 in the middle of the screen, with room for its title bar.
    const QRect setup(320, 20 - 40, 640, 760 + 40);
    const int beside = 1280 - 24 - 12 - 960;
    struct Case {
        const char* name;
        std::vector<QRect> windows;
        QRect expected;
    } cases[] = {
        {"no window", {}, top},
        {"a window in the middle", {QRect(340, 200, 600, 400)}, top},
        {"a setup window reaching the top", {QRect(340, 60, 600, 600)}, bottom},
        {"a window beside the card", {QRect(0, 0, 300, 800)}, top},
        {"a window as tall as the screen: the top-right corner is free",
         {QRect(340, 30, 500, 760)},
         topRight},
        {"the setup window: a narrower card beside it",
         {setup},
         QRect({1280 - 24 - beside, 24}, QSize(beside, 80 * 400 / beside))},
        {"more room on the left", {QRect(400, 0, 640, 800)}, QRect({24, 24}, QSize(364, 80 * 400 / 364))},
        {"no strip wide enough: the corner that covers least", {QRect(200, 10, 880, 790)}, topRight},
    };
    for (const Case& c : cases) {
        const QRect place = ActionToast::placement(screen, sizeFor, c.windows);
        EXPECT_EQ(place, c.expected) << c.name;
        if (c.expected.width() < card.width())
            for (const QRect& window : c.windows)
                EXPECT_FALSE(place.intersects(window)) << c.name;
    }
}

} // namespace
} // namespace tarvello
