#include "Shell/AppDelegate.h"

#include "Actions/WebSearch.h"
#include "Clipboard/ClipboardMonitor.h"
#include "Indexing/ResultExplainer.h"
#include "Indexing/ScanFailure.h"
#include "Keys/KeyNames.h"
#include "Localization/Localization.h"
#include "Model/ModelController.h"
#include "Panel/ActionToast.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/RowEdits.h"
#include "Platform/AccessibleAnnouncer.h"
#include "Platform/ClipboardTextReader.h"
#include "Platform/QtMainExecutor.h"
#include "Settings/RootPath.h"
#include "Shell/AboutBox.h"
#include "Shell/AboutCredits.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/LoginItem.h"
#include "Shell/SettingsDebounce.h"
#include "Shell/SettingsFileCommands.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Windows/SettingsEdits.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarvello {

namespace {

// Runs `body` with the delegate while it lives.
template <class Body> auto withDelegate(const std::weak_ptr<AppDelegate*>& weak, Body body) {
    return [weak, body](auto&&... arguments) {
        if (auto self = weak.lock()) {
            body(**self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

// The title and text of the alert that tells why the file at `path` is or is not found.
std::pair<std::string, std::string> diagnosisAlert(const std::string& path,
                                                   const FileDiagnosis::Finding& finding) {
    std::string title = finding.indexed && finding.reasons.empty()
                            ? l10n::tr("Tarvello can find this file")
                            : l10n::trf("About %@", {paths::lastComponent(path)});
    return {title, finding.summary()};
}

// The chosen folder as a root in its stored form; nothing, after saying why, when it cannot be one.
std::optional<std::string> chosenRoot(const std::string& folder, const AppDelegate::Parts& parts) {
    auto checked = RootPath::checkWhereItLeads(folder, parts.home.empty() ? paths::homeFolder() : parts.home,
                                               fileio::realPath);
    if (auto* root = std::get_if<std::string>(&checked)) return std::move(*root);
    // Translators: Alert title when a folder chosen to be searched is refused; the reason follows.
    parts.alert(l10n::tr("Tarvello cannot search this folder"),
                RootPath::shown(folder) + ": " + RootPath::message(std::get<RootPath::Refusal>(checked)));
    return std::nullopt;
}

} // namespace

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), announcer_(std::make_shared<AccessibleAnnouncer>()),
      toast_(std::make_shared<ActionToast>(announcer_)),
      store_(std::make_unique<SettingsStore>(*parts_.defaults)),
      panel_(std::make_unique<PanelController>(std::make_shared<QtMainExecutor>(), announcer_)),
      lastStatus_(l10n::tr("Starting")), self_(std::make_shared<AppDelegate*>(this)) {
    if (!parts_.loginItem) parts_.loginItem = std::make_shared<LoginItem>(LoginItem::forThisUser());
    if (!parts_.chooseFile) parts_.chooseFile = WindowHost::chooseFile;
    if (!parts_.chooseFolders) parts_.chooseFolders = WindowHost::chooseFolders;
    if (!parts_.alert) parts_.alert = WindowHost::alert;
    std::weak_ptr<AppDelegate*> weak = self_;
    // A refused change (settings that would grow too large to be read) is said at once.
    connect(store_.get(), &SettingsStore::changeRefused, this,
            [this](const QString& message) { parts_.alert(message.toStdString(), {}); });
    // So is a change that could not be written (a full disk): it holds only until the program ends.
    connect(store_.get(), &SettingsStore::saveFailed, this,
            [this](const QString& message) { parts_.alert(message.toStdString(), {}); });
    // Stored settings that could not be read are left out from the first change on: said once,
    // with where the file as it was is kept.
    connect(store_.get(), &SettingsStore::unreadableSetAside, this, [this](const QString& copy) {
        // Translators: Toast title when some stored settings (such as one snippet) could not be read.
        tell(l10n::tr("Some settings could not be read"),
             // Translators: Toast detail when some stored settings could not be read. The argument
             // is the path of the copy of the settings file as it was.
             l10n::trf("They are left out. The settings file as it was is kept at %@.",
                       {paths::abbreviateHome(copy.toStdString(), paths::homeFolder())}));
    });
    WindowHost::Commands commands;
    commands.finishSetup = withDelegate(weak, [](AppDelegate& d) { d.finishSetup(); });
    commands.setupClosed = withDelegate(weak, [](AppDelegate& d) { d.tellHeld(); });
    commands.runSetup = withDelegate(weak, [](AppDelegate& d) { d.showSetup(); });
    auto appendFolders = [](AppDelegate& d, const char* message, bool exclude) {
        std::vector<std::string> chosen;
        for (const std::string& folder : d.parts_.chooseFolders(l10n::tr(message))) {
            // A folder to search is checked first (a folder to leave out can do no harm).
            std::optional<std::string> path = exclude ? folder : chosenRoot(folder, d.parts_);
            if (path) chosen.push_back(std::move(*path));
        }
        // Made on the record in force when it is made (after an import being saved, on it).
        const auto add = [chosen, exclude](TarvelloSettings& s) {
            return SettingsEdits::addPaths(exclude ? s.excludedPaths : s.roots, chosen) > 0;
        };
        TarvelloSettings probe = d.store_->settings();
        if (add(probe)) d.store_->update(add);
    };
    commands.addFolder = withDelegate(weak, [appendFolders](AppDelegate& d) {
        appendFolders(d, "Choose folders for Tarvello to index", false);
    });
    commands.excludeFolder = withDelegate(weak, [appendFolders](AppDelegate& d) {
        appendFolders(d, "Choose folders for Tarvello to leave out of its index", true);
    });
    commands.rebuild = withDelegate(weak, [](AppDelegate& d) {
        if (d.engine_) d.engine_->rebuild(d.store_->settings());
    });
    commands.forgetLearning = withDelegate(weak, [](AppDelegate& d) {
        if (d.engine_) d.engine_->forgetLearning();
    });
    commands.clearClipboard = withDelegate(weak, [](AppDelegate& d) {
        if (d.engine_) d.engine_->clearClipboard(d.store_->settings().clipboard);
    });
    commands.diagnoseFile = withDelegate(weak, [](AppDelegate& d) { d.diagnoseFile(); });
    commands.deletePassages = withDelegate(weak, [](AppDelegate& d) {
        if (d.engine_) d.engine_->clearPassages();
    });
    commands.checkIndex = [weak](std::function<void(IndexHealth)> completion) {
        auto self = weak.lock();
        // Before setup has started indexing there is nothing to check: the view says so.
        if (!self || !(**self).engine_ || !(**self).indexingStarted_) return false;
        (**self).engine_->checkIndex(std::move(completion));
        return true;
    };
    commands.status = [weak] { return weak.lock() ? (**weak.lock()).lastStatus_ : std::string(); };
    commands.passageSummary = [weak]() -> std::string {
        auto self = weak.lock();
        return self && (**self).engine_ ? (**self).engine_->passageStatus() : std::string();
    };
    commands.openAtLogin = [weak] {
        auto self = weak.lock();
        return self && (**self).parts_.loginItem->isEnabled();
    };
    commands.setOpenAtLogin = [weak](bool on) {
        auto self = weak.lock();
        return self && (**self).parts_.loginItem->set(on);
    };
    commands.loginNote = [] { return LoginItem::approvalNote(); };
    commands.shortcutRecording =
        withDelegate(weak, [](AppDelegate& d, bool recording) { d.shortcutRecording(recording); });
    commands.exportSettings = withDelegate(weak, [](AppDelegate& d) { d.settingsFile_->exportSettings(); });
    commands.importSettings = withDelegate(weak, [](AppDelegate& d) { d.settingsFile_->importSettings(); });
    commands.importAlfredSnippets =
        withDelegate(weak, [](AppDelegate& d) { d.settingsFile_->importAlfredSnippets(); });
    commands.importRaycastSnippets =
        withDelegate(weak, [](AppDelegate& d) { d.settingsFile_->importRaycastSnippets(); });
    if (parts_.makeModel) model_ = parts_.makeModel();
    commands.model = model_.get();
    windows_ = std::make_unique<WindowHost>(*store_, std::move(commands));

    SettingsFileCommands::Dialogs dialogs =
        SettingsFileCommands::qtDialogs(std::make_shared<QtMainExecutor>());
    dialogs.alert = parts_.alert;
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    settingsFile_ = std::make_unique<SettingsFileCommands>(
        *store_, std::move(dialogs), version.empty() ? std::nullopt : std::optional<std::string>(version),
        std::make_shared<SystemClock>(), std::make_shared<SystemRandomSource>());
}

AppDelegate::~AppDelegate() {
    // Queued work and handed-out closures see the delegate gone from here on.
    self_.reset();
}

bool AppDelegate::isLaunchCheck() {
    static const bool launchCheck = [] {
        const char* value = std::getenv("TARVELLO_LAUNCH_CHECK");
        return value && std::strcmp(value, "1") == 0;
    }();
    return launchCheck;
}

bool AppDelegate::launch() {
    QApplication::setQuitOnLastWindowClosed(false);

    engine_ = parts_.makeEngine ? parts_.makeEngine(store_->settings().clipboard) : nullptr;
    if (!engine_) {
        if (parts_.dataFolderAlert) parts_.dataFolderAlert();
        return false;
    }
    std::weak_ptr<AppDelegate*> weak = self_;
    engine_->onStatusChange = withDelegate(weak, [](AppDelegate& d) {
        // Until setup is finished the status line says so, whatever the idle engine reports.
        if (d.engine_ && !d.setupUnfinished()) d.lastStatus_ = d.engine_->status();
        d.windows_->statusChanged();
    });
    // A query typed before the scripts were looked for again finds the new ones.
    engine_->onUserActionsChange = withDelegate(weak, [](AppDelegate& d) {
        if (d.panel_->isVisible()) d.panel_->model().refresh();
    });

    StatusMenu::Actions actions;
    actions.statusLine = [weak] { return weak.lock() ? (**weak.lock()).lastStatus_ : std::string(); };
    actions.statusNotes = [weak] {
        auto self = weak.lock();
        return self ? (**self).hotKeyNotes() : std::vector<std::string>();
    };
    actions.setupUnfinished = [weak] { return weak.lock() && (**weak.lock()).setupUnfinished(); };
    actions.finishSetup = withDelegate(weak, [](AppDelegate& d) { d.showSetup(); });
    actions.open = withDelegate(weak, [](AppDelegate& d) { d.openPanel(); });
    actions.clipboardHistory = withDelegate(weak, [](AppDelegate& d) { d.openPanel(std::string("clip ")); });
    actions.about = [] {
        // The credits are the copyright line alone: no wordmark picture ships with this build.
        AboutBox about(AboutCredits::make(AboutCredits::copyrightLine(), std::nullopt));
        about.exec();
    };
    actions.settings = withDelegate(weak, [](AppDelegate& d) { d.showSettings(); });
    actions.quit = withDelegate(weak, [](AppDelegate& d) {
        d.shutdown();
        QCoreApplication::quit();
    });
    statusMenu_ = std::make_unique<StatusMenu>(std::move(actions));

    installClosures();
    if (model_) {
        model_->onChange = withDelegate(weak, [](AppDelegate& d) {
            // Until setup has started indexing there is no passage work to run again: the notice
            // is dropped, and the start after setup looks at the model anyway.
            if (d.engine_ && d.indexingStarted_) d.engine_->modelChanged(d.store_->settings());
        });
    }
    // The window is made now, so that the first hot-key press shows it at once.
    panel_->buildWindow();
    announcer_->setTarget(panel_->view());
    applySettings();
    lastApplied_ = store_->settings();
    debounce_ = std::make_unique<SettingsDebounce>(
        *store_,
        withDelegate(weak, [](AppDelegate& d, const TarvelloSettings& s) { d.settingsDelivered(s); }));
    engine_->watchDrives([weak]() -> std::optional<TarvelloSettings> {
        auto self = weak.lock();
        return self ? (**self).driveWatchSettings() : std::nullopt;
    });

    if (parts_.launchCheck) {
        lastStatus_ = l10n::tr("Launch check: indexing is off");
    } else if (setupUnfinished()) {
        lastStatus_ = l10n::tr("Setup not finished");
        showSetup();
    } else {
        engine_->start(store_->settings());
        indexingStarted_ = true;
    }
    // After the setup window opens, so that the notices find a place that leaves it whole.
    tellFullDisk();
    tellUnavailableHotKeys();
    // Last, as one toast shows at a time: a user who finds the settings or history gone must
    // learn where they are.
    tellSetAside();
    return true;
}

void AppDelegate::installClosures() {
    std::weak_ptr<AppDelegate*> weak = self_;
    PanelModel& model = panel_->model();
    model.prepare = [weak](const std::string& query) -> PanelModel::Job {
        auto self = weak.lock();
        if (!self || !(**self).engine_) {
            return [] { return PanelModel::Rows{}; };
        }
        AppDelegate& d = **self;
        TarvelloSettings settings = d.store_->settings();
        // The clipboard is read only while the history is on, as the history reads it, and by
        // the search job itself when a snippet it shows needs it: an owner slow to answer then
        // costs that search at most the limit, never the main thread.
        PanelSearchEngine::ClipboardRead readClipboard;
        if (settings.clipboard.enabled && d.parts_.clipboardText) {
            readClipboard = [reader = d.parts_.clipboardText, policy = settings.clipboard] {
                return reader->read(policy, clipboardReadLimit);
            };
        }
        PanelModel::Job job =
            d.engine_->prepareSearchReadingClipboard(query, settings, std::move(readClipboard));
        if (!d.setupUnfinished()) return job;
        // Files are not indexed until setup is finished: the first row says so and leads there.
        Suggestion finish{finishSetupRowId, l10n::tr("Finish setup to search your files"), std::string(),
                          Suggestion::Command{finishSetupRowId}};
        return [job = std::move(job), finish = std::move(finish)] {
            PanelModel::Rows rows = job();
            rows.insert(rows.begin(), finish);
            return rows;
        };
    };
    model.activate = [weak](const Suggestion& row, PanelModel::ModifierFlags modifiers) {
        auto self = weak.lock();
        if (!self) return;
        AppDelegate& d = **self;
        if (const auto* command = std::get_if<Suggestion::Command>(&row.payload)) {
            d.panel_->hide();
            if (command->commandId == finishSetupRowId) d.showSetup();
        } else if (d.activate_) {
            d.activate_(row, modifiers); // hides the panel itself, before opening anything
        } else if (!std::holds_alternative<Suggestion::Hint>(row.payload)) {
            d.panel_->hide();
        }
    };
    model.hideResult = withDelegate(weak, [](AppDelegate& d, const Suggestion& row) {
        // Made on the record in force when it is made (after an import being saved, on it).
        TarvelloSettings probe = d.store_->settings();
        if (rowedits::hideResult(probe, row))
            d.store_->update([row](TarvelloSettings& s) { rowedits::hideResult(s, row); });
    });
    model.leaveOutFolder = withDelegate(weak, [](AppDelegate& d, const Suggestion& row) {
        TarvelloSettings probe = d.store_->settings();
        if (rowedits::leaveOutFolder(probe, row, d.parts_.home))
            d.store_->update([row, home = d.parts_.home](TarvelloSettings& s) {
                rowedits::leaveOutFolder(s, row, home);
            });
    });
    model.explainResult = [](const Suggestion& row, const std::string& query) -> std::string {
        const auto* file = std::get_if<Suggestion::File>(&row.payload);
        if (!file) return {};
        return ResultExplainer::explain(file->record, query, std::nullopt, SystemClock().now(), Calendar());
    };
    // Shift-Return searches Google as a web-search row would: opened the same way, and a browser
    // that cannot be started, or fails, is said the same way.
    model.googleSearch = withDelegate(weak, [](AppDelegate& d, const std::string& query) {
        auto address = WebSearch::googleURL(query);
        if (!address) return;
        if (d.activate_) {
            d.activate_(Suggestion{googleSearchRowId, query, std::string(), Suggestion::WebSearch{*address}},
                        0);
        } else {
            d.panel_->hide();
        }
    });
    if (parts_.clipboard) {
        parts_.clipboard->policy = [weak] {
            auto self = weak.lock();
            return self ? (**self).store_->settings().clipboard : ClipPolicy();
        };
        // Said once a run: while pinned items fill the history every copy would say it.
        auto toldFull = std::make_shared<bool>(false);
        parts_.clipboard->onClip = withDelegate(weak, [toldFull](AppDelegate& d, const std::string& text,
                                                                 const std::optional<std::string>& source,
                                                                 const std::vector<std::string>& types) {
            if (!d.engine_) return;
            const RecordOutcome outcome =
                d.engine_->recordClip(text, source, types, d.store_->settings().clipboard);
            if (outcome.reason != RecordOutcome::historyFull || *toldFull) return;
            *toldFull = true;
            d.tell(
                // Translators: Toast when a copy is not added to the clipboard history.
                l10n::tr("Clipboard history is full"),
                // Translators: Detail of the toast "Clipboard history is full".
                l10n::tr("Pinned items fill the history file, so new copies are not recorded. Use Clear "
                         "Clipboard History in Settings to record copies again; it also removes the pinned "
                         "items."));
        });
    }
}

void AppDelegate::applySettings() {
    const TarvelloSettings settings = store_->settings();
    if (!parts_.launchCheck && parts_.hotkeys) {
        std::weak_ptr<AppDelegate*> weak = self_;
        auto failed = parts_.hotkeys->registerKeys({
            {settings.hotKey, withDelegate(weak, [](AppDelegate& d) { d.openPanel(); })},
            {settings.clipboardHotKey,
             withDelegate(weak, [](AppDelegate& d) { d.openPanel(std::string("clip ")); })},
        });
        std::set<int> failedSlots;
        for (auto slot : failed)
            failedSlots.insert(static_cast<int>(slot));
        store_->setUnavailable(failedSlots);
    }
    if (statusMenu_) statusMenu_->setVisible(settings.showMenuBarIcon);
    if (parts_.clipboard) {
        if (settings.clipboard.enabled && !parts_.launchCheck) {
            parts_.clipboard->start();
        } else {
            parts_.clipboard->stop();
        }
    }
}

std::vector<std::string> AppDelegate::hotKeyNotes() const {
    const TarvelloSettings& settings = store_->settings();
    std::vector<std::string> notes;
    if (store_->unavailable().count(0))
        notes.push_back(l10n::trf("Panel hot key not available: %@", {KeyNames::describe(settings.hotKey)}));
    if (store_->unavailable().count(1))
        notes.push_back(
            l10n::trf("Clipboard hot key not available: %@", {KeyNames::describe(settings.clipboardHotKey)}));
    return notes;
}

void AppDelegate::tellFullDisk() {
    if (engine_->indexWaitsForRoom()) tell(ScanFailure::diskFullLine(), std::string());
}

void AppDelegate::tell(const std::string& title, const std::string& detail) {
    const QWidget* setup = windows_ ? windows_->setupWindow() : nullptr;
    // As one toast replaces another, the last notice is the one to show.
    heldNotice_.reset();
    if (setup && setup->isVisible()) {
        if (!toast_->showBesideWindows(title, detail, true, ActionToast::Detail::sentence))
            heldNotice_ = HeldNotice{title, detail};
        return;
    }
    toast_->show(title, detail, true, ActionToast::Detail::sentence);
}

void AppDelegate::tellHeld() {
    if (!heldNotice_) return;
    const HeldNotice notice = std::move(*heldNotice_);
    heldNotice_.reset();
    toast_->show(notice.title, notice.detail, true, ActionToast::Detail::sentence);
}

void AppDelegate::tellSetAside() {
    const std::string home = paths::homeFolder();
    const std::optional<std::string>& settings = parts_.defaults->setAsideAtStart();
    const std::optional<std::string> history = engine_->clipHistorySetAside();
    std::string title, detail;
    if (settings && history) {
        // Translators: Toast title at start when neither the settings file nor the clipboard history
        // file could be read; both were moved aside.
        title = l10n::tr("Tarvello's settings and clipboard history could not be read");
        // Translators: Toast detail at start; the arguments are the paths of the settings file and of
        // the clipboard history file as they were.
        detail = l10n::trf("They start over. The files as they were are kept at %@ and %@.",
                           {paths::abbreviateHome(*settings, home), paths::abbreviateHome(*history, home)});
    } else if (settings) {
        // Translators: Toast title at start when the settings file could not be read and was moved aside.
        title = l10n::tr("Tarvello's settings could not be read");
        // Translators: Toast detail at start; the argument is the path of the settings file as it was.
        detail = l10n::trf("They start from the defaults. The file as it was is kept at %@.",
                           {paths::abbreviateHome(*settings, home)});
    } else if (history) {
        // Translators: Toast title at start when the clipboard history file could not be read and was
        // moved aside.
        title = l10n::tr("The clipboard history could not be read");
        // Translators: Toast detail at start; the argument is the path of the history file as it was.
        detail = l10n::trf("It starts empty. The file as it was is kept at %@.",
                           {paths::abbreviateHome(*history, home)});
    } else {
        return;
    }
    tell(title, detail);
}

void AppDelegate::tellUnavailableHotKeys() {
    const TarvelloSettings& settings = store_->settings();
    std::string names;
    for (const int slot : store_->unavailable()) {
        if (slot != 0 && slot != 1) continue;
        if (!names.empty()) names += ", ";
        names += KeyNames::describe(slot == 0 ? settings.hotKey : settings.clipboardHotKey);
    }
    if (names.empty()) return;
    const auto [title, detail] = hotKeyNotice(names);
    tell(title, detail);
}

std::pair<std::string, std::string> AppDelegate::hotKeyNotice(const std::string& keys) {
    // A second start of the program opens the panel, so a shortcut of the desktop's own can
    // stand in for a key the program cannot grab.
    return {l10n::trf("Hot key not available: %@", {keys}),
            l10n::tr("Your desktop or another program uses it. Choose another key in Tarvello’s settings, or "
                     "let your desktop’s keyboard shortcut settings run “tarvello”: starting it again opens "
                     "the panel.")};
}

void AppDelegate::shortcutRecording(bool recording) {
    if (recording) {
        // Every key is given back while the recorder listens; `unavailable` keeps its value.
        if (parts_.hotkeys) parts_.hotkeys->setRecordingShortcut(true);
    } else {
        if (parts_.hotkeys) parts_.hotkeys->setRecordingShortcut(false);
        applySettings();
    }
}

void AppDelegate::settingsDelivered(const TarvelloSettings& settings) {
    applySettings();
    if (lastApplied_ && engine_) engine_->settingsChanged(*lastApplied_, settings);
    lastApplied_ = settings;
}

std::optional<TarvelloSettings> AppDelegate::driveWatchSettings() const {
    if (parts_.launchCheck || store_->settings().setupVersion < 1) return std::nullopt;
    return store_->settings();
}

void AppDelegate::openPanel(const std::optional<std::string>& prefill) {
    if (panel_->isVisible()) {
        panel_->hide();
    } else {
        showHiddenPanel(prefill);
    }
}

void AppDelegate::reopen() {
    // The way in of desktops that keep the hot key: it never hides, and a visible panel keeps
    // what the user typed; its rows follow the scripts found now.
    if (panel_->isVisible()) {
        if (engine_) engine_->refreshUserActions(store_->settings(), true);
        panel_->bringToFront();
    } else {
        showHiddenPanel(std::nullopt);
    }
}

void AppDelegate::showHiddenPanel(const std::optional<std::string>& prefill) {
    // The scripts and Shortcuts are looked for again whenever the panel is about to open.
    if (engine_) engine_->refreshUserActions(store_->settings(), true);
    panel_->show(prefill);
}

void AppDelegate::showSetup() {
    windows_->showSetup();
}

void AppDelegate::showSettings() {
    windows_->showSettings();
}

bool AppDelegate::setupUnfinished() const {
    return !parts_.launchCheck && store_->settings().setupVersion <= 0;
}

void AppDelegate::finishSetup() {
    std::int64_t before = store_->settings().setupVersion;
    store_->update([](TarvelloSettings& s) { s.setupVersion = 1; });
    windows_->releaseSetup();
    applySettings();
    if (before <= 0 && engine_) {
        lastStatus_ = l10n::tr("Starting");
        engine_->start(store_->settings());
        indexingStarted_ = true;
        windows_->statusChanged();
    }
}

void AppDelegate::diagnoseFile() {
    auto path = parts_.chooseFile(l10n::tr("Choose the file you expected Tarvello to find"));
    if (!path || !engine_) return;
    const auto finding = engine_->diagnoseFile(*path, store_->settings());
    auto [title, text] = diagnosisAlert(*path, finding);
    parts_.alert(title, text);
}

void AppDelegate::shutdown() {
    // A change still in its quiet period reaches the engine before it ends: the settings file
    // holds it already, and the engine carries it out now (rows taken out, the history file
    // removed or written) under the settings it will start with next time.
    if (debounce_ && debounce_->takeWaiting() && engine_ && lastApplied_) {
        const TarvelloSettings settings = store_->settings();
        engine_->settingsChanged(*lastApplied_, settings);
        lastApplied_ = settings;
    }
    if (engine_) engine_->shutdown();
}

} // namespace tarvello
