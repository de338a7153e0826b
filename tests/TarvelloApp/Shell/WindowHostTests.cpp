#include "Shell/WindowHost.h"

#include "Shell/SettingsFileCommands.h"
#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "Windows/FocusRing.h"
#include "Windows/SettingsView.h"
#include "Windows/SetupView.h"
#include "Windows/WindowFit.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

class WindowHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }

    testing::TempFolder temp_;
    const std::string& folder_ = temp_.path();
};

// The real dialog, driven as a user would: two folders selected in its list, then "Choose".
TEST_F(WindowHostTest, TheFolderDialogStartsAtHomeAndChoosesSeveralFolders) {
    for (const char* name : {"alpha", "beta", "gamma"})
        fs::create_directory(fs::path(folder_) / name);
    const auto dialog = WindowHost::folderDialog("Choose folders for Tarvello to index");
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir::homePath());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);

    dialog->setDirectory(QString::fromStdString(folder_));
    dialog->show();
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* files = qobject_cast<QFileSystemModel*>(dialog->findChild<QFileSystemModel*>());
    ASSERT_NE(files, nullptr);
    const QModelIndex root = files->index(QString::fromStdString(folder_));
    ASSERT_TRUE(testing::processEventsUntil([&] { return files->rowCount(root) == 3; }));
    QApplication::setActiveWindow(dialog.get());
    // A click on one folder, a Control-click on another.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const char* name : {"alpha", "gamma"}) {
        const QModelIndex source = files->index(QString::fromStdString(folder_ + "/" + name));
        // The list shows the model through the dialog's sorting proxy when there is one.
        const QModelIndex shown =
            list->model() == files ? source
                                   : static_cast<QAbstractProxyModel*>(list->model())->mapFromSource(source);
        ASSERT_TRUE(shown.isValid()) << name;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(shown).center());
        modifiers = Qt::ControlModifier;
    }
    static_cast<QDialog*>(dialog.get())->accept(); // "Choose"
    QStringList chosen = dialog->selectedFiles();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{QString::fromStdString(folder_ + "/alpha"),
                                   QString::fromStdString(folder_ + "/gamma")}));
}

// Like every other dialog of the program, the file chooser starts at home, not in whatever
// folder the program was started from.
TEST_F(WindowHostTest, TheFileDialogStartsAtHome) {
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder_)));
    const auto dialog = WindowHost::fileDialog("Choose the file you expected Tarvello to find");
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir::homePath());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    QDir::setCurrent(started);
}

// An alert asked for by a window opens over that window, not at the screen's centre.
TEST_F(WindowHostTest, AlertsOpenOverTheWindowThatAsked) {
    QWidget asking;
    asking.resize(300, 200);
    asking.show();
    QApplication::setActiveWindow(&asking);
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == &asking; }));
    EXPECT_EQ(WindowHost::alertBox("Title", "Text")->parentWidget(), &asking);
    EXPECT_EQ(SettingsFileCommands::modeQuestion("backup.json")->parentWidget(), &asking);
    EXPECT_EQ(WindowHost::fileDialog("Choose")->parentWidget(), &asking);
}

// A failure is said with the warning icon; other messages with the information icon.
TEST_F(WindowHostTest, WarningsCarryTheWarningIcon) {
    EXPECT_EQ(WindowHost::warningBox("Tarvello could not save the settings file", "Why")->icon(),
              QMessageBox::Warning);
    EXPECT_EQ(WindowHost::alertBox("Settings imported", "What")->icon(), QMessageBox::Information);
}

// Each window is as tall as the screen's free area has room for, frame included, and whole
// inside it; on a screen too short for it the content scrolls and the setup window's buttons
// stay in view below the page. (The screens of Xvfb with a window manager are tried in
// tests/TarvelloApp/X11/WindowFitX11Tests.cpp.)
TEST_F(WindowHostTest, BothWindowsFitTheScreensFreeAreaWithTheirContentScrolling) {
    DefaultsStore defaults(temp_.file("defaults.json"));
    SettingsStore store(defaults);
    WindowHost host(store, {});
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame as the platform draws it, else the room the window keeps for one.
    auto fits = [&](QWidget& window, QSize preferred) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return window.isVisible(); }));
        QApplication::processEvents();
        const bool framed = window.frameGeometry() != window.geometry();
        const QRect frame =
            framed ? window.frameGeometry() : window.geometry().marginsAdded(WindowFit::guessedFrame);
        EXPECT_EQ(window.size(), preferred.boundedTo(available.size() - (frame.size() - window.size())));
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "a fixed size";
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "×"
                                               << frame.height() << " in " << available.width() << "×"
                                               << available.height();
    };
    host.showSetup();
    fits(*host.setupWindow(), {SetupView::width, SetupView::height});
    host.showSettings();
    fits(*host.settingsWindow(), {SettingsView::width, SettingsView::height});

    // A window twice as tall as the screen is made as tall as it has room for.
    QWidget tall;
    WindowFit::keep(tall, {400, 2 * available.height()}, true);
    tall.show();
    fits(tall, {400, 2 * available.height()});

    // The setup window on a short screen: the page scrolls, the buttons stay whole in view.
    QWidget& setup = *host.setupWindow();
    setup.setFixedSize(SetupView::width, 420);
    QApplication::processEvents();
    for (QPushButton* button : {host.setupView()->doneButton(), host.setupView()->everythingButton()}) {
        EXPECT_TRUE(button->isVisible());
        const QRect shown(button->mapTo(&setup, QPoint(0, 0)), button->size());
        EXPECT_TRUE(setup.rect().contains(shown)) << button->text().toStdString() << " at " << shown.y();
    }
    EXPECT_GT(setup.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0) << "the page scrolls";
    host.releaseSetup();
}

// Tab draws where the keyboard is: a ring around the control that has the focus, "Done" too,
// whose focus the style marks as it marks the default button.
TEST_F(WindowHostTest, TheKeyboardFocusIsDrawnOnceTabMovesIt) {
    DefaultsStore defaults(temp_.file("defaults.json"));
    SettingsStore store(defaults);
    WindowHost host(store, {});
    host.showSetup();
    QWidget& setup = *host.setupWindow();
    QApplication::setActiveWindow(&setup);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&setup));
    EXPECT_TRUE(FocusRing::ring(setup) == nullptr || !FocusRing::ring(setup)->isVisible())
        << "no ring before the keyboard moves the focus";

    QPushButton* done = host.setupView()->doneButton();
    for (int presses = 0; presses < 200 && QApplication::focusWidget() != done; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), done);
    QWidget* ring = FocusRing::ring(setup);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    const QRect around(ring->mapTo(&setup, QPoint(0, 0)), ring->size());
    const QRect button(done->mapTo(&setup, QPoint(0, 0)), done->size());
    EXPECT_TRUE(around.contains(button)) << "the ring is around the button";
    EXPECT_LT(around.width(), button.width() + 20);

    // Back from the buttons below the page into it, with the page at its top: the control the
    // keyboard reaches is scrolled into view.
    auto* page = setup.findChild<QScrollArea*>();
    page->verticalScrollBar()->setValue(0);
    QWidget* inPage = nullptr;
    for (int presses = 0; presses < 5 && !inPage; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        if (page->widget()->isAncestorOf(QApplication::focusWidget())) inPage = QApplication::focusWidget();
    }
    ASSERT_NE(inPage, nullptr);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    const QRect shown(inPage->mapTo(page->viewport(), QPoint(0, 0)), inPage->size());
    EXPECT_TRUE(page->viewport()->rect().contains(shown)) << shown.y() << " in " << page->viewport()->height();
    EXPECT_TRUE(FocusRing::ring(setup)->isVisible());
    host.releaseSetup();
}

// The setup's scrolling page itself is a stop of Tab (Page Down scrolls it from there): its
// ring is drawn inside the window, where it can be seen.
TEST_F(WindowHostTest, ThePageThatTabReachesShowsItsRingInsideTheWindow) {
    DefaultsStore defaults(temp_.file("defaults.json"));
    SettingsStore store(defaults);
    WindowHost host(store, {});
    {
        host.showSetup();
        QWidget& window = *host.setupWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* page = window.findChild<QScrollArea*>();
        ASSERT_NE(page, nullptr);
        for (int presses = 0; presses < 300 && QApplication::focusWidget() != page; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), page) << "Tab reaches the page";
        QWidget* ring = FocusRing::ring(window);
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        const QRect drawn(ring->mapTo(&window, QPoint(0, 0)), ring->size());
        const QRect shown(page->mapTo(&window, QPoint(0, 0)), page->size());
        EXPECT_TRUE(window.rect().contains(drawn)) << "the ring lies inside the window";
        EXPECT_TRUE(drawn.intersects(shown) && shown.contains(drawn)) << "on the page";
        // Tab on: the page's ring goes with the focus.
        QTest::keyClick(page, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), page);
        EXPECT_FALSE(ring->isVisible());
        host.releaseSetup();
    }
}

} // namespace
} // namespace tarvello
