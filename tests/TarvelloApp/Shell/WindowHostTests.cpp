#include "Shell/WindowHost.h"

#include "Shell/SettingsFileCommands.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QMessageBox>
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

} // namespace
} // namespace tarvello
