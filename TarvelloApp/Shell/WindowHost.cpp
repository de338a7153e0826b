/*
 * Builds the settings and setup windows when first asked for and wires their views to the
 * functions in `commands_`. The settings window is then kept, closed or not, while setup is given
 * up through releaseSetup and built anew if asked for again. The status, index and login-note
 * calls go straight to the settings view, so before that window exists they do nothing or answer
 * empty. The choosers and message boxes are independent of both windows: each is made for one
 * question, parented to the active window, and run modally by the method that asks.
 */
#include "Shell/WindowHost.h"

#include "Localization/Localization.h"
#include "Localization/TarvelloLanguages.h"
#include "Platform/OutsideText.h"
#include "Windows/FocusRing.h"
#include "Windows/SettingsView.h"
#include "Windows/SetupView.h"
#include "Windows/WindowFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tarvello {

namespace {

// Looks the translation up at each call, and reads its bytes as UTF-8, as fromStdString does.
QString text(const char* english) {
    return QString::fromStdString(l10n::tr(english));
}

// Showing a window that is already visible changes nothing, so raise puts it above the others and
// activateWindow asks for the keyboard focus.
void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

WindowHost::WindowHost(SettingsStore& store, Commands commands)
    : store_(store), commands_(std::move(commands)) {
    // Only empty entries are filled, so a chooser passed in by the caller wins. This happens in
    // the constructor because showSettings copies both functions into the view's callbacks.
    if (!commands_.chooseAliasTarget) commands_.chooseAliasTarget = chooseAliasTarget;
    if (!commands_.chooseScripts) commands_.chooseScripts = chooseScripts;
}

// Deleting through unique_ptr needs complete types, which QWidget and QDialog are here.
WindowHost::~WindowHost() = default;

QWidget* WindowHost::settingsWindow() const {
    return settings_.get();
}

// Only the first call builds; later calls bring the same window forward, with the view's state as
// it was left.
void WindowHost::showSettings() {
    if (!settings_) {
        settings_ = std::make_unique<QWidget>();
        settings_->setWindowTitle(text("Tarvello Settings"));
        // These flags replace the default set, so no minimise or maximise button is asked for.
        settings_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                  Qt::MSWindowsFixedSizeDialogHint);
        auto* layout = new QVBoxLayout(settings_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The view gets copies of the functions, so assigning to `commands_` after this point
        // would not reach it.
        SettingsView::Callbacks callbacks;
        callbacks.rebuild = commands_.rebuild;
        callbacks.clearClipboard = commands_.clearClipboard;
        callbacks.addFolder = commands_.addFolder;
        callbacks.excludeFolder = commands_.excludeFolder;
        callbacks.runSetup = commands_.runSetup;
        callbacks.forgetLearning = commands_.forgetLearning;
        callbacks.diagnoseFile = commands_.diagnoseFile;
        callbacks.deletePassages = commands_.deletePassages;
        callbacks.checkIndex = commands_.checkIndex;
        callbacks.passageSummary = commands_.passageSummary;
        callbacks.login = {commands_.openAtLogin, commands_.setOpenAtLogin, commands_.loginNote};
        callbacks.shortcutRecording = commands_.shortcutRecording;
        callbacks.chooseAliasTarget = commands_.chooseAliasTarget;
        callbacks.chooseScripts = commands_.chooseScripts;
        callbacks.exportSettings = commands_.exportSettings;
        callbacks.importSettings = commands_.importSettings;
        callbacks.importAlfredSnippets = commands_.importAlfredSnippets;
        callbacks.importRaycastSnippets = commands_.importRaycastSnippets;
        callbacks.model = commands_.model;
        // The window owns the view as its child; `settingsView_` is a plain pointer for later
        // calls and must not be deleted. A missing status function gives an empty line.
        settingsView_ =
            new SettingsView(store_, std::move(callbacks),
                             commands_.status ? commands_.status() : std::string(), settings_.get());
        layout->addWidget(settingsView_);
        // The form scrolls: on a small screen the window is as tall as the screen has room for.
        WindowFit::keep(*settings_, {SettingsView::width, SettingsView::height}, false);
        FocusRing::install(*settings_);
    }
    bringToFront(*settings_);
}

// Asks for the status again instead of taking it as an argument. Skipping this before the window
// exists loses nothing, since showSettings reads the status when it builds the view.
void WindowHost::statusChanged() {
    if (settingsView_) settingsView_->setStatus(commands_.status ? commands_.status() : std::string());
}

void WindowHost::checkIndex() {
    if (settingsView_) settingsView_->checkIndex();
}

std::string WindowHost::indexReport() const {
    return settingsView_ ? settingsView_->indexReport().toStdString() : std::string();
}

// Reads the switch in the settings window only; the setup window's login callbacks have no part in
// this answer.
std::string WindowHost::loginNote() const {
    return settingsView_ ? settingsView_->loginSwitch()->note().toStdString() : std::string();
}

// Null before showSetup and again after releaseSetup.
QWidget* WindowHost::setupWindow() const {
    return setup_.get();
}

void WindowHost::showSetup() {
    if (!setup_) {
        setup_ = std::make_unique<QDialog>();
        setup_->setWindowTitle(text("Set up Tarvello"));
        setup_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint);
        auto* layout = new QVBoxLayout(setup_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SetupView::Callbacks callbacks;
        callbacks.addFolder = commands_.addFolder;
        callbacks.finish = commands_.finishSetup;
        callbacks.login = {commands_.openAtLogin, commands_.setOpenAtLogin, commands_.loginNote};
        callbacks.shortcutRecording = commands_.shortcutRecording;
        callbacks.model = commands_.model;
        setupView_ = new SetupView(store_, std::move(callbacks), setup_.get());
        layout->addWidget(setupView_);
        // The page scrolls above "Done": on a small screen the window is as tall as the screen
        // has room for, so that its buttons stay in reach.
        WindowFit::keep(*setup_, {SetupView::width, SetupView::height}, true);
        FocusRing::install(*setup_);
        // QDialog emits `finished` however it ends: accepted, rejected, Escape or the title bar's
        // close button. The window is kept after that, so `setupClosed` can run once for each time
        // it is shown and closed.
        QObject::connect(setup_.get(), &QDialog::finished, setup_.get(), [this] {
            if (commands_.setupClosed) commands_.setupClosed();
        });
    }
    bringToFront(*setup_);
}

void WindowHost::releaseSetup() {
    if (setup_) {
        // Closing a visible dialog emits `finished`, so `setupClosed` runs inside this call, while
        // `setup_` still holds the window. One the user has already closed is hidden and gives no
        // second notice.
        setup_->close();
        // The view dies with its window, so the pointer is cleared first. Releasing `setup_` then
        // leaves it null, which is what makes the next showSetup build a new window.
        setupView_ = nullptr;
        // The button that finished setup is still on the stack: delete the window later.
        setup_.release()->deleteLater();
    }
}

// Null when no window of the application is active; the dialog then opens as a window of its own.
QWidget* WindowHost::dialogParent() {
    return QApplication::activeWindow();
}

std::unique_ptr<QFileDialog> WindowHost::fileDialog(const std::string& message) {
    auto dialog = std::make_unique<QFileDialog>(dialogParent(), QString::fromStdString(message));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    return dialog;
}

std::optional<std::string> WindowHost::chooseFile(const std::string& message) {
    const auto dialog = fileDialog(message);
    // Cancelling gives no value. The empty check also guards first(), which must not be called on
    // an empty list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().first().toStdString();
}

std::optional<std::string> WindowHost::chooseAliasTarget(bool folder) {
    QFileDialog dialog(dialogParent(), text("Choose\u2026"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setDirectory(QDir::homePath());
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The system's launchers first: that is where most applications are.
        QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // Qt lists the user's own folder first. With ~/.local/share/applications,
        // /usr/local/share/applications and /usr/share/applications, the reversed search tries
        // /usr/share/applications first and stops at the first that exists. If none does, the
        // dialog keeps its default folder.
        std::reverse(folders.begin(), folders.end());
        for (const QString& candidate : folders) {
            if (QDir(candidate).exists()) {
                dialog.setDirectory(candidate);
                break;
            }
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

// Several files can be chosen, but just one folder; a cancelled dialog gives an empty list.
std::vector<std::string> WindowHost::chooseScripts(bool folder) {
    QFileDialog dialog(dialogParent(),
                       folder ? text("Choose a folder of scripts") : text("Choose script files"));
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (folder) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(QDir::homePath());
    std::vector<std::string> chosen;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& path : dialog.selectedFiles())
            chosen.push_back(path.toStdString());
    }
    return chosen;
}

// Call it after the texts are set, because it measures the informative text.
void WindowHost::giveRoomForText(QMessageBox& box) {
    // A message box sizes itself to its title line and wraps the text narrowly: two sentences
    // took four or five lines. It is made wide enough for about three lines of its detail,
    // within limits that keep short texts compact and long ones readable.
    const QFontMetrics metrics(box.font());
    // The width of the whole detail on a single line: 1200 pixels would ask for a box 400 wide,
    // before the limits apply.
    const int natural = metrics.horizontalAdvance(box.informativeText());
    const int width = std::clamp(natural / 3, roomForText.first, roomForText.second);
    // The spacer goes in a new row below the last and spans every column, so its minimum width
    // widens the box without adding height. The grid takes ownership of it. Were the layout not a
    // grid, the box would keep its own size.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> WindowHost::alertBox(const std::string& title, const std::string& detail) {
    // The text starts empty because setTexts fills it below. With no standard button, the
    // translated "OK" is the only one, and Qt then lets Escape press it too.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Tarvello"), QString(),
                                             QMessageBox::NoButton, dialogParent());
    // Titles and details name files, folders and settings files, and carry what a tool said.
    // Paths and key names break only where the toasts break them (setTexts holds them): a failed
    // export's folder is never cut after its leading "/".
    OutsideText::setTexts(*box, title, detail);
    box->addButton(text("OK"), QMessageBox::AcceptRole);
    giveRoomForText(*box);
    return box;
}

// Blocks until the box is dismissed, while a nested event loop keeps handling other events; the
// box is destroyed afterwards.
void WindowHost::alert(const std::string& title, const std::string& detail) {
    alertBox(title, detail)->exec();
}

// Shares alertBox's texts, button and parent, so the two kinds of message differ by icon.
std::unique_ptr<QMessageBox> WindowHost::warningBox(const std::string& title, const std::string& detail) {
    auto box = alertBox(title, detail);
    box->setIcon(QMessageBox::Warning);
    return box;
}

void WindowHost::warn(const std::string& title, const std::string& detail) {
    warningBox(title, detail)->exec();
}

std::unique_ptr<QFileDialog> WindowHost::folderDialog(const std::string& message) {
    auto dialog = std::make_unique<QFileDialog>(dialogParent(), QString::fromStdString(message));
    // The desktop's own folder dialogs choose one folder; Qt's can choose several once its
    // views select more than one row.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(QDir::homePath());
    // Comes after setFileMode, which for folders sets these views back to single selection. The
    // views are looked up by Qt's internal object names and exist only in Qt's own dialog; if one
    // is not found it is skipped, and it keeps its selection mode.
    for (auto* view :
         {static_cast<QAbstractItemView*>(dialog->findChild<QListView*>(QStringLiteral("listView"))),
          static_cast<QAbstractItemView*>(dialog->findChild<QTreeView*>(QStringLiteral("treeView")))})
        if (view) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return dialog;
}

// An empty list means the dialog was cancelled, so callers need no separate check.
std::vector<std::string> WindowHost::chooseFolders(const std::string& message) {
    const auto dialog = folderDialog(message);
    std::vector<std::string> folders;
    if (dialog->exec() == QDialog::Accepted) {
        for (const QString& folder : dialog->selectedFiles()) {
            folders.push_back(folder.toStdString());
        }
    }
    return folders;
}

} // namespace tarvello
