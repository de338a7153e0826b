// The whole road on a real X server: a hot key pressed through XTest opens the panel, typed
// keys reach its search field, and the hot key or Escape hides it again.

#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Shell/HotKeyCenter.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(PanelHotKeyX11Test, HotKeyOpensThePanelAndTogglesItShut) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    testing::PanelFixture fixture;
    PanelController& controller = fixture.controller;
    auto center = HotKeyCenter::forThisSession();
    ASSERT_TRUE(center->isAvailable());
    // What the application delegate does with slot 0 and slot 1.
    auto toggle = [&controller](std::optional<std::string> prefill) {
        if (controller.isVisible())
            controller.hide();
        else
            controller.show(prefill);
    };
    ASSERT_TRUE(
        center
            ->registerKeys({{TarvelloSettings::HotKey{49, 2048}, [&] { toggle(std::nullopt); }},
                            {TarvelloSettings::HotKey{9, 2560}, [&] { toggle(std::string("clip ")); }}})
            .empty());

    ASSERT_TRUE(testing::xdotool({"key", "alt+space"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isVisible(); }, testing::waitLimitMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.panel(), testing::waitLimitMs));
    QLineEdit* field = controller.view()->searchField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, testing::waitLimitMs));

    ASSERT_TRUE(testing::xdotool({"type", "--delay", "20", "ab"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.model().items() == testing::rowsFor("ab"); },
                                testing::waitLimitMs));
    ASSERT_TRUE(testing::xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.activations.empty(); }, testing::waitLimitMs));
    EXPECT_EQ(fixture.activations[0].id, "b-file");

    // The hot key again hides the panel and empties it.
    ASSERT_TRUE(testing::xdotool({"key", "alt+space"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }, testing::waitLimitMs));
    EXPECT_EQ(controller.model().query(), "");

    // The clipboard key opens it on the clipboard history; Escape closes it.
    ASSERT_TRUE(testing::xdotool({"key", "alt+shift+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isVisible(); }, testing::waitLimitMs));
    EXPECT_EQ(field->text(), QStringLiteral("clip "));
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.panel(), testing::waitLimitMs));
    // Qt counts the panel active once it asked for the keyboard; an Escape sent by another
    // client before the server moved the keyboard goes to the window that had it. A second
    // press tells such a lost key from a panel that does not close on Escape.
    ASSERT_TRUE(testing::xdotool({"key", "Escape"}));
    if (!QTest::qWaitFor([&] { return !controller.isVisible(); }, 2000))
        ASSERT_TRUE(testing::xdotool({"key", "Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }, testing::waitLimitMs));
    EXPECT_TRUE(controller.model().items().empty());
}

} // namespace
} // namespace tarvello
