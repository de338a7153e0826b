#include "Shell/AppDelegate.h"

#include "Clipboard/ClipboardMonitor.h"
#include "Localization/Localization.h"
#include "Panel/PanelController.h"
#include "Panel/RowEdits.h"
#include "Platform/QtMainExecutor.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SettingsDebounce.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Actions/WebSearch.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarvello {

namespace {

// Runs `body` with the delegate while it lives.
template <class Body>
auto withDelegate(const std::weak_ptr<AppDelegate*>& weak, Body body) {
    return [weak, body](auto&&... arguments) {
        if (auto self = weak.lock()) {
            body(**self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

} // namespace

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), store_(std::make_unique<SettingsStore>(*parts_.defaults)),
      panel_(std::make_unique<PanelController>(std::make_shared<QtMainExecutor>(), nullptr)),
      lastStatus_(l10n::tr("Starting")), self_(std::make_shared<AppDelegate*>(this)) {
    std::weak_ptr<AppDelegate*> weak = self_;
    WindowHost::Commands commands;
    commands.finishSetup = withDelegate(weak, [](AppDelegate& d) { d.finishSetup(); });
    commands.runSetup = withDelegate(weak, [](AppDelegate& d) { d.showSetup(); });
    auto appendFolders = [](AppDelegate& d, const char* message, bool exclude) {
        for (const auto& folder : WindowHost::chooseFolders(l10n::tr(message))) {
            auto current = d.store_->settings();
            auto& list = exclude ? current.excludedPaths : current.roots;
            if (std::find(list.begin(), list.end(), folder) == list.end()) {
                d.store_->update([&](TarvelloSettings& s) { (exclude ? s.excludedPaths : s.roots).push_back(folder); });
            }
        }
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
    windows_ = std::make_unique<WindowHost>(std::move(commands));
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
        if (d.engine_) d.lastStatus_ = d.engine_->status();
    });

    StatusMenu::Actions actions;
    actions.statusLine = [weak] { return weak.lock() ? (**weak.lock()).lastStatus_ : std::string(); };
    actions.open = withDelegate(weak, [](AppDelegate& d) { d.openPanel(); });
    actions.clipboardHistory = withDelegate(weak, [](AppDelegate& d) { d.openPanel(std::string("clip ")); });
    actions.about = [] {
        QMessageBox::about(nullptr, QString::fromStdString(l10n::tr("About Tarvello")),
                           QStringLiteral("Tarvello %1\nA keyboard launcher for your files.")
                               .arg(QCoreApplication::applicationVersion()));
    };
    actions.settings = withDelegate(weak, [](AppDelegate& d) { d.showSettings(); });
    actions.quit = withDelegate(weak, [](AppDelegate& d) {
        d.shutdown();
        QCoreApplication::quit();
    });
    statusMenu_ = std::make_unique<StatusMenu>(std::move(actions));
    statusMenu_->setVisible(store_->settings().showMenuBarIcon);

    installClosures();
    applySettings();
    lastApplied_ = store_->settings();
    debounce_ = std::make_unique<SettingsDebounce>(
        *store_, withDelegate(weak, [](AppDelegate& d, const TarvelloSettings& s) { d.settingsDelivered(s); }));
    engine_->watchDrives([weak]() -> std::optional<TarvelloSettings> {
        auto self = weak.lock();
        return self ? (**self).driveWatchSettings() : std::nullopt;
    });

    if (parts_.launchCheck) {
        lastStatus_ = l10n::tr("Launch check: indexing is off");
    } else if (store_->settings().setupVersion <= 0) {
        showSetup();
    } else {
        engine_->start(store_->settings());
    }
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
        std::optional<std::string> clipboardText;
        // The clipboard is read only while the history is on.
        if (settings.clipboard.enabled && QGuiApplication::clipboard()) {
            QString text = QGuiApplication::clipboard()->text();
            if (!text.isNull()) clipboardText = text.toStdString();
        }
        return d.engine_->prepareSearch(query, settings, clipboardText);
    };
    model.activate = [weak](const Suggestion& row, PanelModel::ModifierFlags modifiers) {
        auto self = weak.lock();
        if (!self) return;
        AppDelegate& d = **self;
        if (d.parts_.activate) d.parts_.activate(row, modifiers);
        if (!std::holds_alternative<Suggestion::Hint>(row.payload)) d.panel_->hide();
    };
    model.hideResult = withDelegate(weak, [](AppDelegate& d, const Suggestion& row) {
        TarvelloSettings settings = d.store_->settings();
        if (rowedits::hideResult(settings, row)) d.store_->setSettings(settings);
    });
    model.leaveOutFolder = withDelegate(weak, [](AppDelegate& d, const Suggestion& row) {
        TarvelloSettings settings = d.store_->settings();
        if (rowedits::leaveOutFolder(settings, row, d.parts_.home)) d.store_->setSettings(settings);
    });
    model.explainResult = [](const Suggestion& row, const std::string&) -> std::string {
        // The result explainer joins here when the indexing pipeline lands; until then a file
        // row is explained by its place.
        if (const auto* file = std::get_if<Suggestion::File>(&row.payload)) return file->record.path;
        return {};
    };
    model.googleSearch = withDelegate(weak, [](AppDelegate& d, const std::string& query) {
        auto address = WebSearch::googleURL(query);
        if (!address) return;
        d.panel_->hide();
        if (d.parts_.openAddress) d.parts_.openAddress(*address);
    });
    if (parts_.clipboard) {
        parts_.clipboard->policy = [weak] {
            auto self = weak.lock();
            return self ? (**self).store_->settings().clipboard : ClipPolicy();
        };
        parts_.clipboard->onClip = withDelegate(
            weak, [](AppDelegate& d, const std::string& text, const std::optional<std::string>& source,
                     const std::vector<std::string>& types) {
                if (d.engine_) d.engine_->recordClip(text, source, types, d.store_->settings().clipboard);
            });
    }
}

void AppDelegate::applySettings() {
    const TarvelloSettings settings = store_->settings();
    if (!parts_.launchCheck && parts_.hotkeys) {
        std::weak_ptr<AppDelegate*> weak = self_;
        auto failed = parts_.hotkeys->registerKeys({
            {settings.hotKey, withDelegate(weak, [](AppDelegate& d) { d.openPanel(); })},
            {settings.clipboardHotKey, withDelegate(weak, [](AppDelegate& d) { d.openPanel(std::string("clip ")); })},
        });
        std::set<int> failedSlots;
        for (auto slot : failed) failedSlots.insert(static_cast<int>(slot));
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

void AppDelegate::shortcutRecording(bool recording) {
    if (recording) {
        if (parts_.hotkeys) parts_.hotkeys->registerKeys({});
    } else {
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
    bool visible = panel_->isVisible();
    if (!visible && engine_) engine_->refreshUserActions(store_->settings(), true);
    if (visible) {
        panel_->hide();
    } else {
        panel_->show(prefill);
    }
}

void AppDelegate::reopen() { panel_->show(std::nullopt); }

void AppDelegate::showSetup() { windows_->showSetup(); }

void AppDelegate::showSettings() { windows_->showSettings(); }

void AppDelegate::finishSetup() {
    std::int64_t before = store_->settings().setupVersion;
    store_->update([](TarvelloSettings& s) { s.setupVersion = 1; });
    windows_->releaseSetup();
    applySettings();
    if (before <= 0 && engine_) engine_->start(store_->settings());
}

void AppDelegate::shutdown() {
    if (engine_) engine_->shutdown();
}

} // namespace tarvello
