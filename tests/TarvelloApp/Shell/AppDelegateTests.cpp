#include "Shell/AppDelegate.h"

#include "Panel/PanelController.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/SettingsStore.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/QtTestApplication.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

struct EngineLog {
    int starts = 0;
    int refreshes = 0;
    std::vector<std::pair<TarvelloSettings, TarvelloSettings>> changes;
    AppEngine::SettingsSource driveSettings;
    int shutdowns = 0;
};

class FakeEngine final : public AppEngine {
  public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    Job prepareSearch(const std::string&, const TarvelloSettings&, const std::optional<std::string>&) override {
        return [] { return std::vector<Suggestion>{}; };
    }
    std::string status() const override { return "Indexed"; }
    void start(const TarvelloSettings&) override { ++log_->starts; }
    void settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) override {
        log_->changes.emplace_back(from, to);
    }
    void refreshUserActions(const TarvelloSettings&, bool) override { ++log_->refreshes; }
    void watchDrives(SettingsSource settings) override { log_->driveSettings = std::move(settings); }
    void recordClip(const std::string&, const std::optional<std::string>&, const std::vector<std::string>&,
                    const ClipPolicy&) override {}
    void rebuild(const TarvelloSettings&) override {}
    void forgetLearning() override {}
    void clearClipboard(const ClipPolicy&) override {}
    void shutdown() override { ++log_->shutdowns; }

  private:
    std::shared_ptr<EngineLog> log_;
};

class AppDelegateTests : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::ensureQtApplication(); }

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

} // namespace
} // namespace tarvello
