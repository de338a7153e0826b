// The panel under a window manager (openbox): whatever window is in front, the panel's hot key
// opens the panel, it stays open and the keys typed next reach its search field. The window
// in front here is the program's own settings window, the case where a press could show the
// panel for a moment and leave the typing to the settings window.

#include "Panel/PanelController.h"
#include "Panel/PanelFocus.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Shell/FakeAppEngine.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

TEST(PanelFocusX11Test, TheHotKeyOverTheSettingsWindowOpensThePanelWithTheKeyboardEveryTime) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    testing::WindowManager windowManager;
    if (!windowManager.running()) GTEST_SKIP() << "needs openbox";

    std::string pattern = (fs::temp_directory_path() / "tarvello-focus-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        DefaultsStore defaults(folder + "/defaults.json");
        AppDelegate::Parts parts;
        parts.defaults = &defaults;
        auto log = std::make_shared<testing::EngineLog>();
        parts.makeEngine = [log](const ClipPolicy&) { return std::make_unique<testing::FakeEngine>(log); };
        parts.hotkeys = HotKeyCenter::forThisSession();
        parts.home = folder;
        AppDelegate delegate(std::move(parts));
        // Ctrl+Alt+Space, as recorded in setup (openbox keeps Alt+Space for its window menu).
        delegate.store().update([](TarvelloSettings& s) {
            s.setupVersion = 1;
            s.hotKey = TarvelloSettings::HotKey{49, TarvelloSettings::HotKey::control |
                                                        TarvelloSettings::HotKey::option};
            s.clipboard.enabled = false;
        });
        ASSERT_TRUE(delegate.launch());
        ASSERT_TRUE(delegate.store().unavailable().empty());
        delegate.showSettings();
        QWidget* settings = delegate.windows().settingsWindow();
        ASSERT_NE(settings, nullptr);
        PanelController& panel = delegate.panel();
        QLineEdit* field = panel.view()->searchField();

        for (int press = 0; press < 20; ++press) {
            const std::string id = std::to_string(settings->winId());
            // A click into the settings window gives it the keyboard, as a person does it.
            ASSERT_TRUE(testing::xdotool({"mousemove", "--window", id, "200", "300", "click", "1"}))
                << "press " << press;
            ASSERT_TRUE(QTest::qWaitForWindowActive(settings, testing::waitLimitMs)) << "press " << press;

            // Held as a person holds it: the panel shows while the keys are still down.
            ASSERT_TRUE(
                testing::xdotool({"keydown", "ctrl+alt+space", "sleep", "0.1", "keyup", "ctrl+alt+space"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible() && panel.panel()->isActiveWindow(); },
                                        testing::waitLimitMs))
                << "press " << press << ": the panel never took the keyboard";
            // A panel that flashes is gone again once the window manager has handled its showing
            // and the program what the window manager did in turn.
            ASSERT_TRUE(windowManager.caughtUp()) << "press " << press;
            ASSERT_TRUE(testing::qtCaughtUp()) << "press " << press;
            ASSERT_TRUE(panel.isVisible()) << "press " << press << ": the panel closed again";
            ASSERT_TRUE(testing::xdotool({"type", "--delay", "20", "kb"}));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return field->text() == QStringLiteral("kb"); }, testing::waitLimitMs))
                << "press " << press << ": the field holds \"" << field->text().toStdString() << "\"";
            ASSERT_TRUE(testing::xdotool({"key", "Escape"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, testing::waitLimitMs));
        }
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

// What the window manager did in those presses, done by the test: right after the panel got
// the keyboard, the settings window takes it. The panel stays and takes the keyboard back; a
// later move to the settings window is the user's and hides the panel.
TEST(PanelFocusX11Test, ThePanelTakesTheKeyboardBackFromOurOwnWindowOnlyRightAfterItGotIt) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    testing::PanelFixture fixture;
    PanelController& controller = fixture.controller;
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Tarvello Settings"));
    settings.resize(400, 300);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, testing::waitLimitMs));

    // Shows the panel, lets the settings window take the keyboard at once, and tells whether
    // the panel took it back and stayed.
    auto showThenLoseToSettings = [&] {
        controller.show();
        if (!QTest::qWaitForWindowActive(controller.panel(), testing::waitLimitMs)) return false;
        settings.activateWindow();
        if (!QTest::qWaitFor([&] { return !controller.panel()->isActiveWindow(); }, testing::waitLimitMs))
            return false;
        return QTest::qWaitForWindowActive(controller.panel(), testing::waitLimitMs) &&
               controller.isVisible();
    };
    EXPECT_TRUE(showThenLoseToSettings()) << "the panel did not take the keyboard back";
    ASSERT_TRUE(testing::xdotool({"type", "--delay", "20", "kb"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.model().query() == "kb"; }, testing::waitLimitMs))
        << "typed: \"" << controller.model().query() << "\"";

    // Past the settling time (a time the program counts, so waited at least, never at most).
    QTest::qWait(static_cast<int>(PanelFocus::settling.count()) + 100);
    settings.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }, testing::waitLimitMs))
        << "a later move hides the panel";

    // Each show starts the settling time afresh, however long ago the first show was.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, testing::waitLimitMs));
    EXPECT_TRUE(showThenLoseToSettings()) << "the second show did not take the keyboard back";

    // Another program's window taking the keyboard at once is the user's move: the panel hides.
    testing::OtherClient other;
    ASSERT_TRUE(other.ok());
    const xcb_window_t window = other.makeActiveWindow("editor", "Editor", 4242);
    ASSERT_TRUE(controller.panel()->isActiveWindow());
    xcb_set_input_focus(other.connection(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    other.sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }, testing::waitLimitMs))
        << "the panel took the keyboard back from another program";
}

} // namespace
} // namespace tarvello
