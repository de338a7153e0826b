/*
 * Checks how the adapter carries clipboard copies, status changes, diagnoses and searches between
 * its callers and the engine. Most tests share one fixture, where a copy goes through recordClip
 * into the engine's list and a save is scheduled on a test timer; fireSave and settle then bring
 * it to disk, where the tests read it back. The ClipPolicy travels with each clipboard call
 * instead of being held by the fixture. The last two tests build their own engine through the
 * static makeEngine, to see what a failed start reports and when running applications are listed.
 */
#include "Shell/SearchEngineAdapter.h"

#include "Support/RandomSource.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;

// With skipSensitive off, a copy skipped under this policy was not skipped because of that switch:
// the concealed type below is left out all the same.
ClipPolicy historyOn() {
    ClipPolicy policy;
    policy.enabled = true;
    policy.skipSensitive = false;
    return policy;
}

class SearchEngineAdapterTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine = makeEngine(historyOn());
        // The fixed seed gives the adapter the same random sequence on each run.
        adapter =
            std::make_unique<SearchEngineAdapter>(engine, clock, std::make_shared<SeededRandomSource>(7));
    }

    std::string clipsFile() const { return data.path() + "/clips.json"; }
    // Loads the file anew on each call, so the result shows what has reached the disk, in file
    // order, and not what the engine holds in memory.
    std::vector<std::string> savedTexts() const {
        std::vector<std::string> texts;
        for (const ClipItem& item : ClipStore::load(clipsFile(), Date{}).items)
            texts.push_back(item.text);
        return texts;
    }

    std::shared_ptr<SearchEngine> engine;
    std::unique_ptr<SearchEngineAdapter> adapter;
};

TEST_F(SearchEngineAdapterTest, AKeptCopyIsSavedLaterAndASkippedOneSchedulesNothing) {
    adapter->recordClip("first note", std::nullopt, {"text/plain"}, historyOn());
    EXPECT_EQ(timer->scheduled, 1);
    // Fires the scheduled save by hand; true means one was waiting. The file is read only after
    // settle.
    ASSERT_TRUE(fireSave());
    settle(*engine);
    EXPECT_EQ(savedTexts(), std::vector<std::string>{"first note"});

    // Skipped: marked private by the application that copied it, or history off.
    adapter->recordClip("hidden", std::nullopt, {"text/plain", "org.nspasteboard.ConcealedType"},
                        historyOn());
    ClipPolicy off = historyOn();
    off.enabled = false;
    adapter->recordClip("while off", std::nullopt, {"text/plain"}, off);
    // Still 1: neither skipped copy scheduled a save.
    EXPECT_EQ(timer->scheduled, 1);
    ASSERT_EQ(engine->clips().items.size(), 1u);

    // The same text again moves it to the top, which is saved too.
    adapter->recordClip("second", std::nullopt, {"text/plain"}, historyOn());
    adapter->recordClip("first note", std::nullopt, {"text/plain"}, historyOn());
    // One save from before plus one for each of the two copies above gives 3, so a repeated text
    // schedules a save like a new one.
    EXPECT_EQ(timer->scheduled, 3);
    ASSERT_TRUE(fireSave());
    settle(*engine);
    // Newest first, and two entries from three kept copies: the repeat moved "first note" instead
    // of adding it again.
    EXPECT_EQ(savedTexts(), (std::vector<std::string>{"first note", "second"}));
}

TEST_F(SearchEngineAdapterTest, ClearingTheHistoryDropsPinnedItemsAndRewritesTheFileAtOnce) {
    adapter->recordClip("keep me", std::nullopt, {"text/plain"}, historyOn());
    adapter->recordClip("other", std::nullopt, {"text/plain"}, historyOn());
    // New copies go to the front, so back() is the older one, "keep me". Pinning it shows that a
    // pin does not survive clearing.
    engine->clips().setPinned(engine->clips().items.back().id, true);
    // Puts both items on disk without the timer, so that the empty file further down must come
    // from the clearing.
    adapter->shutdown();
    ASSERT_EQ(savedTexts().size(), 2u);

    adapter->clearClipboard(historyOn());
    EXPECT_TRUE(engine->clips().items.empty());
    // Checked apart from the contents, to tell a file rewritten as empty from one that was
    // deleted.
    EXPECT_TRUE(fs::exists(clipsFile()));
    EXPECT_TRUE(savedTexts().empty());
    EXPECT_FALSE(fireSave()) << "the pending save was dropped";
}

TEST_F(SearchEngineAdapterTest, ClearingAMemoryOnlyHistoryWritesNoFile) {
    ClipPolicy memoryOnly = historyOn();
    memoryOnly.memoryOnly = true;
    // The engine was made with a policy that does save; the one passed with the call is what keeps
    // this text off the disk.
    adapter->recordClip("secret plan", std::nullopt, {"text/plain"}, memoryOnly);
    adapter->clearClipboard(memoryOnly);
    EXPECT_TRUE(engine->clips().items.empty());
    EXPECT_FALSE(fs::exists(clipsFile()));
}

TEST_F(SearchEngineAdapterTest, ShutdownWritesTheHistoryAndIsSafeTwice) {
    adapter->recordClip("last words", std::nullopt, {"text/plain"}, historyOn());
    adapter->shutdown();
    adapter->shutdown();
    EXPECT_EQ(savedTexts(), std::vector<std::string>{"last words"});
    // Shutdown has already written the history, so no save may be left waiting on the timer.
    EXPECT_FALSE(fireSave());
}

TEST_F(SearchEngineAdapterTest, StatusChangesReachTheCallbackOnlyWhileTheAdapterLives) {
    int calls = 0;
    adapter->onStatusChange = [&] { ++calls; };
    engine->updateStatus();
    settle(*engine);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(adapter->status(), engine->status());
    EXPECT_FALSE(adapter->status().empty());

    // Destroys the adapter while the fixture still holds the engine, which goes on changing its
    // status. The count must stay at 1.
    adapter.reset();
    engine->updateStatus();
    settle(*engine);
    EXPECT_EQ(calls, 1);
}

TEST_F(SearchEngineAdapterTest, DiagnosisAsksTheReaderWhetherTheFileIsIndexed) {
    const std::string indexed = addFile(*engine, "budget-2024.txt");
    // Lies directly in the folder given as a root below, so the differing answers come from the
    // index and not from the folders chosen.
    const std::string elsewhere = files.file("not-indexed.txt");
    fileio::writeAtomically(elsewhere, "x");
    TarvelloSettings settings;
    settings.roots = {files.path()};
    EXPECT_TRUE(adapter->diagnoseFile(indexed, settings).indexed);
    EXPECT_FALSE(adapter->diagnoseFile(elsewhere, settings).indexed);
    EXPECT_FALSE(adapter->diagnoseFile(elsewhere, settings).summary().empty());
}

TEST_F(SearchEngineAdapterTest, DiagnosisNamesADocumentWhoseReadingHungOrCrashed) {
    const std::string report = addFile(*engine, "report.pdf");
    const std::string other = addFile(*engine, "other.pdf");
    // Lists the path of report.pdf alone; other.pdf stays unlisted as the control.
    fileio::writeAtomically(data.file("poison.txt"), report);
    TarvelloSettings settings;
    settings.roots = {files.path()};
    const FileDiagnosis::Finding finding = adapter->diagnoseFile(report, settings);
    // A listed document remains indexed: it loses its contents in searches, not its name.
    EXPECT_TRUE(finding.indexed);
    EXPECT_EQ(finding.summary(),
              "Reading this file once stalled or crashed, so its contents are no longer read. Its "
              "name is searchable. Rebuild Index in Settings tries it again.");
    EXPECT_EQ(adapter->diagnoseFile(other, settings).summary(),
              "This file is in the index and should be found.");
}

TEST_F(SearchEngineAdapterTest, PanelSearchesGoThroughTheEngine) {
    engine->start(TarvelloSettings());
    settle(*engine);
    const std::string path = addFile(*engine, "zebra-quartz-plan.txt");
    TarvelloSettings settings;
    // prepareSearch returns a callable, and the trailing parentheses run the search itself.
    auto rows = adapter->prepareSearch("zebra quartz", settings, std::nullopt)();
    auto file = std::find_if(rows.begin(), rows.end(), [&](const Suggestion& row) {
        // Rows carry different kinds of payload; get_if gives null for the others, which are
        // passed over.
        const auto* payload = std::get_if<Suggestion::File>(&row.payload);
        return payload && payload->record.path == path;
    });
    ASSERT_NE(file, rows.end());
    EXPECT_EQ(file - rows.begin(), 0) << "the file leads the rows";
}

} // namespace
} // namespace tarvello

namespace tarvello {
namespace {

// The alert after a failed start names the folder that was used and what is wrong there,
// not a fixed folder and a guess.
TEST(SearchEngineAdapterMaking, AnIndexThatCannotBeOpenedNamesItsFolderAndTheCause) {
    testing::TempFolder data;
    // A folder where a file is expected makes opening the index fail.
    std::filesystem::create_directory(data.file("index.db-wal"));
    auto made = SearchEngineAdapter::makeEngine(data.path(), ClipPolicy(),
                                                std::make_shared<DefaultsStore>(data.file("defaults.json")));
    EXPECT_EQ(made.engine, nullptr);
    EXPECT_EQ(made.folder, data.path());
    EXPECT_EQ(made.problem, "\u201Cindex.db-wal\u201D is a folder where a file belongs.");
    EXPECT_TRUE(std::filesystem::is_directory(data.file("index.db-wal"))) << "nothing is moved";
    // The failed start must not be treated as a damaged index and set aside under this name.
    EXPECT_FALSE(std::filesystem::exists(data.file("index.db.damaged")));
}

// The quit rows list what the program's running applications give, and ask only for "quit …".
TEST(SearchEngineAdapterMaking, TheEngineListsTheRunningApplicationsItIsGivenForQuitRows) {
    testing::TempFolder data;
    int listings = 0;
    auto made = SearchEngineAdapter::makeEngine(
        data.path(), ClipPolicy(), std::make_shared<DefaultsStore>(data.file("defaults.json")), [&listings] {
            ++listings;
            return std::vector<RunningApp>{{"Zebra Quill", "org.example.ZebraQuill"}};
        });
    ASSERT_NE(made.engine, nullptr) << made.problem;
    SearchEngineAdapter adapter(made.engine);
    TarvelloSettings settings;
    settings.roots = {};
    // "zebra" matches the application's name, yet without a quit word the list must not be asked
    // for.
    adapter.prepareSearch("zebra", settings, std::nullopt)();
    EXPECT_EQ(listings, 0);
    const auto rows = adapter.prepareSearch("force quit zeb", settings, std::nullopt)();
    // One search asks for the list once, and "zeb" is enough to find "Zebra Quill" in it.
    EXPECT_EQ(listings, 1);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().title, "Force quit Zebra Quill");
    // The command carries the identifier from the listing, not the title shown. std::get throws if
    // the row is of another kind, which fails the test.
    EXPECT_EQ(std::get<Suggestion::System>(rows.front().payload).commandId,
              "forcequit:org.example.ZebraQuill");
}

} // namespace
} // namespace tarvello
