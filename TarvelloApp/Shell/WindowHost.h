#pragma once
// Hosts the settings window (made once, kept) and the first-run setup window (made when
// needed, released when setup finishes). Until the settings and setup views exist, each
// window holds plain buttons for its commands, the login switch and the index report.
// Main thread only.

#include "Indexing/IndexHealth.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tarvello {

class WindowHost {
  public:
    struct Commands {
        std::function<void()> finishSetup;
        std::function<void()> addFolder;
        std::function<void()> excludeFolder;
        std::function<void()> rebuild;
        std::function<void()> forgetLearning;
        std::function<void()> clearClipboard;
        std::function<void()> runSetup;
        std::function<void()> diagnoseFile;
        std::function<void()> exportSettings;
        std::function<void()> importSettings;
        std::function<void()> importAlfredSnippets;
        std::function<void()> importRaycastSnippets;
        // Checks the index; the completion gets the findings on the main thread (never
        // called while there is no engine).
        std::function<void(std::function<void(IndexHealth)>)> checkIndex;
        std::function<std::string()> passageSummary;
        // Open at login: whether it is on now; switching it, answering whether it is on
        // afterwards; and why it did not come on.
        std::function<bool()> openAtLogin;
        std::function<bool(bool)> setOpenAtLogin;
        std::function<std::string()> loginNote;
    };

    explicit WindowHost(Commands commands);
    ~WindowHost();

    void showSettings();
    void showSetup();
    // Closes and releases the setup window.
    void releaseSetup();

    QWidget* settingsWindow() const { return settings_.get(); }
    QWidget* setupWindow() const { return setup_.get(); }
    // The last line of "Check Index": "Checking…" until the findings arrive; empty before.
    std::string indexReport() const;
    // The warning under the login switch of the settings window; empty when there is none.
    std::string loginNote() const;

    // Lets the user choose folders; empty when cancelled.
    static std::vector<std::string> chooseFolders(const std::string& message);
    // Lets the user choose one file (not a folder); nothing when cancelled.
    static std::optional<std::string> chooseFile(const std::string& message);
    // A modal message with one "OK" button.
    static void alert(const std::string& title, const std::string& text);

    // "Check Index" of the settings window: "Checking…" at once, then the findings' summary.
    void checkIndex();
    // The login switch of a window: switches open-at-login and shows what it became, with the
    // note when turning it on did not take.
    void switchOpenAtLogin(QCheckBox* box, QLabel* note, bool on);

  private:
    void addLoginSwitch(QWidget& window, QVBoxLayout& layout, QLabel*& note);

    Commands commands_;
    QLabel* indexReport_ = nullptr;
    QLabel* passageSummary_ = nullptr;
    QLabel* settingsLoginNote_ = nullptr;
    QLabel* setupLoginNote_ = nullptr;
    // Reports of checks run from a window that is gone go nowhere.
    std::shared_ptr<WindowHost*> self_;
    std::unique_ptr<QWidget> settings_;
    std::unique_ptr<QWidget> setup_;
};

} // namespace tarvello
