// The setup and settings windows and the launcher panel on the screens of many laptops and small
// displays (1366 × 768, 800 × 600, 1280 × 720 at scale 2: 640 × 360 logical pixels), under a window manager
// (openbox) with a panel along the foot of the screen: each window, title bar included, lies inside the work
// area, and so do the setup window's buttons, "Turn everything on" and "Done", and the launcher panel's hint
// bar. Each screen is an X server of its own (Xvfb) that this test program runs on again, limited to the part
// that looks at the windows.

#include "Localization/Localization.h"
#include "Panel/PanelView.h"
#include "Panel/PanelWindow.h"
#include "Platform/X11Properties.h"
#include "Shell/SettingsStore.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Panel/PanelTestSupport.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloApp/X11/X11TestSupport.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "Windows/SetupView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {
namespace {

// Set in the run on a screen of its own: the screen's size, "1366x768".
constexpr const char* ownScreen = "TARVELLO_OWN_SCREEN";
constexpr int panelHeight = 30;

// The height of the work area the window manager announces (_NET_WORKAREA); -1 when none.
long workAreaHeight(testing::OtherClient& client) {
    const auto area = X11Properties::property(client.connection(), client.root(),
                                              client.atomNamed("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
    if (!area || area->size() < 16) return -1;
    std::uint32_t values[4];
    std::memcpy(values, area->data(), sizeof values);
    return values[3];
}

// Runs the windows' part of this program on a screen of each size; each run must pass.
TEST(WindowFitX11Test, OnSmallScreensTheWindowsAndTheSetupButtonsLieInsideTheWorkArea) {
    if (qEnvironmentVariableIsSet(ownScreen)) GTEST_SKIP() << "the run on a screen of its own";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and openbox";
    const struct {
        const char* size;
        const char* scale;
    } screens[] = {{"1366x768", "1"}, {"800x600", "1"}, {"1280x720", "2"}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::string(screen.size) + " at scale " + screen.scale);
        const testing::OwnServerRun run = testing::runOnOwnServer(
            QStringLiteral("WindowFitOnOwnScreen.*"), QString::fromLatin1(screen.size),
            [&screen](QProcessEnvironment& environment) {
                environment.insert(QString::fromLatin1(ownScreen), QString::fromLatin1(screen.size));
                environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.scale));
                environment.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
                environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
            },
            4 * testing::waitLimit);
        ASSERT_TRUE(run.started) << "no X server could be started";
        ASSERT_TRUE(run.ended) << "the run did not end\n" << run.output;
        EXPECT_TRUE(run.normalExit) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
    }
}

// On the screen of its own: openbox with a panel along the foot of the screen, and the work
// area it leaves.
class WindowFitOnOwnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString size = qEnvironmentVariable(ownScreen);
        if (size.isEmpty()) GTEST_SKIP() << "run by WindowFitX11Test on a screen of its own";
        ASSERT_TRUE(testing::qtTestAppOnX11());
        windowManager = std::make_unique<testing::WindowManager>();
        ASSERT_TRUE(windowManager->running()) << "openbox did not start";
        desktop = std::make_unique<testing::OtherClient>();
        ASSERT_TRUE(desktop->ok());
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect logical = screen->geometry();
        // The server's pixels; the program's logical ones are as many over the scale.
        const int scale = std::max(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        const QRect whole(logical.topLeft(), logical.size() * scale);
        ASSERT_EQ(QStringLiteral("%1x%2").arg(whole.width()).arg(whole.height()), size);
        // A panel mapped while openbox is still starting can be missed by it: mapped again until
        // the window manager leaves it out of the work area.
        const xcb_window_t panel = desktop->makeBottomPanel(panelHeight);
        for (int attempt = 0; attempt < 10 && workAreaHeight(*desktop) != whole.height() - panelHeight;
             ++attempt) {
            testing::processEventsUntil(
                [&] { return workAreaHeight(*desktop) == whole.height() - panelHeight; },
                std::chrono::milliseconds(1000));
            if (workAreaHeight(*desktop) == whole.height() - panelHeight) break;
            xcb_unmap_window(desktop->connection(), panel);
            xcb_map_window(desktop->connection(), panel);
            desktop->sync();
        }
        // The work area the window manager gives: the screen less the panel.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return screen->availableGeometry().height() == (whole.height() - panelHeight) / scale;
        })) << "the work area never left the panel out: Qt has "
            << screen->availableGeometry().height() << ", the window manager " << workAreaHeight(*desktop);
        workArea = screen->availableGeometry();
    }

    std::unique_ptr<testing::WindowManager> windowManager;
    std::unique_ptr<testing::OtherClient> desktop;
    QRect workArea;
};

TEST_F(WindowFitOnOwnScreen, TheWindowsAndTheSetupButtonsLieInsideTheWorkArea) {
    testing::TempFolder folder;
    DefaultsStore defaults(folder.file("defaults.json"));
    SettingsStore store(defaults);
    WindowHost host(store, {});
    // Whole inside the work area once the window manager framed it and it stopped moving.
    auto settledInside = [&](QWidget& window) {
        QRect last;
        int still = 0;
        return testing::processEventsUntil([&] {
            const QRect frame = window.frameGeometry();
            still = frame == last ? still + 1 : 0;
            last = frame;
            return window.isVisible() && frame != window.geometry() && workArea.contains(frame) && still > 20;
        });
    };

    host.showSetup();
    QWidget& setup = *host.setupWindow();
    EXPECT_TRUE(settledInside(setup)) << "the setup window's frame " << setup.frameGeometry().y() << "+"
                                      << setup.frameGeometry().height() << " in " << workArea.height();
    for (QPushButton* button : {host.setupView()->everythingButton(), host.setupView()->doneButton()}) {
        const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        EXPECT_TRUE(workArea.contains(shown)) << button->text().toStdString() << " at " << shown.y();
    }
    host.releaseSetup();

    host.showSettings();
    EXPECT_TRUE(settledInside(*host.settingsWindow())) << "the settings window";
}

// Eight rows of the kinds a search for "report" gives, in the language of the moment: files,
// a system action and the web searches.
std::vector<Suggestion> eightRows() {
    std::vector<Suggestion> rows;
    for (const char* name : {"Quarterly Report Q3.pdf", "Report Draft.docx", "Reports", "report notes.txt"}) {
        const std::string path = std::string("/home/u/Documents/Work/") + name;
        rows.push_back(Suggestion{path, name, "~/Documents/Work/" + std::string(name),
                                  Suggestion::File{testing::fileRecord(path)}});
    }
    rows.push_back(
        Suggestion{"sys-lock", l10n::tr("Lock Screen"), l10n::tr("System"), Suggestion::System{"lock"}});
    for (const char* service : {"Google", "Claude", "ChatGPT"}) {
        const std::string title = std::string(service) == "Google"
                                      ? l10n::trf("Search %@", {std::string(service)})
                                      : l10n::trf("Ask %@", {std::string(service)});
        rows.push_back(Suggestion{std::string("fallback-") + service, title, "report",
                                  Suggestion::WebSearch{"https://example.com/"}});
    }
    return rows;
}

// The panel with eight rows, in English and in languages whose texts are longer or drawn in
// taller fonts: whole inside the work area, never wider than it (a screen 640 logical pixels
// wide), its scroll bar, the hint bar and each hint in view above the desktop's panel.
TEST_F(WindowFitOnOwnScreen, ThePanelWithEightRowsLiesInsideTheWorkArea) {
    for (const char* language : {"en", "de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        testing::PanelFixture fixture(false);
        fixture.controller.model().search = [](const std::string&) { return eightRows(); };
        // Shown empty, then typed into: the rows arrive below the search field.
        fixture.controller.show();
        fixture.controller.model().setQuery("report");
        ASSERT_NE(fixture.controller.panel(), nullptr);
        PanelWindow& panel = *fixture.controller.panel();
        QRect last;
        int still = 0;
        testing::processEventsUntil([&] {
            still = panel.frameGeometry() == last ? still + 1 : 0;
            last = panel.frameGeometry();
            return panel.isVisible() && still > 20;
        });
        ASSERT_EQ(fixture.controller.model().items().size(), 8u);
        const QRect frame = panel.frameGeometry();
        EXPECT_TRUE(workArea.contains(frame)) << "the panel from " << frame.top() << " to " << frame.bottom()
                                              << " in " << workArea.top() << " to " << workArea.bottom();
        EXPECT_LE(frame.width(), workArea.width());
        const auto onScreen = [](const QWidget& widget) {
            return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
        };
        QWidget& hints = *panel.view()->hintBar();
        const QRect shown = onScreen(hints);
        EXPECT_TRUE(hints.isVisible());
        EXPECT_TRUE(workArea.contains(shown))
            << "the hint bar at " << shown.top() << " to " << shown.bottom();
        for (const QLabel* hint : hints.findChildren<QLabel*>())
            EXPECT_TRUE(frame.contains(onScreen(*hint)))
                << hint->text().toStdString() << " from " << onScreen(*hint).left() << " to "
                << onScreen(*hint).right() << " in " << frame.left() << " to " << frame.right();
        const QScrollBar& bar = *panel.view()->resultList()->verticalScrollBar();
        if (bar.isVisible())
            EXPECT_TRUE(workArea.contains(onScreen(bar)))
                << "the scroll bar from " << onScreen(bar).left() << " to " << onScreen(bar).right() << " in "
                << workArea.left() << " to " << workArea.right();
        fixture.controller.hide();
    }
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
