#pragma once
// Hosts the settings window (made once, kept) and the first-run setup window (made when
// needed, released when setup finishes), handing them the commands through which they reach
// the rest of the program. Main thread only.

#include "Indexing/IndexHealth.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace tarvello {

class ModelController;
class SettingsStore;
class SettingsView;
class SetupView;

class WindowHost {
  public:
    struct Commands {
        std::function<void()> finishSetup;
        // The setup window closed: with its close button, or after "Done".
        std::function<void()> setupClosed;
        std::function<void()> addFolder;
        std::function<void()> excludeFolder;
        std::function<void()> rebuild;
        std::function<void()> forgetLearning;
        std::function<void()> clearClipboard;
        std::function<void()> runSetup;
        std::function<void()> diagnoseFile;
        std::function<void()> deletePassages;
        std::function<void()> exportSettings;
        std::function<void()> importSettings;
        std::function<void()> importAlfredSnippets;
        std::function<void()> importRaycastSnippets;
        // Checks the index; the completion gets the findings on the main thread. Answers false
        // when the index is not running (the completion is then never called).
        std::function<bool(std::function<void(IndexHealth)>)> checkIndex;
        std::function<std::string()> passageSummary;
        // The program's status line as it is now.
        std::function<std::string()> status;
        // Open at login: whether it is on now; switching it, answering whether it is on
        // afterwards; and why it did not come on.
        std::function<bool()> openAtLogin;
        std::function<bool(bool)> setOpenAtLogin;
        std::function<std::string()> loginNote;
        // A shortcut recorder of either window started (true) or stopped recording.
        std::function<void(bool)> shortcutRecording;
        // Lets the user choose an alias target (a file, or a folder); none: a Qt file dialog.
        std::function<std::optional<std::string>(bool folder)> chooseAliasTarget;
        // Lets the user choose script files or a folder of scripts; none: a Qt file dialog.
        std::function<std::vector<std::string>(bool folder)> chooseScripts;
        // The model controller both windows show (it must outlive the host); none: no model block.
        ModelController* model = nullptr;
    };

    // `store` must outlive the host.
    WindowHost(SettingsStore& store, Commands commands);
    ~WindowHost();

    void showSettings();
    void showSetup();
    // Closes and releases the setup window.
    void releaseSetup();
    // The program's status changed; an open settings window shows it.
    void statusChanged();

    QWidget* settingsWindow() const;
    SettingsView* settingsView() const { return settingsView_; }
    QWidget* setupWindow() const;
    SetupView* setupView() const { return setupView_; }
    // The last line of "Check Index": "Checking…" until the findings arrive; empty before.
    std::string indexReport() const;
    // The warning under the login switch of the settings window; empty when there is none.
    std::string loginNote() const;
    // "Check Index" of the settings window.
    void checkIndex();

    // Lets the user choose folders, several at once, starting in the home folder; the chosen
    // paths in the dialog's order, empty when cancelled.
    static std::vector<std::string> chooseFolders(const std::string& message);
    // The dialog of chooseFolders, not yet shown.
    static std::unique_ptr<QFileDialog> folderDialog(const std::string& message);
    // The window dialogs and alerts open over: the active window (the one that asked), if any.
    static QWidget* dialogParent();
    // Lets the user choose one file (not a folder), starting in the home folder; nothing when
    // cancelled.
    static std::optional<std::string> chooseFile(const std::string& message);
    // The dialog of chooseFile, not yet shown.
    static std::unique_ptr<QFileDialog> fileDialog(const std::string& message);
    // Lets the user choose an alias target: one file (apps are their launchers, so the chooser
    // starts in the applications folder) or one folder; nothing when cancelled.
    static std::optional<std::string> chooseAliasTarget(bool folder);
    // Lets the user choose script files, several at once, or (`folder`) one folder of scripts;
    // empty when cancelled.
    static std::vector<std::string> chooseScripts(bool folder);
    // A modal message with one "OK" button, over the window that asked.
    static void alert(const std::string& title, const std::string& text);
    // The message box of alert, not yet shown.
    static std::unique_ptr<QMessageBox> alertBox(const std::string& title, const std::string& text);
    // A modal message about something that failed: as alert, with the warning icon.
    static void warn(const std::string& title, const std::string& text);
    // The message box of warn, not yet shown.
    static std::unique_ptr<QMessageBox> warningBox(const std::string& title, const std::string& text);
    // Widens a message box for its detail text (set before) so that it is not wrapped narrowly:
    // about three lines of it, between the two widths of `roomForText`, in pixels.
    static void giveRoomForText(QMessageBox& box);
    static constexpr std::pair<int, int> roomForText{440, 640};

  private:
    SettingsStore& store_;
    Commands commands_;
    SettingsView* settingsView_ = nullptr;
    SetupView* setupView_ = nullptr;
    std::unique_ptr<QWidget> settings_;
    std::unique_ptr<QDialog> setup_;
};

} // namespace tarvello
