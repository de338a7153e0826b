// The engine's indexing end to end: a real index in a temporary data folder, real folders
// walked by the real scanner, and (where events matter) the real file watcher.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/CatchUpLedger.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

class IndexingTest : public EngineTest {
  protected:
    // A folder under the temporary home with some files in it.
    std::string folder(const std::string& name, const std::vector<std::string>& fileNames = {}) {
        const std::string path = files.file(name);
        fs::create_directories(path);
        for (const std::string& file : fileNames)
            fileio::writeAtomically(path + "/" + file, "some words about " + file);
        return path;
    }

    TarvelloSettings settingsFor(std::vector<std::string> roots) {
        TarvelloSettings settings;
        settings.roots = std::move(roots);
        settings.indexExternalDrives = false;
        return settings;
    }

    static bool indexed(SearchEngine& engine, const std::string& path) {
        std::lock_guard lock(engine.readerLock());
        return engine.reader().contains(path);
    }

    // Waits (for events that arrive on the watcher's thread) until `done` holds.
    template <class Test>
    bool eventually(SearchEngine& engine, Test done) {
        for (int i = 0; i < 400; ++i) {
            settle(engine);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
};

TEST_F(IndexingTest, FirstStartWalksFillsTheIndexAndRecordsThePosition) {
    const std::string docs = folder("docs", {"alpha.txt", "beta.md"});
    auto engine = makeEngine();
    engine->start(settingsFor({"~/docs"}));
    settle(*engine);

    EXPECT_TRUE(indexed(*engine, docs + "/alpha.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/beta.md"));
    EXPECT_EQ(defaults->getInt(SearchEngine::contentVersionKey), 3);
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey)) << "the complete walk settles the ledger";
    EXPECT_EQ(defaults->getString(CatchUpLedger::fingerprintKey), engine->currentFingerprint());
    EXPECT_NE(engine->status().find("items indexed"), std::string::npos) << engine->status();
}

TEST_F(IndexingTest, CreatedRenamedAndDeletedFilesReachTheIndexThroughEvents) {
    realWatcher = true;
    const std::string docs = folder("docs", {"keep.txt"});
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/keep.txt"));

    fileio::writeAtomically(docs + "/fresh.txt", "new");
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/fresh.txt"); }));

    fs::rename(docs + "/fresh.txt", docs + "/renamed.txt");
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, docs + "/renamed.txt") && !indexed(*engine, docs + "/fresh.txt");
    }));

    fs::remove(docs + "/renamed.txt");
    ASSERT_TRUE(eventually(*engine, [&] { return !indexed(*engine, docs + "/renamed.txt"); }));
    EXPECT_TRUE(indexed(*engine, docs + "/keep.txt"));
    engine->stopIndexing();
}

TEST_F(IndexingTest, ARestartCatchesUpWithChangesMadeWhileStopped) {
    realWatcher = true;
    const std::string docs = folder("docs", {"old.txt", "gone.txt"});
    {
        auto engine = makeEngine();
        engine->start(settingsFor({docs}));
        settle(*engine);
        ASSERT_TRUE(indexed(*engine, docs + "/gone.txt"));
        engine->stopIndexing();
    }
    fs::remove(docs + "/gone.txt");
    fileio::writeAtomically(docs + "/added.txt", "while nobody watched");

    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, docs + "/added.txt") && !indexed(*engine, docs + "/gone.txt");
    }));
    EXPECT_TRUE(indexed(*engine, docs + "/old.txt"));
    engine->stopIndexing();
}

TEST_F(IndexingTest, AnIndexOfAnOlderContentVersionIsEmptiedAndWalkedAgain) {
    const std::string docs = folder("docs", {"a.txt"});
    defaults->setInt(SearchEngine::contentVersionKey, 2);
    auto engine = makeEngine();
    const std::string stale = addFile(*engine, "stale.txt"); // a row no walk would remove
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, stale));
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    EXPECT_EQ(defaults->getInt(SearchEngine::contentVersionKey), 3);
}

TEST_F(IndexingTest, EmptyingALargeIndexMergesItsFullText) {
    const std::string docs = folder("docs", {"a.txt"});
    defaults->setInt(SearchEngine::contentVersionKey, 2);
    auto engine = makeEngine();
    auto pages = [&] {
        std::int64_t count = -1;
        engine->indexQueue().sync([&] {
            FileIndex::Statement statement = engine->writer().prepared("SELECT count(*) FROM fts_data");
            while (statement.step())
                count = statement.integer(0);
        });
        return count;
    };
    engine->indexQueue().sync([&] {
        engine->writer().beginBatch();
        for (std::int64_t i = 0; i < SearchEngine::mergeAfterRemovedRows; ++i) {
            engine->writer().upsert(
                FileRecord::make("/old/note " + std::to_string(i) + ".txt", 1, Date(kNow)),
                "minutes of meeting " + std::to_string(i));
        }
        engine->writer().commitBatch();
    });
    const std::int64_t full = pages();

    engine->start(settingsFor({docs})); // an older content version: every row goes
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    engine->indexQueue().sync([&] { EXPECT_EQ(engine->writer().removedSinceMerge(), 0); });
    EXPECT_LT(pages() * 10, full) << "the removed rows' entries are gone from the full-text index";
}

TEST_F(IndexingTest, ExcludingAFolderTypedLooselyRemovesItsRowsForGood) {
    const std::string docs = folder("docs", {"open.txt"});
    folder("docs/private", {"secret-plan.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({"~/docs"});
    engine->start(before);
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/private/secret-plan.txt"));

    TarvelloSettings after = before;
    after.excludedPaths = {"~/docs/./other/../private/"};
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/private/secret-plan.txt"));
    EXPECT_FALSE(indexed(*engine, docs + "/private"));
    EXPECT_TRUE(indexed(*engine, docs + "/open.txt"));

    engine->rebuild(after); // a walk from nothing leaves it out too
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/private/secret-plan.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/open.txt"));
}

TEST_F(IndexingTest, RemovingANestedRootKeepsTheFilesTheOuterRootCovers) {
    const std::string docs = folder("docs", {"outer.txt"});
    folder("docs/work", {"inner.txt"});
    const std::string other = folder("other", {"elsewhere.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({"~/docs", "~/docs/work", "~/other"});
    engine->start(before);
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/work/inner.txt"));

    const TarvelloSettings after = settingsFor({"~/docs"});
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/work/inner.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/outer.txt"));
    EXPECT_FALSE(indexed(*engine, other + "/elsewhere.txt")) << "a dropped root on its own is removed";
}

TEST_F(IndexingTest, APausedScanIsRetriedLaterWithTheCurrentSettingsOnly) {
    const std::string first = folder("first", {"first.txt"});
    const std::string second = folder("second", {"second.txt"});
    EnergyState hot;
    hot.thermal = EnergyState::Thermal::critical;
    energy->set(hot);

    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({first});
    engine->start(before);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));
    EXPECT_EQ(engine->status(), "Indexing paused: the computer is running very hot.");
    EXPECT_EQ(energyRetry().delay, std::chrono::minutes(10));
    std::function<void()> staleRetry = takeWork(energyRetry());
    ASSERT_TRUE(staleRetry);

    // The user swaps the folder while the retry waits; the new start is held back too.
    const TarvelloSettings after = settingsFor({second});
    engine->settingsChanged(before, after);
    settle(*engine);
    energy->set(EnergyState());

    staleRetry(); // the old retry fires anyway: it must not walk the dropped folder
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));

    std::function<void()> retry = takeWork(energyRetry());
    ASSERT_TRUE(retry);
    retry();
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, second + "/second.txt"));
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));
}

TEST_F(IndexingTest, OnLowBatteryOnlyApplicationsAreIndexedAndTheStatusSaysWhy) {
    const std::string docs = folder("docs", {"doc.txt"});
    EnergyState low;
    low.onBattery = true;
    low.batteryPercent = 10;
    energy->set(low);
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/doc.txt"));
    EXPECT_EQ(engine->status().rfind("Indexing paused to save battery: below 20 percent. ", 0), 0u)
        << engine->status();
    EXPECT_TRUE(defaults->has(CatchUpLedger::pendingKey)) << "no position is recorded for a partial walk";
    EXPECT_TRUE(takeWork(energyRetry()));
}

TEST_F(IndexingTest, ChangesOutsideTheIndexRestartNothing) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({docs});
    engine->start(before);
    settle(*engine);
    const int made = watchersMade;

    TarvelloSettings after = before;
    after.resultLimit = before.resultLimit + 5;
    after.questionSearch = !before.questionSearch;
    engine->settingsChanged(before, after);
    EXPECT_EQ(watchersMade, made);
    EXPECT_FALSE(engine->cancelScan().isSet());

    TarvelloSettings reordered = settingsFor({docs, files.path() + "/none"});
    TarvelloSettings swapped = settingsFor({files.path() + "/none", docs});
    engine->settingsChanged(reordered, swapped);
    EXPECT_EQ(watchersMade, made) << "reordering the roots changes nothing";
}

TEST_F(IndexingTest, AnEditBeforeIndexingEverStartedStartsNothing) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    engine->settingsChanged(settingsFor({}), settingsFor({docs}));
    settle(*engine);
    EXPECT_EQ(watchersMade, 0);
    EXPECT_FALSE(indexed(*engine, docs + "/a.txt"));

    engine->start(settingsFor({docs})); // setup finished
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
}

TEST_F(IndexingTest, SwitchingContentIndexingEmptiesTheIndexAndWalksAgain) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({docs});
    engine->start(before);
    settle(*engine);
    const std::string stray = addFile(*engine, "stray.txt");

    TarvelloSettings after = before;
    after.indexContents = false;
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, stray));
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey));
}

TEST_F(IndexingTest, ABurstOfMountChangesRestartsOnceAndOnlyWithDrivesOn) {
    const std::string docs = folder("docs");
    TarvelloSettings settings = settingsFor({docs});
    auto engine = makeEngine();
    std::optional<TarvelloSettings> current = settings;
    engine->watchDrives([&] { return current; });
    engine->start(settings);
    settle(*engine);
    const int made = watchersMade;

    for (int i = 0; i < 3; ++i)
        mounts->change({});
    main->runAll();
    EXPECT_EQ(volumeRestart().scheduled, 3);
    EXPECT_EQ(volumeRestart().delay, std::chrono::seconds(2));
    std::function<void()> restart = takeWork(volumeRestart());
    ASSERT_TRUE(restart);
    restart();
    main->runAll();
    EXPECT_EQ(watchersMade, made) << "external drives are off";

    current->indexExternalDrives = true;
    mounts->change({});
    main->runAll();
    takeWork(volumeRestart())();
    main->runAll();
    EXPECT_EQ(watchersMade, made + 1);

    engine->stopIndexing();
    EXPECT_FALSE(mounts->running());
}

TEST_F(IndexingTest, CheckIndexReportsOnTheMainThread) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    std::optional<IndexHealth> health;
    engine->checkIndex([&](IndexHealth found) { health = found; });
    engine->indexQueue().drain();
    EXPECT_FALSE(health) << "the completion waits for the main thread";
    main->runAll();
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->isHealthy()) << health->summary();
    EXPECT_EQ(health->files, 1); // the file; the root itself is no entry of the index
}

} // namespace
} // namespace tarvello::testing

namespace tarvello::testing {
namespace {

TEST_F(IndexingTest, OnlyAnEngineThatReadsDocumentsBlamesUnfinishedReadings) {
    const std::string docs = folder("docs", {"a.txt"});
    const std::string reading = docs + "/big.pdf";
    fileio::writeAtomically(data.file("inflight.txt"), reading + "\n");

    { makeEngine(); } // a command-line mode beside the running program: it never indexes
    EXPECT_FALSE(fs::exists(data.file("poison.txt"))) << "another process's reading is no crash";

    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_TRUE(fs::exists(data.file("poison.txt"))) << "the indexing process blames the reading it left";
}

} // namespace
} // namespace tarvello::testing
