// The program quit right after an edit of its settings, before the quiet period handed the edit
// to the engine: the application's own quit (the delegate's shutdown, then its end) with the
// program's engine over real files. What the edit asked for is done by the time the program has
// ended, and the next start finds it so.

#include "Engine/IndexCoverage.h"
#include "Platform/ApplicationFolders.h"
#include "Platform/GlobalKeyGrabber.h"
#include "Platform/Pasteboard.h"
#include "Shell/AppDelegate.h"
#include "Shell/HotKeyCenter.h"
#include "Shell/LoginItem.h"
#include "Shell/SearchEngineAdapter.h"
#include "Shell/SettingsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Engine/EditEndings.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace tarvello::testing {
namespace {

struct QuietPasteboard final : Pasteboard {
    std::int64_t changeCount() const override { return 0; }
    std::optional<std::string> text() const override { return std::nullopt; }
    std::vector<std::string> types() const override { return {}; }
};

class QuitAfterEditTest : public EditEndingTest {
  protected:
    static void SetUpTestSuite() { qtTestApp(); }
};

TEST_F(QuitAfterEditTest, AnEditInItsQuietPeriodIsCarriedOutBeforeTheProgramEnds) {
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        const TempFolder home;
        const TempFolder dataFolder;
        const EditScene scene(home.path());
        TarvelloSettings before = scene.settings();
        c.before(scene, before);
        auto store = std::make_shared<DefaultsStore>(dataFolder.file("defaults.json"));
        store->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        storeSettings(*store, before);
        scene.plant(dataFolder.path());

        std::weak_ptr<SearchEngine> running;
        AppDelegate::Parts parts;
        parts.defaults = store.get();
        parts.makeEngine = [&](const ClipPolicy& policy) -> std::unique_ptr<AppEngine> {
            auto engine = SearchEngine::create(policy, servicesIn(dataFolder.path(), home.path(), store));
            running = engine;
            return std::make_unique<SearchEngineAdapter>(std::move(engine));
        };
        parts.hotkeys = std::make_unique<HotKeyCenter>(nullptr);
        parts.clipboard =
            std::make_shared<ClipboardMonitor>(std::make_shared<QuietPasteboard>(), nullptr, nullptr);
        parts.dataFolderAlert = [] {};
        parts.loginItem = std::make_shared<LoginItem>(home.file("config"), "/usr/bin/tarvello");
        parts.alert = [](const std::string&, const std::string&) {};
        parts.home = home.path();
        auto delegate = std::make_unique<AppDelegate>(std::move(parts));
        ASSERT_TRUE(delegate->launch());
        {
            const std::shared_ptr<SearchEngine> engine = running.lock();
            finish(*engine);
            std::lock_guard lock(engine->readerLock());
            ASSERT_TRUE(engine->reader().contains(scene.kept)) << "the first walk";
        }
        for (std::size_t i = 0; i < editHistoryItems; ++i)
            delegate->engine()->recordClip("copy " + std::to_string(i), std::nullopt, {}, before.clipboard);
        fireSave();

        delegate->store().update([&](TarvelloSettings& s) { c.edit(scene, s); });
        const TarvelloSettings after = delegate->store().settings();
        // Quit, as the menu's Quit and SIGTERM end the program: the delegate shuts down as the
        // event loop ends, and goes with the program.
        delegate->shutdown();
        delegate.reset();
        ASSERT_TRUE(running.expired()) << "the engine went with the program";

        {
            // Right after the quit, before any start: the index holds only what the edit allows.
            FileIndex index(dataFolder.file(SearchEngine::indexFileName), FileIndex::Access::readOnly);
            ScanConfiguration::Inputs inputs;
            inputs.home = home.path();
            const std::shared_ptr<const ApplicationFolders> applicationFolders =
                services().applicationFolders;
            inputs.applicationFolders = applicationFolders.get();
            EXPECT_EQ(disagreements(index,
                                    IndexCoverage::make(after, inputs, IndexCoverage::driveFolders("ann")),
                                    after.indexContents),
                      "");
            EditOutcome found{index, dataFolder.path(), Date(kNow)};
            if (after.clipboard.memoryOnly)
                EXPECT_EQ(found.historyItems(), std::nullopt) << "the history file went";
            else
                EXPECT_EQ(found.historyItems(), editHistoryItems) << "the history in memory was written";
        }

        auto engine =
            SearchEngine::create(after.clipboard, servicesIn(dataFolder.path(), home.path(), store));
        engine->start(after);
        finish(*engine);
        std::lock_guard lock(engine->readerLock());
        EditOutcome found{engine->reader(), dataFolder.path(), Date(kNow)};
        c.expect(scene, found);
    }
}

} // namespace
} // namespace tarvello::testing
