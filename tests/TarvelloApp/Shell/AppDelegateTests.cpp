#include "Shell/AppDelegate.h"

#include "Panel/PanelController.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/LoginItem.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

struct EngineLog {
    int starts = 0;
    int refreshes = 0;
    std::vector<std::pair<TarvelloSettings, TarvelloSettings>> changes;
    AppEngine::SettingsSource driveSettings;
    int shutdowns = 0;
    std::vector<std::function<void(IndexHealth)>> checks;
    std::vector<std::string> diagnosed;
    FileDiagnosis::Finding finding;
};

class FakeEngine final : public AppEngine {
  public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    Job prepareSearch(const std::string&, const TarvelloSettings&, const std::optional<std::string>&) override {
        return [] { return std::vector<Suggestion>{}; };
    }
    std::string status() const override { return "Indexed"; }
    std::string passageStatus() const override { return "12 passages"; }
    void start(const TarvelloSettings&) override { ++log_->starts; }
    void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) override {
        log_->changes.emplace_back(from, to);
    }
    void refreshUserActions(const TarvelloSettings&, bool) override { ++log_->refreshes; }
    void watchDrives(SettingsSource settings) override { log_->driveSettings = std::move(settings); }
    void recordClip(const std::string&, const std::optional<std::string>&, const std::vector<std::string>&,
                    const ClipPolicy&) override {}
    void recordUse(const std::string&, const std::string&) override {}
    void rebuild(const TarvelloSettings&) override {}
    void forgetLearning() override {}
    void clearClipboard(const ClipPolicy&) override {}
    void checkIndex(std::function<void(IndexHealth)> completion) override {
        log_->checks.push_back(std::move(completion));
    }
    FileDiagnosis::Finding diagnoseFile(const std::string& path, const TarvelloSettings&) override {
        log_->diagnosed.push_back(path);
        return log_->finding;
    }
    void shutdown() override { ++log_->shutdowns; }

  private:
    std::shared_ptr<EngineLog> log_;
};

class AppDelegateTests : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }

    AppDelegateTests() {
        std::string pattern = (fs::temp_directory_path() / "tarvello-app-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        defaults_ = std::make_unique<DefaultsStore>(folder_ + "/defaults.json");
    }
    ~AppDelegateTests() override {
        delegate_.reset();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    AppDelegate& make(std::int64_t setupVersion, bool launchCheck = false, bool engineFails = false) {
        {
            SettingsStore store(*defaults_);
            store.update([&](TarvelloSettings& s) { s.setupVersion = setupVersion; });
        }
        AppDelegate::Parts parts;
        parts.defaults = defaults_.get();
        parts.makeEngine = [log = log_, engineFails](const ClipPolicy&) -> std::unique_ptr<AppEngine> {
            if (engineFails) return nullptr;
            return std::make_unique<FakeEngine>(log);
        };
        parts.hotkeys = std::make_unique<HotKeyCenter>(nullptr);
        parts.dataFolderAlert = [this] { ++alerts_; };
        parts.loginItem = std::make_shared<LoginItem>(folder_ + "/config", "/usr/bin/tarvello");
        parts.chooseFile = [this](const std::string& message) {
            prompts_.push_back(message);
            return chosenFile_;
        };
        parts.alert = [this](const std::string& title, const std::string& text) {
            shownAlerts_.emplace_back(title, text);
        };
        parts.home = "/home/ann";
        parts.launchCheck = launchCheck;
        delegate_ = std::make_unique<AppDelegate>(std::move(parts));
        return *delegate_;
    }

    std::string folder_;
    std::unique_ptr<DefaultsStore> defaults_;
    std::shared_ptr<EngineLog> log_ = std::make_shared<EngineLog>();
    std::unique_ptr<AppDelegate> delegate_;
    int alerts_ = 0;
    std::optional<std::string> chosenFile_;
    std::vector<std::string> prompts_;
    std::vector<std::pair<std::string, std::string>> shownAlerts_;
};

TEST_F(AppDelegateTests, FirstRunStartsTheEngineOnlyWhenSetupFinishesAndOnlyOnce) {
    AppDelegate& delegate = make(0);
    ASSERT_TRUE(delegate.launch());
    EXPECT_EQ(log_->starts, 0);
    ASSERT_NE(delegate.windows().setupWindow(), nullptr);
    EXPECT_FALSE(log_->driveSettings()) << "no drive reaction before setup";

    delegate.finishSetup();
    EXPECT_EQ(log_->starts, 1);
    EXPECT_EQ(delegate.windows().setupWindow(), nullptr);
    EXPECT_EQ(delegate.store().settings().setupVersion, 1);
    EXPECT_TRUE(log_->driveSettings());

    delegate.showSetup();
    delegate.finishSetup();
    EXPECT_EQ(log_->starts, 1);
}

TEST_F(AppDelegateTests, FinishedSetupStartsAtOnceAndLaunchCheckNever) {
    ASSERT_TRUE(make(1).launch());
    EXPECT_EQ(log_->starts, 1);
    EXPECT_EQ(delegate_->lastStatus(), "Starting");
    EXPECT_EQ(delegate_->store().unavailable(), (std::set<int>{0, 1})) << "no grabber: both slots fail";

    delegate_.reset();
    log_ = std::make_shared<EngineLog>();
    ASSERT_TRUE(make(1, true).launch());
    EXPECT_EQ(log_->starts, 0);
    EXPECT_EQ(delegate_->lastStatus(), "Launch check: indexing is off");
    EXPECT_TRUE(delegate_->store().unavailable().empty()) << "no hot key is registered in launch check";
    EXPECT_FALSE(log_->driveSettings());
    EXPECT_EQ(delegate_->windows().setupWindow(), nullptr);
}

TEST_F(AppDelegateTests, AnEngineThatCannotBeMadeShowsTheAlertAndNoTrayItem) {
    EXPECT_FALSE(make(1, false, true).launch());
    EXPECT_EQ(alerts_, 1);
    EXPECT_EQ(delegate_->statusMenu(), nullptr);
}

TEST_F(AppDelegateTests, ABurstOfSettingsChangesReachesTheEngineOnceWithBeforeAndAfter) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    TarvelloSettings before = delegate.store().settings();
    for (int limit : {4, 5, 6}) {
        delegate.store().update([&](TarvelloSettings& s) { s.resultLimit = limit; });
    }
    ASSERT_TRUE(testing::processEventsUntil([&] { return !log_->changes.empty(); }));
    // A further quiet period brings nothing more.
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(900));
    ASSERT_EQ(log_->changes.size(), 1u);
    EXPECT_EQ(log_->changes[0].first, before);
    EXPECT_EQ(log_->changes[0].second.resultLimit, 6);
    EXPECT_EQ(delegate.lastApplied()->resultLimit, 6);

    // An equal record still counts as a change.
    delegate.store().setSettings(delegate.store().settings());
    ASSERT_TRUE(testing::processEventsUntil([&] { return log_->changes.size() == 2; }));
    EXPECT_EQ(log_->changes[1].first, log_->changes[1].second);
}

TEST_F(AppDelegateTests, TurningTheTrayItemOffHidesItAfterTheQuietPeriod) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.store().update([](TarvelloSettings& s) { s.showMenuBarIcon = false; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return !delegate.statusMenu()->isVisible(); }));
    EXPECT_FALSE(log_->changes.empty());
}

TEST_F(AppDelegateTests, LeavingOutAFolderRowAddsTheFolderItselfButNeverHome) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.store().update([](TarvelloSettings& s) { s.excludedPaths.clear(); });
    PanelModel& model = delegate.panel().model();
    auto row = [](const std::string& path, bool folder) {
        return Suggestion{"f", "t", "", Suggestion::File{FileRecord::make(path, 0, Date(), folder)}};
    };
    model.leaveOutFolder(row("/home/ann/Projects", true));
    model.leaveOutFolder(row("/home/ann/notes.txt", false));
    model.leaveOutFolder(row("/a/b/c.txt", false));
    model.leaveOutFolder(row("/a/b/d.txt", false));
    EXPECT_EQ(delegate.store().settings().excludedPaths, (std::vector<std::string>{"/home/ann/Projects", "/a/b"}));
}

TEST_F(AppDelegateTests, TheHotKeyTogglesThePanelAndRefreshesUserActionsWhenOpening) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.openPanel();
    EXPECT_TRUE(delegate.panel().isVisible());
    EXPECT_EQ(log_->refreshes, 1);
    delegate.panel().model().setQuery("abc");
    delegate.openPanel();
    EXPECT_FALSE(delegate.panel().isVisible());
    EXPECT_EQ(delegate.panel().model().query(), "");
    delegate.openPanel(std::string("clip "));
    EXPECT_EQ(delegate.panel().model().query(), "clip ");
    EXPECT_EQ(log_->refreshes, 2);
    delegate.reopen();
    EXPECT_TRUE(delegate.panel().isVisible()) << "reopening never hides";
}

TEST_F(AppDelegateTests, TheMenuHoldsTheStatusLineAndSevenCommands) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.statusMenu()->rebuild();
    QStringList titles;
    for (QAction* action : delegate.statusMenu()->menu()->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Starting", "-", "Open Tarvello", "Clipboard History", "-", "About Tarvello",
                                   QString::fromUtf8("Settings\u2026"), "Quit Tarvello"}));
    EXPECT_FALSE(delegate.statusMenu()->menu()->actions().first()->isEnabled());
    delegate.engine()->onStatusChange();
    delegate.statusMenu()->rebuild();
    EXPECT_EQ(delegate.statusMenu()->menu()->actions().first()->text(), "Indexed");
}

TEST_F(AppDelegateTests, SettingsOpensOneWindow) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    QWidget* first = delegate.windows().settingsWindow();
    delegate.showSettings();
    EXPECT_EQ(delegate.windows().settingsWindow(), first);
    EXPECT_EQ(first->windowTitle(), "Tarvello Settings");
}

TEST_F(AppDelegateTests, DiagnosingAFileShowsWhetherItCanBeFoundAndWhy) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());

    delegate.diagnoseFile(); // cancelled: nothing asked, nothing shown
    EXPECT_EQ(prompts_, std::vector<std::string>{"Choose the file you expected Tarvello to find"});
    EXPECT_TRUE(log_->diagnosed.empty());
    EXPECT_TRUE(shownAlerts_.empty());

    chosenFile_ = "/home/ann/Documents/plan.txt";
    log_->finding = FileDiagnosis::Finding{true, {}};
    delegate.diagnoseFile();
    log_->finding = FileDiagnosis::Finding{false, {"It is in a folder you left out.", "Its name looks secret."}};
    delegate.diagnoseFile();
    log_->finding = FileDiagnosis::Finding{true, {"It is hidden from results."}};
    delegate.diagnoseFile();

    EXPECT_EQ(log_->diagnosed.size(), 3u);
    ASSERT_EQ(shownAlerts_.size(), 3u);
    EXPECT_EQ(shownAlerts_[0].first, "Tarvello can find this file");
    EXPECT_EQ(shownAlerts_[1].first, "About plan.txt");
    EXPECT_EQ(shownAlerts_[1].second, "It is in a folder you left out.\nIts name looks secret.");
    EXPECT_EQ(shownAlerts_[2].first, "About plan.txt") << "a reason counts even for an indexed file";
}

TEST_F(AppDelegateTests, CheckIndexReportsCheckingThenTheSummary) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    delegate.windows().checkIndex();
    EXPECT_EQ(delegate.windows().indexReport(), "Checking\u2026");
    ASSERT_EQ(log_->checks.size(), 1u);
    log_->checks[0](IndexHealth::from(true, 42, 42, 42, true));
    EXPECT_EQ(delegate.windows().indexReport(), "The index is healthy: 42 items.");
}

TEST_F(AppDelegateTests, TheLoginSwitchWritesTheAutostartFileAndExplainsARefusal) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    auto* box = delegate.windows().settingsWindow()->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(fs::exists(folder_ + "/config/autostart/tarvello.desktop"));
    EXPECT_EQ(delegate.windows().loginNote(), "");
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(fs::exists(folder_ + "/config/autostart/tarvello.desktop"));

    // An autostart folder that cannot be made: the switch stays off and says why.
    fs::remove_all(folder_ + "/config");
    std::ofstream(folder_ + "/config") << "a file where the folder belongs";
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(delegate.windows().loginNote(), LoginItem::approvalNote());
}

TEST_F(AppDelegateTests, RecordingAShortcutPausesTheHotKeysUntilItEnds) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    ASSERT_NE(delegate.hotKeys(), nullptr);
    delegate.shortcutRecording(true);
    EXPECT_TRUE(delegate.hotKeys()->isRecordingShortcut());
    EXPECT_EQ(delegate.store().unavailable(), (std::set<int>{0, 1})) << "unavailable keeps its value";
    delegate.store().update([](TarvelloSettings& s) { s.hotKey.keyCode = 3; });
    delegate.shortcutRecording(false);
    EXPECT_FALSE(delegate.hotKeys()->isRecordingShortcut());
    EXPECT_EQ(delegate.store().unavailable(), (std::set<int>{0, 1})) << "registered again: no grabber here";
}

TEST_F(AppDelegateTests, ExplainingAFileRowSaysWhyItMatched) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    PanelModel& model = delegate.panel().model();
    Suggestion file{"f", "report.pdf", "", Suggestion::File{FileRecord::make("/home/ann/Work/report.pdf", 0, Date())}};
    const std::string explanation = model.explainResult(file, "report");
    EXPECT_NE(explanation.find("\u201Creport\u201D"), std::string::npos) << explanation;
    EXPECT_EQ(model.explainResult(Suggestion{"calc", "4", "", Suggestion::Calculation{"4"}}, "2+2"), "");
}

TEST_F(AppDelegateTests, ARowRunnerCarriesOutRowsAndTheFirstPressFindsTheWindowMade) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    EXPECT_NE(delegate.panel().panel(), nullptr) << "the panel window is made at launch";
    std::vector<std::string> ran;
    delegate.setRowRunner([&](const Suggestion& row, PanelModel::ModifierFlags) { ran.push_back(row.id); });
    delegate.panel().model().activate(Suggestion{"calc", "4", "", Suggestion::Calculation{"4"}}, 0);
    EXPECT_EQ(ran, std::vector<std::string>{"calc"});
}

} // namespace
} // namespace tarvello
