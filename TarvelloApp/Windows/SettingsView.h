#pragma once
// The settings window's content: one scrolling form of sections bound live to the settings
// store. Every switch, stepper and list edit is written into the store at once (the store
// saves it); there is no apply step. Operations that need the rest of the program are the
// callbacks the host hands in. The view is made once and kept, so what is typed but not yet
// added, the last index report and the login note survive closing the window.
// Sections, in order: the beta notice (only for a beta translation), "Search", "Question
// search", "Folders", "Clipboard history", "Snippets", "Aliases", "Actions", "Scripts", "Web
// and AI", "Settings file", then whatever the host appends with appendSection(). There is no
// "Updates" section (no update feed here) and no switch for Shortcuts (no such facility).
// Main thread only.

#ifndef Q_MOC_RUN
#include "Indexing/IndexHealth.h"
#include "Settings/TarvelloSettings.h"
#include "Windows/LoginSwitch.h"
#endif

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QGroupBox;
class QSpinBox;
class QVBoxLayout;

namespace tarvello {

class HotKeyRow;
class LinuxApplicationFolders;
class ListRows;
class ModelController;
class PathTest;
class RandomSource;
class SettingsStore;

class SettingsView : public QWidget {
    Q_OBJECT

  public:
    struct Callbacks {
        std::function<void()> rebuild;
        std::function<void()> clearClipboard;
        std::function<void()> addFolder;
        std::function<void()> excludeFolder;
        std::function<void()> runSetup;
        std::function<void()> forgetLearning;
        std::function<void()> diagnoseFile;
        std::function<void()> deletePassages;
        // Checks the index; the completion gets the findings on the main thread. Answers false
        // when the index is not running (the completion is then never called).
        std::function<bool(std::function<void(IndexHealth)>)> checkIndex;
        // The question-search status text; empty while there is none.
        std::function<std::string()> passageSummary;
        LoginSwitch::Login login;
        // A shortcut recorder started (true) or stopped recording.
        std::function<void(bool)> shortcutRecording;
        // Lets the user choose an alias target: a file or app, or (`folder`) a folder; the
        // chosen path, nothing when cancelled.
        std::function<std::optional<std::string>(bool folder)> chooseAliasTarget;
        // Whether alias targets and application folders exist; none: the file system of this user.
        std::shared_ptr<const PathTest> paths;
        // What the stored application-folder names stand for here; none: this user's XDG folders.
        std::shared_ptr<const LinuxApplicationFolders> applicationFolders;
        // The home folder that chosen targets are shortened against ("~/…").
        std::string home;
        // Lets the user choose script files, or (`folder`) a folder of scripts; the chosen
        // paths in the chooser's order, none when cancelled.
        std::function<std::vector<std::string>(bool folder)> chooseScripts;
        // The four buttons of "Settings file".
        std::function<void()> exportSettings;
        std::function<void()> importSettings;
        std::function<void()> importAlfredSnippets;
        std::function<void()> importRaycastSnippets;
        // The program's model controller, shown in "Question search"; none: no model block.
        ModelController* model = nullptr;
    };

    // The size of the form where the screen has room for it, in device-independent pixels; on a
    // smaller screen the form is shorter and scrolls as it does anyway.
    static constexpr int width = 600;
    static constexpr int height = 720;

    // `status` is the status line at the foot of "Folders" until setStatus() changes it.
    SettingsView(SettingsStore& store, Callbacks callbacks, std::string status, QWidget* parent = nullptr);
    ~SettingsView() override;

    QSize sizeHint() const override { return {width, height}; }

    // The program's status changed: the foot of "Folders" and the question-search line follow.
    void setStatus(const std::string& status);
    // "Check Index": "Checking…" at once, then the findings' summary.
    void checkIndex();
    // Adds a section at the end of the form (after "Settings file", in the order of the calls).
    void appendSection(QWidget* section);

    QString indexReport() const;
    QString statusLine() const;
    QString passageLine() const;
    QString aliasProblem() const;
    // The warning of the snippet form; empty while there is none.
    QString snippetProblem() const;
    // The warning of the web-search form; empty while there is none.
    QString searchProblem() const;
    LoginSwitch* loginSwitch() const { return login_; }
    // The sections in form order (the beta notice is none).
    std::vector<QGroupBox*> sections() const;
    // The one-line text fields of the snippet, alias and web-search forms.
    QLineEdit* field(const QString& placeholder) const;
    // The snippet form's text, several lines.
    QPlainTextEdit* snippetText() const { return newText_; }

    void addSnippet();
    void addAlias();
    // "Add" of the web-search form.
    void addWebSearch();
    // "Add Scripts…" (files) and "Add a Folder of Scripts…".
    void addScripts(bool folder);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    using Read = std::function<bool(const TarvelloSettings&)>;
    using Write = std::function<bool(TarvelloSettings&, bool)>;

    QGroupBox* section(const char* title);
    QCheckBox* boundSwitch(QVBoxLayout* layout, const char* label, Read read, Write write);
    // The same with a label that is localised already (mnemonic ampersands doubled by the caller).
    QCheckBox* boundSwitch(QVBoxLayout* layout, const QString& label, Read read, Write write);
    QSpinBox* boundStepper(QVBoxLayout* layout, const char* format, int minimum, int maximum, int step,
                           std::function<int(const TarvelloSettings&)> read,
                           std::function<void(TarvelloSettings&, int)> write);
    void buildSearch();
    void buildQuestions();
    void buildFolders();
    void buildClipboard();
    void buildSnippets();
    void buildAliases();
    void buildActions();
    void buildScripts();
    void buildWebSearches();
    void buildSettingsFile();
    void refresh();
    // While an import is being saved, the form is shut and a notice at the top says why.
    void showImporting();
    void refreshPassages();
    void setReport(const QString& report);
    void chooseAliasTarget(bool folder);

    SettingsStore& store_;
    Callbacks callbacks_;
    std::unique_ptr<RandomSource> random_;
    QVBoxLayout* form_ = nullptr;
    std::vector<QGroupBox*> sections_;
    std::vector<std::function<void(const TarvelloSettings&)>> refreshers_;
    LoginSwitch* login_ = nullptr;
    std::vector<QWidget*> questionRows_;
    QLabel* passages_ = nullptr;
    QLabel* importing_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* report_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* aliasProblem_ = nullptr;
    QLabel* snippetProblem_ = nullptr;
    QLineEdit* newKeyword_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QPlainTextEdit* newText_ = nullptr;
    QLineEdit* newAliasKeyword_ = nullptr;
    QLineEdit* newAliasTarget_ = nullptr;
    QLabel* searchProblem_ = nullptr;
    QLineEdit* newSearchKeyword_ = nullptr;
    QLineEdit* newSearchName_ = nullptr;
    QLineEdit* newSearchURL_ = nullptr;
    QCheckBox* newSearchAsk_ = nullptr;
};

} // namespace tarvello
