// The shell on a real X server: a hot key that the window manager holds is named in the tray
// menu and in a toast, and the launcher panel stays out of task bars.

#include "Keys/KeyNames.h"
#include "Localization/Localization.h"
#include "Panel/ActionToast.h"
#include "Panel/PanelController.h"
#include "Panel/PanelWindow.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Shell/FakeAppEngine.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// Launches the program's delegate while the window manager holds Alt+Space (the panel key),
// with setup finished or not, and hands it to `check`.
void launchWithAltSpaceHeld(bool setupFinished, const std::function<void(AppDelegate&)>& check) {
    // The window manager's Alt+Space, taken before the program starts.
    testing::OtherClient windowManager;
    ASSERT_TRUE(windowManager.ok());
    const std::uint8_t space = windowManager.keycodeOf(0x20);
    ASSERT_TRUE(windowManager.grabKey(space, XCB_MOD_MASK_1));
    windowManager.sync();

    std::string pattern = (fs::temp_directory_path() / "tarvello-shell-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        DefaultsStore defaults(folder + "/defaults.json");
        auto log = std::make_shared<testing::EngineLog>();
        AppDelegate::Parts parts;
        parts.defaults = &defaults;
        parts.makeEngine = [log](const ClipPolicy&) { return std::make_unique<testing::FakeEngine>(log); };
        parts.hotkeys = HotKeyCenter::forThisSession();
        parts.home = folder;
        AppDelegate delegate(std::move(parts));
        if (setupFinished) delegate.store().update([](TarvelloSettings& s) { s.setupVersion = 1; });
        ASSERT_TRUE(delegate.launch());
        check(delegate);
    }
    std::error_code error;
    fs::remove_all(folder, error);
}

TEST(ShellX11Test, AHotKeyTheWindowManagerHoldsIsNamedInTheTrayAndAToast) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    launchWithAltSpaceHeld(true, [](AppDelegate& delegate) {
        EXPECT_EQ(delegate.store().unavailable(), std::set<int>{0}) << "the clipboard key is still had";
        delegate.statusMenu()->rebuild();
        const QList<QAction*> items = delegate.statusMenu()->menu()->actions();
        ASSERT_GE(items.size(), 2);
        EXPECT_EQ(items[1]->text(), "Panel hot key not available: Alt+Space");
        EXPECT_FALSE(items[1]->isEnabled());
        ASSERT_TRUE(delegate.toast()->isVisible());
        EXPECT_EQ(delegate.toast()->window()->windowTitle(), "Hot key not available: Alt+Space");
    });
}

// The first start opens the setup window, nearly as tall as a laptop's screen (1280 × 800
// here), in the middle: the toast that names the held key goes beside it, whole, on the screen.
TEST(ShellX11Test, TheToastAtTheFirstStartLeavesTheSetupWindowWhole) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    for (const char* language : {"en", "de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        launchWithAltSpaceHeld(false, [](AppDelegate& delegate) {
            QWidget* setup = delegate.windows().setupWindow();
            ASSERT_NE(setup, nullptr);
            ASSERT_TRUE(setup->isVisible());
            ASSERT_TRUE(delegate.toast()->isVisible());
            const QRect toast = delegate.toast()->window()->frameGeometry();
            EXPECT_FALSE(toast.intersects(setup->frameGeometry()));
            EXPECT_TRUE(setup->screen()->availableGeometry().contains(toast));
            // Narrower, it keeps the whole notice.
            const QString detail = delegate.toast()->window()->findChildren<QLabel*>().at(2)->text();
            EXPECT_FALSE(detail.endsWith(QChar(0x2026))) << detail.toStdString();
        });
    }
    l10n::setLanguage("en");
}

TEST(ShellX11Test, ThePanelStaysOutOfTaskBarsAndPagersEachTimeItShows) {
    if (!testing::qtTestAppOnX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    testing::PanelFixture fixture;
    testing::OtherClient taskBar;
    ASSERT_TRUE(taskBar.ok());
    const xcb_atom_t skipTaskbar = taskBar.atomNamed("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = taskBar.atomNamed("_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t above = taskBar.atomNamed("_NET_WM_STATE_ABOVE");
    for (int round = 0; round < 2; ++round) {
        fixture.controller.show();
        const auto window = static_cast<xcb_window_t>(fixture.controller.panel()->winId());
        std::vector<xcb_atom_t> states;
        auto has = [&states](xcb_atom_t atom) {
            return std::find(states.begin(), states.end(), atom) != states.end();
        };
        // The program sends its window's states as it shows it; they are there once the server has
        // them.
        testing::processEventsUntil([&] {
            states = taskBar.windowStates(window);
            return has(skipTaskbar) && has(skipPager) && has(above);
        });
        EXPECT_TRUE(has(skipTaskbar)) << "round " << round;
        EXPECT_TRUE(has(skipPager)) << "round " << round;
        EXPECT_TRUE(has(above)) << "Qt's own states are kept beside ours";
        fixture.controller.hide();
    }
}

} // namespace
} // namespace tarvello
