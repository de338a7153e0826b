/*
 * Drives the application delegate and checks what reaches the engine, the settings store, the tray
 * menu, the panel and the toast. A test sets fixture fields first, then calls make(), which stores
 * the settings in a temporary folder and hands the delegate its parts, and usually launch(). It
 * then changes settings or clicks widgets and reads the counts in the engine log that the fixture
 * shares with the fake engine. Settings changes reach the engine only after a quiet period, so
 * tests run the event loop until the log shows them. A test that makes a second delegate resets
 * the first one beforehand.
 */
#include "Shell/AppDelegate.h"

#include "Actions/WebSearch.h"
#include "Clipboard/ClipboardMonitor.h"
#include "Keys/KeyNames.h"
#include "Localization/Localization.h"
#include "Model/ModelCatalog.h"
#include "Model/ModelController.h"
#include "Model/ModelMessages.h"
#include "Model/ModelStatusView.h"
#include "Panel/ActionToast.h"
#include "Panel/PanelController.h"
#include "Platform/ClipboardTextReader.h"
#include "Platform/GlobalKeyGrabber.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtMainExecutor.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/LoginItem.h"
#include "Shell/SearchEngineAdapter.h"
#include "Shell/SettingsStore.h"
#include "Shell/SingleInstance.h"
#include "Shell/StatusMenu.h"
#include "Shell/WindowHost.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloApp/Shell/FakeAppEngine.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "Windows/LoginSwitch.h"
#include "Windows/SettingsView.h"
#include "Windows/SetupView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// Grants every key but the refused ids, as a desktop where another program holds some.
struct FakeGrabber final : GlobalKeyGrabber {
    explicit FakeGrabber(std::set<std::uint32_t> refused) : refused(std::move(refused)) {}
    // Only the id decides, the key is ignored. Refusing 1 takes away the panel key, refusing 2 the
    // clipboard key.
    bool grab(std::uint32_t id, const TarvelloSettings::HotKey&) override { return refused.count(id) == 0; }
    void releaseAll() override {}
    std::set<std::uint32_t> refused;
};

// A pasteboard whose change count never moves and that holds no text. Copies in these tests come
// from direct calls to the monitor's onClip instead.
struct FakePasteboard final : Pasteboard {
    std::int64_t changeCount() const override { return 0; }
    std::optional<std::string> text() const override { return std::nullopt; }
    std::vector<std::string> types() const override { return {}; }
};

// The clipboard as the search jobs read it, counting the readings.
struct FakeClipboardText final : ClipboardTextReader {
    // Keeps the limit and the policy it was called with, so that a test can compare them with the
    // settings afterwards.
    std::optional<std::string> read(const ClipPolicy& policy, std::chrono::milliseconds limit) override {
        ++reads;
        lastLimit = limit;
        lastPolicy = policy;
        return std::string("copied text");
    }
    // Atomic, so that a search job counting on another thread does not race with the test reading
    // the count.
    std::atomic<int> reads{0};
    std::chrono::milliseconds lastLimit{0};
    ClipPolicy lastPolicy;
};

using testing::EngineLog;
using testing::FakeEngine;

// The framework builds a new fixture for each test, so folder, store, log and monitor start fresh
// there. Within one test they outlive the delegates made one after another, and their counts add
// up unless the test clears or replaces them.
class AppDelegateTests : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }

    AppDelegateTests() {
        // mkdtemp writes the final name over the six X's in place, so it needs a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "tarvello-app-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        defaults_ = std::make_unique<DefaultsStore>(folder_ + "/defaults.json");
    }
    ~AppDelegateTests() override {
        // The delegate goes first: it holds a plain pointer to defaults_ and works in the folder
        // removed below.
        delegate_.reset();
        // With an error code remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // Stores the settings and builds a delegate without launching it. Setup version 0 means setup
    // is unfinished, 1 that it is done; engineFails makes the engine factory return null.
    // historyOn_, settings_, refusedKeys_, makeModel_ and monitor_ are read here, so they must be
    // set before the call. chosenFile_ and chosenFolders_ are read when a chooser is asked, so
    // they may change later.
    AppDelegate& make(std::int64_t setupVersion, bool launchCheck = false, bool engineFails = false) {
        {
            // This store lives only for the block, so the settings are already in defaults_ when
            // the delegate is built, as though left by an earlier run.
            SettingsStore store(*defaults_);
            store.update([&](TarvelloSettings& s) {
                s.setupVersion = setupVersion;
                s.clipboard.enabled = historyOn_;
                // The test's own change comes last and can override the two values set above.
                if (settings_) settings_(s);
            });
        }
        AppDelegate::Parts parts;
        parts.defaults = defaults_.get();
        // The log pointer is copied now. A test that later replaces log_ leaves this delegate's
        // engine writing to the log it was made with.
        parts.makeEngine = [this, log = log_,
                            engineFails](const ClipPolicy& policy) -> std::unique_ptr<AppEngine> {
            if (engineFails) return nullptr;
            if (realEngine_) {
                fs::create_directories(folder_ + "/data");
                // The engine takes a shared pointer, but the fixture stays the owner of the store.
                // The empty deleter keeps the engine from freeing it.
                auto made = SearchEngineAdapter::makeEngine(
                    folder_ + "/data", policy,
                    std::shared_ptr<DefaultsStore>(defaults_.get(), [](DefaultsStore*) {}));
                return made.engine ? std::make_unique<SearchEngineAdapter>(std::move(made.engine)) : nullptr;
            }
            return std::make_unique<FakeEngine>(log);
        };
        // No value in refusedKeys_ passes a null grabber, with which both slots fail. An empty set
        // passes a grabber that grants every key.
        parts.hotkeys = std::make_unique<HotKeyCenter>(
            refusedKeys_ ? std::make_unique<FakeGrabber>(*refusedKeys_) : nullptr);
        parts.clipboard = monitor_;
        parts.clipboardText = clipboardText_;
        parts.dataFolderAlert = [this] { ++alerts_; };
        parts.loginItem = std::make_shared<LoginItem>(folder_ + "/config", "/usr/bin/tarvello");
        // The choosers record their prompt and return at once, so no dialog blocks the test. An
        // empty chosenFile_ or chosenFolders_ plays the part of a cancelled chooser.
        parts.chooseFile = [this](const std::string& message) {
            prompts_.push_back(message);
            return chosenFile_;
        };
        parts.chooseFolders = [this](const std::string& message) {
            prompts_.push_back(message);
            return chosenFolders_;
        };
        parts.alert = [this](const std::string& title, const std::string& text) {
            shownAlerts_.emplace_back(title, text);
        };
        parts.home = "/home/ann";
        parts.launchCheck = launchCheck;
        parts.makeModel = makeModel_;
        // The new delegate is built before the assignment destroys an old one. Tests therefore
        // reset delegate_ themselves, so that two delegates never share the store and the monitor.
        delegate_ = std::make_unique<AppDelegate>(std::move(parts));
        return *delegate_;
    }

    std::string folder_;
    std::unique_ptr<DefaultsStore> defaults_;
    // Empty unless a test sets it, and handed to the delegate as it is.
    std::function<std::unique_ptr<ModelController>()> makeModel_;
    // Held by the fixture and by each fake engine, so the counts can still be read after the
    // delegate and its engine are gone.
    std::shared_ptr<EngineLog> log_ = std::make_shared<EngineLog>();
    // The program's own engine on a data folder in `folder_` instead of the fake.
    bool realEngine_ = false;
    // Changes the stored settings before the delegate is made.
    std::function<void(TarvelloSettings&)> settings_;
    std::unique_ptr<AppDelegate> delegate_;
    // The ids the desktop refuses to grant; nothing: no grabber at all (every slot fails).
    std::optional<std::set<std::uint32_t>> refusedKeys_;
    bool historyOn_ = false;
    // One monitor serves every delegate of a test, so its running state carries over from one to
    // the next.
    std::shared_ptr<ClipboardMonitor> monitor_ =
        std::make_shared<ClipboardMonitor>(std::make_shared<FakePasteboard>(), nullptr, nullptr);
    std::shared_ptr<FakeClipboardText> clipboardText_ = std::make_shared<FakeClipboardText>();
    // Counts only the alert about the data folder. Alerts with a title and a text go to
    // shownAlerts_.
    int alerts_ = 0;
    std::optional<std::string> chosenFile_;
    std::vector<std::string> chosenFolders_;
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

    // Setup is finished by now, so this is a repeat: the count must stay at 1 and not reach 2.
    delegate.showSetup();
    delegate.finishSetup();
    EXPECT_EQ(log_->starts, 1);
}

// Rebuilds first, so that the titles show the state of this moment. Separators are kept as "-",
// which makes the indexes match those of actions(): titles[2] names actions()[2].
std::vector<QString> menuTitles(StatusMenu& menu) {
    menu.rebuild();
    std::vector<QString> titles;
    for (QAction* action : menu.menu()->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Closing the setup window leaves setup unfinished and the engine unstarted; the tray, the
// status line and the panel say so and lead back to setup.
TEST_F(AppDelegateTests, UnfinishedSetupIsSaidEverywhereAndLeadsBackToSetup) {
    // Both keys are granted. A note about a missing key would stand under the status line and
    // shift the entries, so that titles[2] would no longer be the setup command.
    refusedKeys_ = std::set<std::uint32_t>{};
    AppDelegate& delegate = make(0);
    ASSERT_TRUE(delegate.launch());
    delegate.windows().setupWindow()->close();
    EXPECT_EQ(log_->starts, 0) << "closing is not finishing";
    EXPECT_TRUE(delegate.setupUnfinished());
    EXPECT_EQ(delegate.lastStatus(), "Setup not finished");
    // Calls the callback by hand, as an engine does when its status changes.
    delegate.engine()->onStatusChange();
    EXPECT_EQ(delegate.lastStatus(), "Setup not finished") << "the idle engine does not hide it";

    std::vector<QString> titles = menuTitles(*delegate.statusMenu());
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], "Setup not finished");
    EXPECT_EQ(titles[2], QString::fromUtf8("Finish Setup\u2026"));
    delegate.statusMenu()->menu()->actions()[2]->trigger();
    EXPECT_TRUE(delegate.windows().setupWindow()->isVisible());
    delegate.windows().setupWindow()->close();

    // The panel's first row acts: Return shows the setup window.
    PanelModel& model = delegate.panel().model();
    delegate.openPanel();
    model.setQuery("report");
    // The rows come from a search that ends later, so the event loop has to run before the first
    // row can be read.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model.items().empty(); }));
    const Suggestion first = model.items().front();
    EXPECT_EQ(first.title, "Finish setup to search your files");
    EXPECT_FALSE(std::holds_alternative<Suggestion::Hint>(first.payload)) << "a row that acts, not a hint";
    std::vector<std::string> ran;
    // The runner is set to show that it is not used: it would note the row's id, and the list must
    // stay empty.
    delegate.setRowRunner([&](const Suggestion& row, PanelModel::ModifierFlags) { ran.push_back(row.id); });
    model.runSelected(0);
    EXPECT_TRUE(delegate.windows().setupWindow()->isVisible());
    EXPECT_FALSE(delegate.panel().isVisible());
    EXPECT_TRUE(ran.empty()) << "the program runs its own command";

    // Once setup is finished, every trace of it is gone.
    delegate.finishSetup();
    EXPECT_EQ(log_->starts, 1);
    EXPECT_EQ(delegate.lastStatus(), "Starting");
    titles = menuTitles(*delegate.statusMenu());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), QString::fromUtf8("Finish Setup\u2026")), 0);
    model.setQuery("reports");
    // The text differs from the earlier "report", so a new search is needed. Waiting until none is
    // pending makes sure that the rows checked next belong to it and are not left from before
    // setup was finished.
    ASSERT_TRUE(
        testing::processEventsUntil([&] { return model.query() == "reports" && !model.isSearchPending(); }));
    for (const Suggestion& row : model.items())
        EXPECT_NE(row.id, AppDelegate::finishSetupRowId);
}

// On a screen where no place beside the setup window leaves it whole (800 × 600 here), a notice
// of the start waits for setup to close, by "Done" or by the close button; the tray keeps
// naming the key meanwhile.
TEST_F(AppDelegateTests, ANoticeWithNoRoomBesideTheSetupWindowShowsOnceSetupIsClosed) {
    // Refusing the panel key gives the launch something to tell.
    refusedKeys_ = std::set<std::uint32_t>{1};
    // Both ways of closing setup are tried with a new delegate each, because the notice is shown
    // only once per launch.
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done ? "Done" : "the close button");
        delegate_.reset();
        AppDelegate& delegate = make(0);
        ASSERT_TRUE(delegate.launch());
        QWidget* setup = delegate.windows().setupWindow();
        ASSERT_TRUE(setup && setup->isVisible());
        const auto toast = delegate.toast();
        EXPECT_FALSE(toast->isVisible()) << "it would cover the setup window";
        EXPECT_EQ(delegate.hotKeyNotes(), std::vector<std::string>{"Panel hot key not available: Alt+Space"});

        if (done)
            delegate.finishSetup();
        else
            setup->close();
        ASSERT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->window()->windowTitle().toStdString(), "Hot key not available: Alt+Space");

        // Said once: opening and closing setup again brings nothing back.
        toast->window()->hide();
        delegate.showSetup();
        // The window is fetched from the delegate again. After "Done" the delegate gave up the
        // earlier window, so the pointer taken above must not be used here.
        delegate.windows().setupWindow()->close();
        EXPECT_FALSE(toast->isVisible());
    }
}

// Several folders at once, each added as chosen: only exact duplicates are refused.
TEST_F(AppDelegateTests, AddingAndLeavingOutFoldersTakesEveryChosenFolderInOrder) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.store().update([](TarvelloSettings& s) {
        s.roots = {"/home/ann/Projects"};
        s.excludedPaths = {"/home/ann/Projects/build"};
    });
    delegate.showSettings();
    // The cases run in order on one store, so roots and excluded are the whole lists expected
    // after all cases so far. The third case, for example, appends c, a and b to the two roots the
    // second one left.
    struct Case {
        const char* what;
        bool exclude;
        std::vector<std::string> chosen;
        std::vector<std::string> roots, excluded;
    };
    const Case cases[] = {
        {"a listed folder adds nothing",
         false,
         {"/home/ann/Projects"},
         {"/home/ann/Projects"},
         {"/home/ann/Projects/build"}},
        {"a folder inside an indexed one is still added",
         false,
         {"/home/ann/Projects/site"},
         {"/home/ann/Projects", "/home/ann/Projects/site"},
         {"/home/ann/Projects/build"}},
        {"three new folders, in the chooser's order",
         false,
         {"/srv/c", "/srv/a", "/srv/b"},
         {"/home/ann/Projects", "/home/ann/Projects/site", "/srv/c", "/srv/a", "/srv/b"},
         {"/home/ann/Projects/build"}},
        {"cancelled: nothing",
         false,
         {},
         {"/home/ann/Projects", "/home/ann/Projects/site", "/srv/c", "/srv/a", "/srv/b"},
         {"/home/ann/Projects/build"}},
        {"a left-out folder adds nothing",
         true,
         {"/home/ann/Projects/build"},
         {"/home/ann/Projects", "/home/ann/Projects/site", "/srv/c", "/srv/a", "/srv/b"},
         {"/home/ann/Projects/build"}},
        {"three left out, one inside a left-out one",
         true,
         {"/srv/c/tmp", "/home/ann/Projects/build/x", "/srv/a/cache"},
         {"/home/ann/Projects", "/home/ann/Projects/site", "/srv/c", "/srv/a", "/srv/b"},
         {"/home/ann/Projects/build", "/srv/c/tmp", "/home/ann/Projects/build/x", "/srv/a/cache"}},
    };
    SettingsView* view = delegate.windows().settingsView();
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        chosenFolders_ = c.chosen;
        prompts_.clear();
        const char* title = c.exclude ? "Leave a Folder Out\u2026" : "Add a Folder\u2026";
        QPushButton* button = nullptr;
        // The button is found by its visible title, so a changed wording ends in the assertion
        // below and not in a click on the wrong button.
        for (QPushButton* candidate : view->findChildren<QPushButton*>())
            if (candidate->text() == QString::fromUtf8(title)) button = candidate;
        ASSERT_NE(button, nullptr) << c.what;
        button->click();
        // The prompts were cleared above, so this also shows that one click asks once, even when
        // the chooser is cancelled.
        EXPECT_EQ(prompts_,
                  std::vector<std::string>{c.exclude ? "Choose folders for Tarvello to leave out of its index"
                                                     : "Choose folders for Tarvello to index"})
            << c.what;
        // Both lists are compared in every case: adding a folder must leave the left-out ones
        // alone, and the other way round.
        EXPECT_EQ(delegate.store().settings().roots, c.roots) << c.what;
        EXPECT_EQ(delegate.store().settings().excludedPaths, c.excluded) << c.what;
    }
}

TEST_F(AppDelegateTests, FinishedSetupStartsAtOnceAndLaunchCheckNever) {
    ASSERT_TRUE(make(1).launch());
    EXPECT_EQ(log_->starts, 1);
    EXPECT_EQ(delegate_->lastStatus(), "Starting");
    // The store numbers the slots 0 and 1, while the grabber's ids for the same two keys are 1 and
    // 2.
    EXPECT_EQ(delegate_->store().unavailable(), (std::set<int>{0, 1})) << "no grabber: both slots fail";

    delegate_.reset();
    // A new log, because the first delegate has already raised the old one's count to 1 and the
    // check below expects 0.
    log_ = std::make_shared<EngineLog>();
    ASSERT_TRUE(make(1, true).launch());
    EXPECT_EQ(log_->starts, 0);
    EXPECT_EQ(delegate_->lastStatus(), "Launch check: indexing is off");
    EXPECT_TRUE(delegate_->store().unavailable().empty()) << "no hot key is registered in launch check";
    EXPECT_FALSE(log_->driveSettings());
    EXPECT_EQ(delegate_->windows().setupWindow(), nullptr);
}

TEST_F(AppDelegateTests, AnEngineThatCannotBeMadeShowsTheAlertAndNoTrayItem) {
    // With the third argument true the engine factory returns null, and launch() answers false.
    EXPECT_FALSE(make(1, false, true).launch());
    EXPECT_EQ(alerts_, 1);
    EXPECT_EQ(delegate_->statusMenu(), nullptr);
}

TEST_F(AppDelegateTests, ABurstOfSettingsChangesReachesTheEngineOnceWithBeforeAndAfter) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    // A copy taken before the burst. The engine must be given this record as "before", not the one
    // between the second and the third update.
    TarvelloSettings before = delegate.store().settings();
    // The event loop does not run between the three updates, so they all fall into one quiet
    // period.
    for (int limit : {4, 5, 6}) {
        delegate.store().update([&](TarvelloSettings& s) { s.resultLimit = limit; });
    }
    ASSERT_TRUE(testing::processEventsUntil([&] { return !log_->changes.empty(); }));
    // A further quiet period brings nothing more.
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(900));
    // The condition above never holds, so that wait lasts its full 900 ms and its false result is
    // meant to be ignored.
    ASSERT_EQ(log_->changes.size(), 1u);
    EXPECT_EQ(log_->changes[0].first, before);
    EXPECT_EQ(log_->changes[0].second.resultLimit, 6);
    EXPECT_EQ(delegate.lastApplied()->resultLimit, 6);

    // An equal record still counts as a change.
    delegate.store().setSettings(delegate.store().settings());
    // The log's second entry is for a record equal to the one already applied, so its before and
    // after are the same.
    ASSERT_TRUE(testing::processEventsUntil([&] { return log_->changes.size() == 2; }));
    EXPECT_EQ(log_->changes[1].first, log_->changes[1].second);
}

TEST_F(AppDelegateTests, TurningTheTrayItemOffHidesItAfterTheQuietPeriod) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.store().update([](TarvelloSettings& s) { s.showMenuBarIcon = false; });
    // The status menu object stays and only becomes invisible, so it can be asked again and again
    // while waiting.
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
    // The first row is a folder and is added itself. A file row stands for the folder it lies in:
    // notes.txt would give /home/ann, which make() set as home, so nothing is added. c.txt and
    // d.txt both give /a/b, which is added once.
    model.leaveOutFolder(row("/home/ann/Projects", true));
    model.leaveOutFolder(row("/home/ann/notes.txt", false));
    model.leaveOutFolder(row("/a/b/c.txt", false));
    model.leaveOutFolder(row("/a/b/d.txt", false));
    EXPECT_EQ(delegate.store().settings().excludedPaths,
              (std::vector<std::string>{"/home/ann/Projects", "/a/b"}));
}

// While an import is being saved (its write slow: here held until the test lets it go), an edit
// from outside the settings window (hiding a result or leaving a folder out from the panel,
// adding a folder from the setup window) never holds the main thread: each call returns at once,
// the thread goes on answering, and once the import is kept each edit is made on it, none
// refused.
TEST_F(AppDelegateTests, AnEditFromThePanelWhileAnImportIsSavedNeverHoldsTheMainThread) {
    // Shared by the test and the writer of the store below. holding says that the import's write
    // has begun, letGo lets it go on, and heldPastBound that ten seconds passed before it was let
    // go.
    std::atomic<bool> holding = false, letGo = false, heldPastBound = false;
    std::mutex mutex;
    std::condition_variable wake;
    // Replaces the fixture's store with one that has a writer of its own. This has to happen
    // before make(), which gives the delegate a pointer to the store.
    defaults_ = std::make_unique<DefaultsStore>(
        folder_ + "/defaults.json", nullptr,
        [&](const std::string& path, const std::string& text) -> std::optional<std::string> {
            // The snippet's text marks the import, so the settings saved before it are written
            // without delay. Later saves hold the text too, but find letGo already true and pass.
            if (text.find("slow-import") != std::string::npos) {
                holding = true;
                std::unique_lock lock(mutex);
                // Bounded, so that a store that waits for this write on the main thread cannot hang.
                if (!wake.wait_for(lock, std::chrono::seconds(10), [&] { return letGo.load(); }))
                    heldPastBound = true;
            }
            // The real write, which leaves the file readable and writable for its owner alone. It
            // returns an error text, or nothing when it succeeded.
            return fileio::writeAtomically(path, text, 0600);
        });
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    SettingsStore& store = delegate.store();
    // Both lists are emptied before the copy for the import is taken, so that whatever they hold
    // at the end came from the edits below.
    store.update([](TarvelloSettings& s) {
        s.hiddenResults.clear();
        s.excludedPaths.clear();
    });
    QSignalSpy refused(&store, &SettingsStore::changeRefused);
    TarvelloSettings imported = store.settings();
    imported.snippets = {{Uuid{}, "slow-import", "Imported", "text"}};

    // True means that the import was accepted, not that it is on disk: its write is only now about
    // to be held up.
    ASSERT_TRUE(store.setPrepared(SettingsStore::prepare(imported)));
    ASSERT_TRUE(testing::processEventsUntil([&] { return holding.load(); })) << "the write under way";
    PanelModel& model = delegate.panel().model();
    auto row = [](const std::string& path, bool folder) {
        return Suggestion{"f", "t", "", Suggestion::File{FileRecord::make(path, 0, Date(), folder)}};
    };
    // Three edits by three routes, all made while the write is held: a hidden result, a left-out
    // folder and, through the setup window, an added root.
    model.hideResult(row("/home/ann/notes.txt", false));
    model.leaveOutFolder(row("/home/ann/Projects", true));
    delegate.showSetup();
    SetupView* setup = delegate.windows().setupView();
    ASSERT_NE(setup, nullptr);
    // The chooser reads this field when the button is clicked, so setting it after make() is early
    // enough.
    chosenFolders_ = {"/srv/shared"};
    QPushButton* another = nullptr;
    for (QPushButton* candidate : setup->findChildren<QPushButton*>())
        if (candidate->text() == QString::fromUtf8("Add another folder\u2026")) another = candidate;
    ASSERT_NE(another, nullptr);
    another->click();
    bool answered = false;
    // A zero timer fires only when the event loop runs, so the flag shows that the main thread is
    // free to handle events.
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(testing::processEventsUntil([&] { return answered; })) << "the main thread answers";
    // Had one of the calls waited for the write, the writer would have run into its ten-second
    // bound and set this flag.
    EXPECT_FALSE(heldPastBound) << "every call returned while the import was being written";
    EXPECT_TRUE(store.importing());
    EXPECT_TRUE(store.settings().hiddenResults.empty()) << "nothing is made beside the import";

    {
        // The flag changes under the mutex, so the change cannot fall between the writer's check
        // of it and its going to sleep, where the wake-up would be lost.
        std::lock_guard lock(mutex);
        letGo = true;
    }
    wake.notify_all();
    // The import plus the three edits: the folder from the setup window goes behind the roots the
    // import brought.
    TarvelloSettings expected = imported;
    expected.hiddenResults = {"/home/ann/notes.txt"};
    expected.excludedPaths = {"/home/ann/Projects"};
    expected.roots.push_back("/srv/shared");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        // Each round flushes the store and then lets events run, until the import is over and a
        // waiting edit has been made.
        defaults_->flush();
        return !store.importing() && !store.settings().hiddenResults.empty();
    }));
    // No change may have been refused on the way; waiting for the import does not count as a
    // refusal.
    EXPECT_EQ(refused.count(), 0);
    EXPECT_EQ(store.settings().snippets, imported.snippets);
    EXPECT_EQ(store.settings().hiddenResults, expected.hiddenResults);
    EXPECT_EQ(store.settings().excludedPaths, expected.excludedPaths);
    EXPECT_EQ(store.settings().roots, expected.roots);
    // A second store reads the file anew, so the comparison covers what was written and not only
    // what is in memory.
    DefaultsStore reader(folder_ + "/defaults.json");
    EXPECT_EQ(SettingsStore(reader).settings(), store.settings().clamped()) << "as the file holds it";
}

TEST_F(AppDelegateTests, TheHotKeyTogglesThePanelAndRefreshesUserActionsWhenOpening) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.openPanel();
    EXPECT_TRUE(delegate.panel().isVisible());
    EXPECT_EQ(log_->refreshes, 1);
    delegate.panel().model().setQuery("abc");
    // The same call as before, but the panel is visible now, so it hides it and clears the query.
    // Hiding does not refresh: the count goes from 1 to 2 only with the third call, which opens
    // the panel with a text.
    delegate.openPanel();
    EXPECT_FALSE(delegate.panel().isVisible());
    EXPECT_EQ(delegate.panel().model().query(), "");
    delegate.openPanel(std::string("clip "));
    EXPECT_EQ(delegate.panel().model().query(), "clip ");
    EXPECT_EQ(log_->refreshes, 2);
    delegate.reopen();
    EXPECT_TRUE(delegate.panel().isVisible()) << "reopening never hides";
}

// A second start is the hot key of desktops that keep the key for themselves: it shows a hidden
// panel after refreshing the user actions, and a visible one keeps its query and rows.
TEST_F(AppDelegateTests, ReopeningRefreshesUserActionsLikeTheHotKeyAndKeepsAVisiblePanelsQuery) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.reopen();
    EXPECT_TRUE(delegate.panel().isVisible());
    EXPECT_EQ(log_->refreshes, 1) << "opening a hidden panel refreshes the scripts";
    delegate.panel().model().setQuery("abc");
    delegate.reopen();
    EXPECT_TRUE(delegate.panel().isVisible());
    EXPECT_EQ(delegate.panel().model().query(), "abc") << "only a hide resets the panel";
    EXPECT_EQ(log_->refreshes, 2) << "a visible panel's scripts are looked for again too";
    delegate.openPanel();
    EXPECT_FALSE(delegate.panel().isVisible());
    delegate.reopen();
    EXPECT_EQ(delegate.panel().model().query(), "");
    // The two calls of reopen() before gave 1 and 2. The openPanel() between them and this one hid
    // the panel and added nothing, so this opening makes it 3.
    EXPECT_EQ(log_->refreshes, 3);
}

// A script added while the panel shows a query: a second start of the program (through the
// running program's socket) looks for the scripts again, and the query's rows show it at once,
// with the query kept. The engine is the program's own, looking in a real scripts folder.
TEST_F(AppDelegateTests, ASecondStartShowsAScriptAddedWhileThePanelShowsAQuery) {
    const std::string scripts = folder_ + "/Scripts";
    fs::create_directories(scripts);
    realEngine_ = true;
    // Without roots the real engine is given no folder of the user's to index, and its scripts
    // come from the test's folder alone.
    settings_ = [&](TarvelloSettings& s) {
        s.roots = {};
        s.scriptPaths = {scripts};
    };
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    SingleInstance running(folder_ + "/tarvello.socket");
    int requests = 0;
    // Set before claim(), so that no request can arrive while there is nobody to handle it.
    running.onActivate = [&](const instancerequest::ShowRequest&) {
        ++requests;
        delegate.reopen();
    };
    ASSERT_EQ(running.claim(), SingleInstance::Claim::first);
    // The row's title is "Run " and the file's name without its ending: backup-photos.sh gives
    // "Run backup-photos".
    auto scriptShown = [&] {
        const auto& rows = delegate.panel().model().items();
        return std::any_of(rows.begin(), rows.end(),
                           [](const Suggestion& row) { return row.title == "Run backup-photos"; });
    };

    delegate.openPanel();
    delegate.panel().model().setQuery("backup");
    // The search must be over first. Otherwise the missing row checked next could just mean that
    // no answer had come yet.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !delegate.panel().model().isSearchPending(); }));
    ASSERT_FALSE(scriptShown());
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before the second start asks for it.
    std::ofstream(scripts + "/backup-photos.sh") << "#!/bin/sh\necho done\n";

    // Both instances live in this process. The second finds the socket taken, and the first gets
    // the request once the event loop runs, which the wait below sees to.
    SingleInstance second(folder_ + "/tarvello.socket");
    ASSERT_EQ(second.claim(), SingleInstance::Claim::another);
    ASSERT_TRUE(testing::processEventsUntil([&] { return requests == 1; }));
    // The query is not set again: the open panel has to bring in the new row by itself.
    EXPECT_TRUE(testing::processEventsUntil(scriptShown)) << "the new script never showed";
    EXPECT_TRUE(delegate.panel().isVisible());
    EXPECT_EQ(delegate.panel().model().query(), "backup");
}

TEST_F(AppDelegateTests, TheMenuHoldsTheStatusLineAndSevenCommands) {
    // Both keys are granted, since a note about a missing key would add lines to the exact list
    // compared below.
    refusedKeys_ = std::set<std::uint32_t>{};
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.statusMenu()->rebuild();
    QStringList titles;
    for (QAction* action : delegate.statusMenu()->menu()->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Starting", "-", "Open Tarvello", "Clipboard History", "-",
                                   "About Tarvello", QString::fromUtf8("Settings\u2026"), "Quit Tarvello"}));
    // The status line tells something and does nothing, so it is disabled.
    EXPECT_FALSE(delegate.statusMenu()->menu()->actions().first()->isEnabled());
    delegate.engine()->onStatusChange();
    delegate.statusMenu()->rebuild();
    EXPECT_EQ(delegate.statusMenu()->menu()->actions().first()->text(), "Indexed");
}

// As in the program, the manifest cannot be had (here: a file address that does not exist), so
// both windows end on the offer message.
TEST_F(AppDelegateTests, BothWindowsShowTheModelBlockAndItsChangesReachTheRunningEngine) {
    makeModel_ = [this] {
        // Only the main executor is filled in; the other services keep their default values.
        ModelController::Services services;
        services.main = std::make_shared<QtMainExecutor>();
        // The address lies in the test's own folder and nothing creates the file, so the manifest
        // fails to load without any network.
        return std::make_unique<ModelController>(folder_ + "/Models",
                                                 "file://" + folder_ + "/no-manifest.json",
                                                 ModelCatalog::publicKey(), std::move(services));
    };
    AppDelegate& delegate = make(0);
    ASSERT_TRUE(delegate.launch());
    ASSERT_NE(delegate.model(), nullptr);
    const QString offer = QString::fromStdString(ModelMessages::offer());
    // False also when the window or its block does not exist, so it can be used as a wait
    // condition before they are built.
    auto shows = [&](QWidget* window) {
        auto* block = window ? window->findChild<ModelStatusView*>() : nullptr;
        return block && block->texts().value(0) == offer;
    };
    // The setup window shows the block with question search on.
    delegate.store().update([](TarvelloSettings& s) { s.questionSearch = true; });
    EXPECT_TRUE(testing::processEventsUntil([&] { return shows(delegate.windows().setupWindow()); }));
    ASSERT_TRUE(delegate.model()->onChange);
    // Called by hand, as the controller does when its state changes.
    delegate.model()->onChange();
    EXPECT_EQ(log_->modelChanges, 0) << "dropped while setup is open: nothing is indexed yet";

    delegate.finishSetup();
    delegate.showSettings();
    EXPECT_TRUE(testing::processEventsUntil([&] { return shows(delegate.windows().settingsWindow()); }));
    delegate.model()->onChange();
    // Exactly 1: the change made during setup was dropped, not kept back and delivered after it.
    EXPECT_EQ(log_->modelChanges, 1);
}

TEST_F(AppDelegateTests, SettingsOpensOneWindow) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    QWidget* first = delegate.windows().settingsWindow();
    delegate.showSettings();
    // The same pointer as before, so the second call reuses the window instead of building
    // another.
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
    // The three findings cover the choice of title. Found with no reasons gives "can find this
    // file"; a reason gives "About" and the file's name, whether the file was found or not.
    // Several reasons are joined by line breaks.
    log_->finding = FileDiagnosis::Finding{true, {}};
    delegate.diagnoseFile();
    log_->finding =
        FileDiagnosis::Finding{false, {"It is in a folder you left out.", "Its name looks secret."}};
    delegate.diagnoseFile();
    log_->finding = FileDiagnosis::Finding{true, {"It is hidden from results."}};
    delegate.diagnoseFile();

    EXPECT_EQ(log_->diagnosed.size(), 3u);
    ASSERT_EQ(shownAlerts_.size(), 3u);
    // The cancelled call left no entry, so index 0 belongs to the first file that was really
    // chosen.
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
    // The fake engine keeps the callback instead of answering, which is what lets the "Checking"
    // text be seen. Calling it below delivers the result.
    ASSERT_EQ(log_->checks.size(), 1u);
    log_->checks[0](IndexHealth::from(true, 42, 42, 42, true));
    EXPECT_EQ(delegate.windows().indexReport(), "The index is healthy: 42 items.");
}

TEST_F(AppDelegateTests, DeleteThePassageIndexReachesTheEngine) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    QPushButton* remove = nullptr;
    for (QPushButton* button : delegate.windows().settingsWindow()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Delete the Passage Index")) remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(log_->passageDeletions, 1);
}

// Settings opened while first-run setup is still open: no index runs, and the check says so
// instead of showing "Checking…" for ever.
TEST_F(AppDelegateTests, CheckIndexBeforeSetupSaysTheIndexIsNotRunning) {
    AppDelegate& delegate = make(0);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    delegate.windows().checkIndex();
    // The engine is not even asked; an engine that has not started might never answer.
    EXPECT_TRUE(log_->checks.empty());
    EXPECT_EQ(delegate.windows().indexReport(), "The index is not running yet, so it cannot be checked.");

    delegate.finishSetup();
    delegate.windows().checkIndex();
    EXPECT_EQ(delegate.windows().indexReport(), "Checking\u2026");
    ASSERT_EQ(log_->checks.size(), 1u);
}

// The foot of "Folders" follows the program's status, not the line of the moment the window
// was first built.
TEST_F(AppDelegateTests, TheSettingsStatusLineFollowsTheEngine) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    EXPECT_EQ(delegate.windows().settingsView()->statusLine(), "Starting");
    // The window was built while the status was "Starting" and is not opened again, so the new
    // text has to reach the existing view.
    delegate.engine()->onStatusChange();
    EXPECT_EQ(delegate.windows().settingsView()->statusLine(), "Indexed");
}

TEST_F(AppDelegateTests, TheLoginSwitchWritesTheAutostartFileAndExplainsARefusal) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.showSettings();
    ASSERT_NE(delegate.windows().settingsView(), nullptr);
    // Clicking the real check box takes the same path as a user: the box, the login item and the
    // file must agree after each click.
    QCheckBox* box = delegate.windows().settingsView()->loginSwitch()->box();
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
    // A plain file named "config" makes it impossible to create the autostart folder beneath it,
    // whatever rights the test runs with.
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
    // The key changes while recording is on, as when a user picks a new one. Ending the recording
    // registers both keys again, and without a grabber both fail again.
    delegate.store().update([](TarvelloSettings& s) { s.hotKey.keyCode = 3; });
    delegate.shortcutRecording(false);
    EXPECT_FALSE(delegate.hotKeys()->isRecordingShortcut());
    EXPECT_EQ(delegate.store().unavailable(), (std::set<int>{0, 1})) << "registered again: no grabber here";
}

TEST_F(AppDelegateTests, ExplainingAFileRowSaysWhyItMatched) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    PanelModel& model = delegate.panel().model();
    Suggestion file{"f", "report.pdf", "",
                    Suggestion::File{FileRecord::make("/home/ann/Work/report.pdf", 0, Date())}};
    // The explanation quotes the query in curly quotes. Only that part is looked for, so the rest
    // of the sentence may change.
    const std::string explanation = model.explainResult(file, "report");
    EXPECT_NE(explanation.find("\u201Creport\u201D"), std::string::npos) << explanation;
    // A row that is no file has nothing to explain and gives an empty text.
    EXPECT_EQ(model.explainResult(Suggestion{"calc", "4", "", Suggestion::Calculation{"4"}}, "2+2"), "");
}

TEST_F(AppDelegateTests, ARowRunnerCarriesOutRowsAndTheFirstPressFindsTheWindowMade) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    EXPECT_NE(delegate.panel().panel(), nullptr) << "the panel window is made at launch";
    std::vector<std::string> ran;
    // The runner takes the place of the program's own, so the test records the row instead of
    // carrying it out.
    delegate.setRowRunner([&](const Suggestion& row, PanelModel::ModifierFlags) { ran.push_back(row.id); });
    delegate.panel().model().activate(Suggestion{"calc", "4", "", Suggestion::Calculation{"4"}}, 0);
    EXPECT_EQ(ran, std::vector<std::string>{"calc"});
}

// Shift-Return's Google search is carried out as a web-search row is, by the one runner that
// opens the browser and says when it could not.
TEST_F(AppDelegateTests, AGoogleSearchIsCarriedOutAsAWebSearchRow) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    // Whole rows are kept here, not only their ids, because the address in the payload is checked.
    std::vector<Suggestion> ran;
    delegate.setRowRunner([&](const Suggestion& row, PanelModel::ModifierFlags) { ran.push_back(row); });
    delegate.panel().model().googleSearch("tarvello docs");
    ASSERT_EQ(ran.size(), 1u);
    const auto* search = std::get_if<Suggestion::WebSearch>(&ran[0].payload);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->url, WebSearch::googleURL("tarvello docs"));
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

// Returns the entries above the first separator, each with whether it is enabled: the status line
// and any notes about hot keys under it.
std::vector<std::pair<QString, bool>> statusBlock(StatusMenu& menu) {
    menu.rebuild();
    std::vector<std::pair<QString, bool>> lines;
    for (QAction* action : menu.menu()->actions()) {
        if (action->isSeparator()) break;
        lines.emplace_back(action->text(), action->isEnabled());
    }
    return lines;
}

// An index waiting for room on a full disk does not keep the program from starting; the
// user is told once, at launch.
TEST_F(AppDelegateTests, AnIndexWaitingForRoomIsToldOnceInAToast) {
    refusedKeys_ = std::set<std::uint32_t>{}; // both hot keys had: their toast would come last
    // The fake engine shares this log, so the flag has to be set before launch() for the start to
    // report it.
    log_->indexWaitsForRoom = true;
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    EXPECT_EQ(alerts_, 0);
    EXPECT_GE(log_->starts, 1);
    const auto toast = delegate.toast();
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->window()->windowTitle().toStdString(),
              "Indexing paused: the disk is full. Free some space and Tarvello will carry on.");

    // Only at launch: a later application of the settings tells nothing new.
    toast->window()->hide();
    delegate.store().update([](TarvelloSettings& s) { s.resultLimit = 9; });
    // Waits until the change has been applied. Checked earlier, the toast would be hidden simply
    // because nothing had happened yet.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !log_->changes.empty(); }));
    EXPECT_FALSE(toast->isVisible());
}

TEST_F(AppDelegateTests, HotKeysThatCannotBeHadAreNamedUnderTheStatusLineAndOnceInAToast) {
    // Taken from the default settings, so these texts follow when the default clipboard key
    // changes. The panel key is written out as Alt+Space.
    const std::string clipboardKey = KeyNames::describe(TarvelloSettings().clipboardHotKey);
    struct Case {
        std::optional<std::set<std::uint32_t>> refused;
        std::vector<std::string> notes;
        std::string toastTitle; // empty: no toast
        const char* what;
    };
    // The first and the last case differ only in the grabber: an empty set grants both keys, no
    // value means no grabber. In the last case the tray gets two notes, but a single toast names
    // both keys, separated by a comma.
    const std::vector<Case> cases{
        {std::set<std::uint32_t>{}, {}, "", "both keys had: nothing to tell"},
        {std::set<std::uint32_t>{1},
         {"Panel hot key not available: Alt+Space"},
         "Hot key not available: Alt+Space",
         "the window manager holds Alt+Space"},
        {std::set<std::uint32_t>{2},
         {"Clipboard hot key not available: " + clipboardKey},
         "Hot key not available: " + clipboardKey,
         "only the clipboard key is held"},
        {std::nullopt,
         {"Panel hot key not available: Alt+Space", "Clipboard hot key not available: " + clipboardKey},
         "Hot key not available: Alt+Space, " + clipboardKey,
         "no key can be grabbed in this session"},
    };
    for (const Case& c : cases) {
        delegate_.reset();
        refusedKeys_ = c.refused;
        AppDelegate& delegate = make(1);
        ASSERT_TRUE(delegate.launch()) << c.what;

        // The expected block is the status line and one line per note, in this order, all disabled
        // because they only inform.
        std::vector<std::pair<QString, bool>> expected{{"Starting", false}};
        for (const auto& note : c.notes)
            expected.emplace_back(QString::fromStdString(note), false);
        EXPECT_EQ(statusBlock(*delegate.statusMenu()), expected) << c.what;

        const auto toast = delegate.toast();
        if (c.toastTitle.empty()) {
            EXPECT_FALSE(toast->isVisible()) << c.what;
            continue;
        }
        ASSERT_TRUE(toast->isVisible()) << c.what;
        EXPECT_EQ(toast->window()->windowTitle().toStdString(), c.toastTitle) << c.what;
        // At least one label has to name the command, so a toast without that advice fails after
        // the loop.
        bool tellsTheWayOut = false;
        for (const QLabel* label : toast->window()->findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("\u201Ctarvello\u201D"))) continue;
            tellsTheWayOut = true;
            EXPECT_FALSE(QFontInfo(label->font()).fixedPitch())
                << c.what << ": sentences in the interface font";
            EXPECT_EQ(label->font().family(), QApplication::font().family()) << c.what;
        }
        EXPECT_TRUE(tellsTheWayOut) << c.what << ": the desktop's own shortcut can run the program";

        // Only at launch: a later application of the settings tells nothing new.
        toast->window()->hide();
        delegate.store().update([](TarvelloSettings& s) { s.resultLimit = 9; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return !log_->changes.empty(); })) << c.what;
        EXPECT_FALSE(toast->isVisible()) << c.what;
        EXPECT_EQ(statusBlock(*delegate.statusMenu()), expected) << c.what << ": the tray keeps saying it";
        // The log is shared by all cases. An entry left here would end the next case's wait at
        // once, before its change was applied.
        log_->changes.clear();
    }
}

TEST_F(AppDelegateTests, TheClipboardMonitorRunsOnlyWithHistoryOnAndNeverInLaunchCheck) {
    struct Case {
        bool historyOn;
        bool launchCheck;
        bool running;
        const char* what;
    };
    const std::vector<Case> cases{
        {true, false, true, "history on"},
        {false, false, false, "history off"},
        {true, true, false, "history on, but a launch check"},
    };
    for (const Case& c : cases) {
        delegate_.reset();
        // The monitor is the same one for every case, so it is stopped first. Running afterwards
        // can then only come from this launch.
        monitor_->stop();
        historyOn_ = c.historyOn;
        AppDelegate& delegate = make(1, c.launchCheck);
        ASSERT_TRUE(delegate.launch()) << c.what;
        EXPECT_EQ(monitor_->isRunning(), c.running) << c.what;
        // The policy follows the setting even where the monitor does not run: in the launch check
        // it says enabled while nothing is watched.
        EXPECT_EQ(monitor_->policy().enabled, c.historyOn) << c.what << ": the policy is the settings' own";
    }

    // Turning history off stops the monitor once the settings are applied; a copy it reports
    // goes into the engine's history.
    delegate_.reset();
    historyOn_ = true;
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    // Reports a copy by hand, as the monitor does when it finds one on the clipboard.
    monitor_->onClip("some words", std::nullopt, {"text/plain"});
    EXPECT_EQ(log_->clipsRecorded, 1);
    delegate.store().update([](TarvelloSettings& s) { s.clipboard.enabled = false; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return !monitor_->isRunning(); }));
}

TEST_F(AppDelegateTests, ACopyPinnedItemsLeaveNoRoomForIsToldOnceInAToast) {
    historyOn_ = true;
    refusedKeys_ = std::set<std::uint32_t>{}; // both hot keys granted: no toast at launch
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    const auto toast = delegate.toast();
    monitor_->onClip("fits", std::nullopt, {"text/plain"});
    EXPECT_FALSE(toast->isVisible());

    // From here on the fake engine answers each copy as skipped because the history is full.
    log_->clipOutcome = RecordOutcome::skipped(RecordOutcome::historyFull);
    monitor_->onClip("too much", std::nullopt, {"text/plain"});
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->window()->windowTitle().toStdString(), "Clipboard history is full");
    // It says what the user can do: the panel cannot unpin or delete a single item.
    bool namesTheButton = false;
    for (const QLabel* label : toast->window()->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("Unpin"))) << label->text().toStdString();
        namesTheButton = namesTheButton || label->text().contains(QStringLiteral("Clear Clipboard History"));
    }
    EXPECT_TRUE(namesTheButton);

    // The next copies that do not fit say nothing more.
    toast->window()->hide();
    monitor_->onClip("still too much", std::nullopt, {"text/plain"});
    EXPECT_FALSE(toast->isVisible());
    // The log counts all copies handed to the engine: one that fitted and two that did not. The
    // silence after the second toast-worthy copy is therefore not due to the copy being dropped
    // earlier.
    EXPECT_EQ(log_->clipsRecorded, 3);
}

// A settings file or history that could not be read at start was moved aside: said once, after
// start, with where each file as it was is kept, so the user does not believe them lost.
TEST_F(AppDelegateTests, AFileSetAsideAtStartIsToldOnceWithWhereItIsKept) {
    // This file need not exist. The path goes through the engine's log and only has to turn up in
    // the toast's text.
    const std::string history = "/srv/ann/Tarvello/clips.json.damaged-20260101T000000Z";
    const struct {
        const char* what;
        bool settingsDamaged;
        bool historyDamaged;
        std::string title;
    } cases[] = {
        {"settings", true, false, "Tarvello's settings could not be read"},
        {"history", false, true, "The clipboard history could not be read"},
        {"both", true, true, "Tarvello's settings and clipboard history could not be read"},
    };
    // The detail as one line: the toast wraps it to its width.
    auto unwrapped = [](QString text) {
        // Removes all white space, so that a path the toast broke across lines is found in one
        // piece. The paths looked for must hold none themselves.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate_.reset();
        // The store is closed before its folder is emptied, and after the delegate that points to
        // it.
        defaults_.reset();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        if (c.settingsDamaged) // cut short half-way, as by a full disk in an older version
            ASSERT_FALSE(
                fileio::writeAtomically(folder_ + "/defaults.json", "{\"tarvello.settings.v1\": {\"snip"));
        // Made only after the damaged file is in place, so that it meets that file when it starts.
        defaults_ = std::make_unique<DefaultsStore>(folder_ + "/defaults.json");
        log_->clipHistorySetAside = c.historyDamaged ? std::optional(history) : std::nullopt;
        refusedKeys_ = std::set<std::uint32_t>{}; // both hot keys granted: their toast would come too
        AppDelegate& delegate = make(1);
        ASSERT_TRUE(delegate.launch());

        const auto toast = delegate.toast();
        ASSERT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->window()->windowTitle().toStdString(), c.title);
        QString detail;
        for (const QLabel* label : toast->window()->findChildren<QLabel*>())
            detail += unwrapped(label->text());
        // The name of the copy has an ending the test cannot know, so it is found by its
        // beginning. One copy is expected when the settings were damaged, none otherwise.
        const std::vector<std::string> copies = [&] {
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder_))
                if (entry.path().filename().string().starts_with("defaults.json.damaged-"))
                    found.push_back(entry.path().string());
            return found;
        }();
        ASSERT_EQ(copies.size(), c.settingsDamaged ? 1u : 0u);
        if (c.settingsDamaged) {
            EXPECT_TRUE(detail.contains(QString::fromStdString(copies[0]))) << detail.toStdString();
        }
        // Checked both ways: the path must be named when the history was damaged and must not
        // appear when it was not.
        EXPECT_EQ(detail.contains(QString::fromStdString(history)), c.historyDamaged) << detail.toStdString();

        // Once: a later application of the settings tells nothing new.
        toast->window()->hide();
        delegate.store().update([](TarvelloSettings& s) { s.resultLimit = 9; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return !log_->changes.empty(); }));
        EXPECT_FALSE(toast->isVisible());
        log_->changes.clear();
    }
}

TEST_F(AppDelegateTests, ASettingsChangeThatWouldNotBeReadAtTheNextStartIsRefusedWithAnAlert) {
    // There is no launch() here: a delegate that has only been made already reports a refused
    // change.
    AppDelegate& delegate = make(1);
    const TarvelloSettings before = delegate.store().settings();
    EXPECT_FALSE(delegate.store().update([](TarvelloSettings& s) {
        // The snippet's text alone is as long as the largest file allowed, so the rest of the
        // record takes it over the limit.
        s.snippets.push_back({Uuid{}, "huge", "Huge", std::string(DefaultsStore::maxFileBytes, 'x')});
    }));
    EXPECT_EQ(delegate.store().settings(), before);
    ASSERT_EQ(shownAlerts_.size(), 1u);
    EXPECT_EQ(shownAlerts_[0].first, "Tarvello's settings would grow past 32 MB; this change was not kept.");
}

TEST_F(AppDelegateTests, TheClipboardIsReadOnlyWhileHistoryIsOnAndOnlyByTheSearchJob) {
    for (const bool on : {true, false}) {
        delegate_.reset();
        // The log and the clipboard are shared by both rounds, so the readings of the first would
        // otherwise count in the second.
        log_->clipboardTexts.clear();
        clipboardText_->reads = 0;
        historyOn_ = on;
        AppDelegate& delegate = make(1);
        ASSERT_TRUE(delegate.launch());

        // prepare() runs on the main thread and only returns the job, so the count must still be
        // 0. Calling the job here does the reading, without a worker thread to wait for.
        PanelModel::Job job = delegate.panel().model().prepare("mail {clipboard}");
        EXPECT_EQ(clipboardText_->reads, 0) << "the main thread never waits for the clipboard";
        job();
        if (on) {
            EXPECT_EQ(clipboardText_->reads, 1);
            EXPECT_EQ(log_->clipboardTexts, (std::vector<std::optional<std::string>>{"copied text"}));
            EXPECT_GT(clipboardText_->lastLimit.count(), 0);
            EXPECT_LE(clipboardText_->lastLimit.count(), 500) << "a short limit: the search waits no longer";
            EXPECT_EQ(clipboardText_->lastPolicy, delegate.store().settings().clipboard)
                << "read under the history's own checks";
        } else {
            EXPECT_FALSE(log_->clipboardReaderGiven);
            EXPECT_EQ(clipboardText_->reads, 0) << "history off: the clipboard is never read";
        }
    }
}

TEST_F(AppDelegateTests, TheAboutBoxIsWideEnoughForItsWholeTitle) {
    AppDelegate& delegate = make(1);
    ASSERT_TRUE(delegate.launch());
    delegate.statusMenu()->rebuild();
    QAction* about = nullptr;
    for (QAction* action : delegate.statusMenu()->menu()->actions())
        if (action->text() == "About Tarvello") about = action;
    ASSERT_NE(about, nullptr);

    QString title;
    int width = 0;
    // The box is modal, so trigger() returns only when it is closed. The timer is set beforehand
    // and fires inside the box's own event loop, where it measures and closes it.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Without a box the title stays empty and the width 0, so the checks below fail.
        if (!box) return;
        title = box->windowTitle();
        width = box->width();
        box->close();
    });
    about->trigger();
    EXPECT_EQ(title, "About Tarvello");
    // Title bars draw the title in bold beside their buttons and icon.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 160);
}

TEST_F(AppDelegateTests, TheSettingsWindowShowsTheBetaNoticeOnlyForABetaTranslation) {
    for (const char* language : {"de", "ja", "zh-Hans", "en"}) {
        delegate_.reset();
        // The language is set before make(), so that all windows of this round are built in it.
        l10n::setLanguage(language);
        AppDelegate& delegate = make(1);
        ASSERT_TRUE(delegate.launch());
        delegate.showSettings();
        const auto* notice = delegate.windows().settingsWindow()->findChild<QLabel*>("BetaNotice");
        if (std::string(language) == "en") {
            EXPECT_EQ(notice, nullptr);
        } else {
            ASSERT_NE(notice, nullptr) << language;
            EXPECT_EQ(notice->text().toStdString(), l10n::betaNote()) << language;
            // The note must differ from the English wording, or a missing translation would pass
            // the comparison above, which reads the same source.
            EXPECT_NE(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.")
                << language;
        }
    }
    // The language holds for the whole process, and the other tests compare English texts.
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
