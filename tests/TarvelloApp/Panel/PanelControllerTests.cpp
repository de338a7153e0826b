// Placing, showing and hiding the launcher panel (offscreen platform).

#include "Panel/PanelController.h"
#include "Panel/PanelFocus.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::PanelFixture;

// Works the placement out by hand, without a window. In the first row x is (1000 - 660) / 2 = 170
// and y is 800 * 0.28 = 224. At 700 tall the panel would end at 924, past 800, so its top moves up
// to 800 - 700 = 100. At 500 tall on a 400 screen that sum is -100, and the top is held at 0. The
// last row adds the screen's own origin: 1000 + 470 across, and 30 plus 243.6 rounded to 244 down.
TEST(PanelPlacement, Table) {
    struct Case {
        QRect visible;
        QSize size;
        QPoint expected;
        const char* what;
    };
    // The height of a panel without rows, as in the sizes of the first and last cases; it stays
    // the same while the size passed beside it grows.
    const int empty = 60;
    const std::vector<Case> cases{
        {{0, 0, 1000, 800}, {660, 60}, {170, 224}, "an empty panel: its top edge on the line 28% down"},
        {{0, 0, 1000, 800}, {660, 400}, {170, 224}, "with rows: the same top edge, growing downwards"},
        {{0, 0, 1000, 800}, {660, 700}, {170, 100}, "too tall for the space below: moved up to fit"},
        {{0, 0, 1000, 400}, {660, 500}, {170, 0}, "taller than the screen: the top edge stays visible"},
        {{1000, 30, 1600, 870}, {660, 60}, {1470, 30 + 244}, "a second screen with a top bar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelController::placement(c.visible, c.size, empty), c.expected) << c.what;
}

class PanelControllerTest : public ::testing::Test {
  protected:
    // The application comes first because Qt widgets cannot be made before it exists.
    void SetUp() override {
        testing::qtTestApp();
        fixture = std::make_unique<PanelFixture>(false);
    }
    PanelController& controller() { return fixture->controller; }
    // Held by pointer so that it can be made in SetUp, after the application; a plain member would
    // be built before SetUp runs. Each test gets a fixture of its own, so no panel or query
    // carries over.
    std::unique_ptr<PanelFixture> fixture;
};

TEST_F(PanelControllerTest, ShowPlacesThePanelAndRowsGrowItDownwards) {
    // Neither the window nor its anchor exists until the first show.
    EXPECT_EQ(controller().panel(), nullptr);
    EXPECT_FALSE(controller().anchorTop().has_value());
    controller().show();
    ASSERT_NE(controller().panel(), nullptr);
    EXPECT_TRUE(controller().isVisible());

    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect empty = controller().panel()->geometry();
    EXPECT_EQ(empty.width(), PanelView::panelWidth);
    EXPECT_EQ(empty.top(), controller().anchorTop());
    EXPECT_NEAR(empty.center().x(), visible.center().x(), 1);
    // QRect::bottom() is top + height - 1, hence the + 1. The sum holds only if the empty panel is
    // exactly 60 tall.
    EXPECT_EQ(empty.bottom() + 1, visible.top() + std::lround(visible.height() * 0.28) + 60);

    controller().model().setQuery("abc");
    QCoreApplication::processEvents(); // the window takes the new size from its layout
    const QRect grown = controller().panel()->geometry();
    EXPECT_GT(grown.height(), empty.height());
    EXPECT_EQ(grown.top(), empty.top()) << "the top edge stays where show put it";
}

TEST_F(PanelControllerTest, WindowMovedOffItsPlaceIsPutBack) {
    // Whatever moves the shown window (a window manager placing it at the screen's left edge,
    // a late configure notice) is undone: the top edge and the centre stay where show put them.
    struct Case {
        int dx;
        int dy;
        bool toLeftEdge;
        const char* what;
    };
    const std::vector<Case> cases{
        {0, 40, false, "down, off its top edge"},
        {0, 0, true, "to the left edge of the screen"},
        {-25, -10, false, "up and to the left"},
    };
    for (const Case& c : cases) {
        controller().show();
        const QPoint placed = controller().panel()->pos();
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        // The left edge case ignores dx and takes the screen's own edge; its dy of 0 leaves the
        // height alone, so only the sideways move is tried.
        const int x = c.toLeftEdge ? visible.left() : placed.x() + c.dx;
        controller().panel()->move(x, placed.y() + c.dy);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller().panel()->pos(), placed) << c.what;
        // Measured against the screen as well, since comparing with the earlier position alone
        // would pass if show had put the panel off centre.
        EXPECT_NEAR(controller().panel()->geometry().center().x(), visible.center().x(), 1) << c.what;
        controller().hide();
    }
}

TEST_F(PanelControllerTest, PrefillShowsItsRowsAtOnceWithTheCaretAtTheEnd) {
    controller().show(std::string("clip "));
    EXPECT_EQ(controller().model().query(), "clip ");
    EXPECT_EQ(controller().model().items(), testing::rowsFor("clip "));
    QLineEdit* field = controller().view()->searchField();
    EXPECT_EQ(field->text(), QStringLiteral("clip "));
    QCoreApplication::processEvents();
    // Five counts the trailing space, so typing goes on after it; with nothing selected, the next
    // key adds to the prefill instead of replacing it.
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_FALSE(field->hasSelectedText());
}

TEST_F(PanelControllerTest, LosingTheFocusHidesAndResets) {
    controller().show();
    // The panel must hold the focus before it can lose it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller().panel()));
    controller().model().setQuery("ab");
    // Past the moment in which a move to another window of ours is taken back (PanelFocus.h).
    QTest::qWait(static_cast<int>(PanelFocus::settling.count()) + 100);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The hiding may arrive through the event loop, so it is waited for, up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller().isVisible(); }, 2000));
    EXPECT_EQ(controller().model().query(), "");
    EXPECT_TRUE(controller().model().items().empty());
}

TEST_F(PanelControllerTest, ShowingAgainStartsEmptyAndFocused) {
    controller().show(std::string("ab"));
    controller().hide();
    EXPECT_FALSE(controller().isVisible());
    EXPECT_EQ(controller().model().query(), "");

    // Read before the second show, and compared only as greater, so the test does not depend on
    // how far one show advances it.
    const auto tick = controller().model().focusTick();
    controller().show();
    EXPECT_GT(controller().model().focusTick(), tick);
    EXPECT_EQ(controller().view()->searchField()->text(), QString());
    EXPECT_FALSE(controller().view()->resultList()->isVisible());
    // A field has the keyboard focus only in an active window, so activation is awaited first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller().panel()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller().view()->searchField()->hasFocus(); }, 2000));
}

TEST_F(PanelControllerTest, WindowMadeAheadIsTheOneShown) {
    controller().buildWindow();
    PanelWindow* made = controller().panel();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(controller().isVisible());
    // A second call must keep the window already made; the pointer comparisons below would catch a
    // replacement.
    controller().buildWindow();
    controller().show();
    EXPECT_EQ(controller().panel(), made);
    controller().hide();
    controller().show();
    EXPECT_EQ(controller().panel(), made) << "the window is kept and reused";
}

TEST_F(PanelControllerTest, ModelCloseHidesThePanel) {
    controller().show(std::string("a"));
    // The callback can be unset, so it is checked before it is called.
    ASSERT_TRUE(controller().model().close);
    controller().model().close();
    EXPECT_FALSE(controller().isVisible());
    EXPECT_TRUE(controller().model().items().empty());
}

} // namespace
} // namespace tarvello
