#pragma once
// The spine of the running program: owns the settings store, the search engine, the launcher
// panel, the clipboard monitor, the hot keys, the tray item and the setup and settings
// windows for the whole run, runs the launch sequence, and connects them with closures that
// do nothing once the delegate is gone and read the settings afresh each time. Main thread only.

#ifndef Q_MOC_RUN
#include "Clipboard/ClipboardMonitor.h"
#include "Panel/PanelModel.h"
#include "Shell/AppEngine.h"
#include "Shell/HotKeyCenter.h"
#endif

#include <QObject>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarvello {

class AccessibleAnnouncer;
class ActionToast;
class ClipboardMonitor;
class ClipboardTextReader;
class DefaultsStore;
class HotKeyCenter;
class LoginItem;
class ModelController;
class PanelController;
class SettingsDebounce;
class SettingsFileCommands;
class SettingsStore;
class StatusMenu;
class WindowHost;

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    using EngineFactory = std::function<std::unique_ptr<AppEngine>(const ClipPolicy&)>;
    using RowRunner = std::function<void(const Suggestion&, PanelModel::ModifierFlags)>;

    struct Parts {
        DefaultsStore* defaults = nullptr;
        EngineFactory makeEngine;
        std::unique_ptr<HotKeyCenter> hotkeys;
        std::shared_ptr<ClipboardMonitor> clipboard;
        // Reads the clipboard's text off the main thread for "{clipboard}" in snippets, only
        // while clipboard history is on and a snippet shown holds it; none: searches get no
        // clipboard text.
        std::shared_ptr<ClipboardTextReader> clipboardText;
        // Tells the user the data folder cannot be opened (a modal alert in the program).
        std::function<void()> dataFolderAlert;
        // Open-at-login for the settings and setup windows; none: this user's autostart file.
        std::shared_ptr<LoginItem> loginItem;
        // Lets the user choose one file (empty when cancelled); none: a file dialog.
        std::function<std::optional<std::string>(const std::string& message)> chooseFile;
        // Lets the user choose folders, several at once, in the chooser's order (empty when
        // cancelled); none: a folder dialog.
        std::function<std::vector<std::string>(const std::string& message)> chooseFolders;
        // A modal message with one "OK" button; none: a message box.
        std::function<void(const std::string& title, const std::string& text)> alert;
        std::string home;
        // Makes the one model controller of the run, while the delegate is made; none (or a null
        // result): the windows show no model block.
        std::function<std::unique_ptr<ModelController>()> makeModel;
        bool launchCheck = false;
    };

    // How long a search waits for the clipboard's owner to hand over its text.
    static constexpr std::chrono::milliseconds clipboardReadLimit{300};

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // True exactly when TARVELLO_LAUNCH_CHECK is "1"; read once.
    static bool isLaunchCheck();
    // The toast's title and detail that tell which hot keys (`keys`, already named) could
    // not be had, in the current language.
    static std::pair<std::string, std::string> hotKeyNotice(const std::string& keys);

    // The launch sequence after the command-line modes; false when the engine could not be
    // created (the alert was shown and the program should end).
    bool launch();
    // The hot keys' and the menu's command: hides a visible panel, else shows it.
    void openPanel(const std::optional<std::string>& prefill = std::nullopt);
    // A second start of the program: shows a hidden panel as the hot key does; a visible one
    // comes to the front with its query, and the user actions are looked for again (a changed
    // list searches the query again). It never hides the panel.
    void reopen();
    // Makes the hot keys, the tray item and the clipboard monitor follow the settings.
    void applySettings();
    // The shortcut recorder started (true) or stopped recording.
    void shortcutRecording(bool recording);
    void showSetup();
    void finishSetup();
    // First-run setup was not finished (its window closed instead): the engine waits for it.
    // Never in a launch check.
    bool setupUnfinished() const;
    // The id of the panel row that shows the setup window while setup is unfinished.
    static constexpr const char* finishSetupRowId = "finish-setup";
    // The row Shift-Return hands to the row runner: a Google search for the panel's text.
    static constexpr const char* googleSearchRowId = "google-search";
    void showSettings();
    // The settings file: export, import, and snippets from other launchers.
    SettingsFileCommands& settingsFile() { return *settingsFile_; }
    // Lets the user choose a file and tells why it is or is not found.
    void diagnoseFile();
    // Hands a settings change still in its quiet period to the engine, then stops the scan and
    // the watcher and writes the clipboard history; safe twice.
    void shutdown();

    // Carries out a chosen row (and hides the panel unless the row is a hint). Set once the
    // row runners exist; until then a row only hides the panel.
    void setRowRunner(RowRunner runner) { activate_ = std::move(runner); }
    // The one action toast of the run, where row runners report outcomes.
    std::shared_ptr<ActionToast> toast() const { return toast_; }
    std::shared_ptr<ClipboardMonitor> clipboardMonitor() const { return parts_.clipboard; }

    SettingsStore& store() { return *store_; }
    PanelController& panel() { return *panel_; }
    AppEngine* engine() { return engine_.get(); }
    StatusMenu* statusMenu() { return statusMenu_.get(); }
    HotKeyCenter* hotKeys() { return parts_.hotkeys.get(); }
    WindowHost& windows() { return *windows_; }
    // The one model controller of the run; null without a models folder.
    ModelController* model() { return model_.get(); }
    const std::string& lastStatus() const { return lastStatus_; }
    // One line for each hot key that could not be had at the last application of the settings,
    // naming it ("Panel hot key not available: Alt+Space"); shown under the tray's status line.
    std::vector<std::string> hotKeyNotes() const;
    const std::optional<TarvelloSettings>& lastApplied() const { return lastApplied_; }

  private:
    void installClosures();
    // Refreshes the user actions, then shows the (hidden) panel with `prefill`.
    void showHiddenPanel(const std::optional<std::string>& prefill);
    // Once at launch: a toast naming the hot keys that could not be had, and what to do instead.
    void tellUnavailableHotKeys();
    // Once at launch: a toast saying that indexing waits for room on a full disk.
    void tellFullDisk();
    // Says, once after start, which stored file could not be read and where it was moved.
    void tellSetAside();
    // A failure notice of the program's own (not an action's outcome) in a toast. While the
    // setup window shows, only beside it: where no place leaves it whole (a small screen), the
    // notice waits until setup is closed.
    void tell(const std::string& title, const std::string& detail);
    // Shows the notice that waited for the setup window to close.
    void tellHeld();
    void settingsDelivered(const TarvelloSettings& settings);
    std::optional<TarvelloSettings> driveWatchSettings() const;

    Parts parts_;
    RowRunner activate_;
    std::shared_ptr<AccessibleAnnouncer> announcer_;
    std::shared_ptr<ActionToast> toast_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<AppEngine> engine_;
    std::unique_ptr<PanelController> panel_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<SettingsDebounce> debounce_;
    // Before the windows: they show it, so it must outlive them.
    std::unique_ptr<ModelController> model_;
    std::unique_ptr<WindowHost> windows_;
    std::unique_ptr<SettingsFileCommands> settingsFile_;
    std::string lastStatus_;
    struct HeldNotice {
        std::string title;
        std::string detail;
    };
    std::optional<HeldNotice> heldNotice_;
    // The engine was started: indexing runs (not before first-run setup ends, never in a launch check).
    bool indexingStarted_ = false;
    std::optional<TarvelloSettings> lastApplied_;
    // Closures handed out hold this weakly: they do nothing once the delegate is gone.
    std::shared_ptr<AppDelegate*> self_;
};

} // namespace tarvello
