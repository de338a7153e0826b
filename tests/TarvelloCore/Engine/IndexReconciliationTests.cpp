// The start holding the index to the settings over real folders: every page of rows out of
// step, the passages of a folder taken out while the walk has not begun to end, a large
// removal taken a page at a time, the first page of each removal taken on the way out, a
// folder added back during its removal, an emptying a quit cuts short, nothing of a folder
// taken out left readable in the files, and the rows of an index written before rows said
// whether their contents were read.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/CatchUpLedger.h"
#include "Passages/PassageStore.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Index/IndexQueries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// When the test's files were last changed, whatever the clock says.
constexpr double kWritten = 1'700'000'000;

class ReconciliationTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // An index of this version: nothing is emptied for an older one.
        defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
    }

    // A folder under the temporary home with `count` notes, each holding the word "kiwi".
    std::string folderOfNotes(const std::string& name, int count) {
        const std::string path = files.file(name);
        fs::create_directories(path);
        for (int i = 0; i < count; ++i)
            writeFile(path + "/note " + std::to_string(i) + ".txt", "kiwi " + std::to_string(i));
        return path;
    }

    static void writeFile(const std::string& path, const std::string& text) {
        fileio::writeAtomically(path, text);
        const timespec times[2] = {{static_cast<time_t>(kWritten), 0}, {static_cast<time_t>(kWritten), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    TarvelloSettings settingsFor(std::vector<std::string> roots) {
        TarvelloSettings settings;
        settings.roots = std::move(roots);
        settings.indexExternalDrives = false;
        return settings;
    }

    // Lets the queues run until nothing more is queued (a removal queues its next page).
    void settleAll(SearchEngine& engine) {
        for (int i = 0; i < 50; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }

    static std::int64_t figure(SearchEngine& engine, const std::string& sql) {
        std::lock_guard lock(engine.readerLock());
        return integerOf(engine.reader(), sql);
    }

    static std::int64_t contentMatches(SearchEngine& engine, const std::string& word) {
        return figure(engine, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'content:" + word + "'");
    }

    std::string passageFile() const { return data.file(PassageStore::fileName); }

    // Rows with the word as their text under the folder, not on disk, planted in the index.
    void plantRows(const std::string& folder, std::int64_t count, const std::string& word) {
        FileIndex planted(data.file(SearchEngine::indexFileName));
        planted.transaction([&] {
            for (std::int64_t i = 0; i < count; ++i)
                planted.upsert(FileRecord::make(folder + "/file " + std::to_string(i) + ".txt", 1, Date(kWritten)),
                               word, {}, true);
        });
    }

    static std::string rowsUnder(const std::string& folder) {
        return "SELECT COUNT(*) FROM files WHERE path >= '" + folder + "/' AND path < '" + folder + "0'";
    }

    // Whether the bytes of the file, or of its log, hold the text. Read by another process:
    // a descriptor of a database file opened and closed in this one would drop the locks of
    // the engine's connections.
    static bool bytesHold(const std::string& path, const std::string& text) {
        for (const std::string& file : {path, path + "-wal"}) {
            if (!fs::exists(file)) continue;
            const std::string command = "grep -q -a -F '" + text + "' '" + file + "'";
            if (std::system(command.c_str()) == 0) return true;
        }
        return false;
    }

    // Sees an engine's quit begin: its destructor stops the watcher first. Only a stop once
    // the test armed it counts (a start stops the watcher of the one before).
    struct QuitSight {
        std::promise<void> begun;
        std::atomic<bool> armed{false};
    };

    static void seeTheQuit(EngineServices& s, QuitSight& sight) {
        class QuitSignal final : public FileWatcher {
          public:
            explicit QuitSignal(QuitSight& sight) : sight_(sight) {}
            void start() override {}
            void stop() override {
                if (sight_.armed.exchange(false)) sight_.begun.set_value();
            }

          private:
            QuitSight& sight_;
        };
        s.makeWatcher = [&sight](FileWatcher::Options) -> std::unique_ptr<FileWatcher> {
            return std::make_unique<QuitSignal>(sight);
        };
    }

    // A piece of work on the index queue that says when it is reached and then holds the
    // queue until it is released.
    struct Gate {
        std::promise<void> reached;
        std::promise<void> release;
        std::function<void()> onReach;

        void queueOn(SearchEngine& engine) {
            engine.indexQueue().async([this, waiting = release.get_future().share()] {
                if (onReach) onReach();
                reached.set_value();
                waiting.wait();
            });
        }
    };

    // Once the queue has reached the gate, quits the engine and, once the quit has begun, lets
    // the queue go on from the gate.
    static void quitAtTheGate(std::shared_ptr<SearchEngine>& engine, QuitSight& sight, Gate& gate) {
        gate.reached.get_future().wait();
        sight.armed = true;
        std::thread quit([&] { engine.reset(); });
        sight.begun.get_future().wait();
        gate.release.set_value();
        quit.join();
    }

    // The services of an engine over a data folder and defaults of a case's own.
    EngineServices servicesIn(const TempFolder& folder) {
        EngineServices s = services();
        s.dataFolder = folder.path();
        s.defaults = std::make_shared<DefaultsStore>(folder.file("defaults.json"));
        s.defaults->setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion);
        return s;
    }
};

// More rows out of step than the reconciliation looks at in one page: every one of them is
// brought to the settings, not the first page alone.
TEST_F(ReconciliationTest, EveryPageOfRowsOutOfStepIsBroughtToTheSettings) {
    constexpr int notes = 700; // more than the two pages of a start and its walk
    const std::string docs = folderOfNotes("docs", notes);
    struct Case {
        const char* name;
        bool contentsBefore;
        bool contentsAfter;
        std::int64_t withText; // rows holding text after the next start
    };
    const Case cases[] = {
        {"contents switched off while the program was stopped", true, false, 0},
        {"contents switched on while the program was stopped", false, true, notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder caseData;
        TarvelloSettings settings = settingsFor({docs});
        settings.indexContents = c.contentsBefore;
        {
            auto engine = SearchEngine::create(ClipPolicy(), servicesIn(caseData));
            engine->start(settings);
            settleAll(*engine);
            ASSERT_EQ(figure(*engine, "SELECT COUNT(*) FROM files WHERE contents_read = 2"),
                      c.contentsBefore ? notes : 0);
        }
        settings.indexContents = c.contentsAfter;
        auto engine = SearchEngine::create(ClipPolicy(), servicesIn(caseData));
        engine->start(settings);
        settleAll(*engine);
        EXPECT_EQ(figure(*engine, "SELECT COUNT(*) FROM files WHERE contents_read = 2"), c.withText);
        EXPECT_EQ(contentMatches(*engine, "kiwi"), c.withText);
        EXPECT_EQ(figure(*engine, "SELECT COUNT(*) FROM files"), notes);
    }
}

// With question search off no passage run follows the walk: the start itself forgets the
// passages of a folder taken out of the settings while the program was stopped, before the
// walk ends (here it is held at its first file).
TEST_F(ReconciliationTest, PassagesOfAFolderTakenOutGoAtTheStartBeforeTheWalkEnds) {
    const std::string docs = folderOfNotes("docs", 2);
    const std::string other = folderOfNotes("other", 1);
    const std::string kept = docs + "/note 0.txt";
    const std::string gone = other + "/note 0.txt";
    {
        PassageStore passages(passageFile());
        for (const std::string& path : {kept, gone}) {
            PassageChunk chunk;
            chunk.text = "A passage of " + path;
            chunk.snippet = chunk.text;
            chunk.end = static_cast<std::int64_t>(chunk.text.size());
            passages.upsert(path, Date(kWritten), 7, {chunk}, false);
        }
    }
    TarvelloSettings settings = settingsFor({docs});
    settings.questionSearch = false;
    settings.semanticSearch = true;
    auto walk = std::make_shared<HeldWalk>();
    EngineServices s = services();
    s.openMeaningSearch = [walk](const std::string&) -> std::shared_ptr<MeaningSearch> { return walk; };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    engine->start(settings);
    walk->waitForRows(1); // the walk is writing its first file and goes no further
    engine->passagesQueue().drain();
    {
        PassageStore look(passageFile());
        EXPECT_FALSE(look.fileInfo(gone).has_value()) << "forgotten by the start";
        EXPECT_TRUE(look.fileInfo(kept).has_value());
    }
    walk->letEveryRowPass();
    settleAll(*engine);
}

// Rows of a folder taken out of the settings go a page at a time, each page committed: work
// queued meanwhile runs between two pages, and a quit leaves the rest to the next start.
TEST_F(ReconciliationTest, ALargeRemovalGoesAPageAtATimeAndAQuitLeavesTheRestToTheNextStart) {
    const std::string docs = folderOfNotes("docs", 1);
    const std::string dropped = files.file("dropped");
    constexpr std::int64_t rows = 2 * SearchEngine::removalPage + 500;
    {
        FileIndex planted(data.file(SearchEngine::indexFileName));
        planted.transaction([&] {
            for (std::int64_t i = 0; i < rows; ++i)
                planted.upsert(
                    FileRecord::make(dropped + "/file " + std::to_string(i) + ".txt", 1, Date(kWritten)),
                    std::string("fig"), {}, true);
        });
    }
    const std::string left =
        "SELECT COUNT(*) FROM files WHERE path >= '" + dropped + "/' AND path < '" + dropped + "0'";

    // The engine's destructor stops the watcher first: that says the quit has begun.
    std::promise<void> quitting;
    int watchersStopped = 0;
    class QuitSignal final : public FileWatcher {
      public:
        explicit QuitSignal(std::function<void()> stopped) : stopped_(std::move(stopped)) {}
        void start() override {}
        void stop() override { stopped_(); }

      private:
        std::function<void()> stopped_;
    };
    EngineServices s = services();
    s.makeWatcher = [&](FileWatcher::Options) -> std::unique_ptr<FileWatcher> {
        return std::make_unique<QuitSignal>([&] {
            if (++watchersStopped == 1) quitting.set_value();
        });
    };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));

    // The queue is held until the start, its walk and the test's own work are all queued.
    std::promise<void> go;
    std::promise<void> quitBegun;
    engine->indexQueue().async([waiting = go.get_future().share()] { waiting.wait(); });
    engine->start(settingsFor({docs}));
    std::promise<void> looked;
    std::int64_t leftBetweenPages = -1;
    engine->indexQueue().async([&, running = engine.get(), begun = quitBegun.get_future().share()] {
        leftBetweenPages = figure(*running, left);
        looked.set_value();
        begun.wait(); // the quit begins while this work runs, between two pages
    });
    go.set_value();
    looked.get_future().wait();

    std::thread quit([&] { engine.reset(); });
    quitting.get_future().wait();
    quitBegun.set_value();
    quit.join();
    EXPECT_EQ(leftBetweenPages, rows - SearchEngine::removalPage) << "the first page went, then other work";

    FileIndex look(data.file(SearchEngine::indexFileName), FileIndex::Access::readOnly);
    EXPECT_EQ(integerOf(look, left), rows - SearchEngine::removalPage) << "the quit took no other page";

    auto next = makeEngine();
    next->start(settingsFor({docs}));
    settleAll(*next);
    EXPECT_EQ(figure(*next, left), 0);
    EXPECT_EQ(contentMatches(*next, "fig"), 0);
    EXPECT_EQ(contentMatches(*next, "kiwi"), 1);
}

// An edit handed over on the way out takes out the first page of its rows, whatever else is
// under way: alone, or while a larger removal has its next page queued (that page then takes
// the small folder's rows and no other of the larger one's).
TEST_F(ReconciliationTest, TheFirstPageOfEachRemovalIsTakenOnTheWayOut) {
    struct Case {
        const char* name;
        bool largeRemoval; // a folder of many rows goes at the start
        bool editAfterQuitBegins; // the edit's work runs once the quit has begun
    };
    const Case cases[] = {
        {"a small folder alone, its work running as the quit begins", false, true},
        {"a small folder while a larger removal has a page queued", true, false},
        {"both, the small folder's work running as the quit begins", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder caseData;
        const std::string number = std::to_string(&c - cases);
        const std::string docs = folderOfNotes("docs " + number, 1);
        const std::string small = folderOfNotes("small " + number, 30);
        const std::string large = files.file("large");
        constexpr std::int64_t rows = 2 * SearchEngine::removalPage + 500;
        EngineServices s = servicesIn(caseData);
        QuitSight sight;
        seeTheQuit(s, sight);
        if (c.largeRemoval) {
            FileIndex planted(caseData.file(SearchEngine::indexFileName));
            planted.transaction([&] {
                for (std::int64_t i = 0; i < rows; ++i)
                    planted.upsert(
                        FileRecord::make(large + "/file " + std::to_string(i) + ".txt", 1, Date(kWritten)),
                        std::string("fig"), {}, true);
            });
        }
        auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
        std::promise<void> go;
        engine->indexQueue().async([waiting = go.get_future().share()] { waiting.wait(); });
        const TarvelloSettings before = settingsFor({docs, small});
        const TarvelloSettings after = settingsFor({docs});
        engine->start(before);
        Gate gate;
        std::int64_t smallAtTheGate = -1;
        gate.onReach = [&, running = engine.get()] { smallAtTheGate = figure(*running, rowsUnder(small)); };
        if (c.editAfterQuitBegins) gate.queueOn(*engine);
        engine->settingsChanged(before, after);
        if (!c.editAfterQuitBegins) gate.queueOn(*engine);
        go.set_value();
        quitAtTheGate(engine, sight, gate);
        EXPECT_EQ(smallAtTheGate, 30) << "the walk found the small folder, and no page took it before the quit";

        FileIndex look(caseData.file(SearchEngine::indexFileName), FileIndex::Access::readOnly);
        EXPECT_EQ(integerOf(look, rowsUnder(small)), 0) << "the small folder is gone when the program is";
        EXPECT_EQ(integerOf(look, rowsUnder(large)), c.largeRemoval ? rows - SearchEngine::removalPage : 0)
            << "the larger removal took its first page and no other";
    }
}

// A folder added back while its rows go a page at a time keeps the rows not yet taken: the
// pages still queued take none of them.
TEST_F(ReconciliationTest, AFolderAddedBackDuringItsRemovalKeepsTheRowsNotYetTaken) {
    const std::string docs = folderOfNotes("docs", 1);
    constexpr std::int64_t notes = 2 * SearchEngine::removalPage + 500;
    const std::string back = folderOfNotes("back", static_cast<int>(notes));
    const TarvelloSettings with = settingsFor({docs, back});
    const TarvelloSettings without = settingsFor({docs});
    auto engine = makeEngine();
    engine->start(with);
    settleAll(*engine);
    ASSERT_EQ(figure(*engine, rowsUnder(back)), notes);
    const std::int64_t highestID = figure(*engine, "SELECT MAX(id) FROM files");

    // Both edits are handed over before the first page is taken.
    std::promise<void> go;
    engine->indexQueue().async([waiting = go.get_future().share()] { waiting.wait(); });
    engine->settingsChanged(with, without);
    engine->settingsChanged(without, with);
    go.set_value();
    settleAll(*engine);

    EXPECT_EQ(figure(*engine, rowsUnder(back)), notes) << "the walk puts back the first page's rows";
    EXPECT_EQ(figure(*engine, rowsUnder(back) + " AND id <= " + std::to_string(highestID)),
              notes - SearchEngine::removalPage)
        << "the rows the first page did not take are the rows the folder had";
}

// A switch of the contents empties the index at once, whatever it holds; the rows it set aside
// go a page at a time between other work, so a quit leaves them to the next start, which takes
// them out, leaving none of their text readable in the file.
TEST_F(ReconciliationTest, AnEmptyingCutShortByAQuitIsFinishedByTheNextStart) {
    const std::string docs = folderOfNotes("docs", 1);
    constexpr std::int64_t rows = 3 * SearchEngine::removalPage;
    QuitSight sight;
    EngineServices s = services();
    seeTheQuit(s, sight);
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    TarvelloSettings on = settingsFor({docs});
    on.indexContents = true;
    TarvelloSettings off = on;
    off.indexContents = false;
    engine->start(on);
    settleAll(*engine);
    // Rows of the same folder no walk has looked at yet, with a word of their own.
    engine->indexQueue().sync([&] {
        engine->writer().transaction([&] {
            for (std::int64_t i = 0; i < rows; ++i)
                engine->writer().upsert(
                    FileRecord::make(docs + "/planted " + std::to_string(i) + ".txt", 1, Date(kWritten)),
                    std::string("figwortish " + std::to_string(i)), {}, true);
        });
    });
    ASSERT_EQ(contentMatches(*engine, "figwortish"), rows);

    std::promise<void> go;
    engine->indexQueue().async([waiting = go.get_future().share()] { waiting.wait(); });
    engine->settingsChanged(on, off);
    Gate gate;
    std::int64_t rowsAtTheGate = -1;
    gate.onReach = [&, running = engine.get()] { rowsAtTheGate = figure(*running, "SELECT COUNT(*) FROM files"); };
    gate.queueOn(*engine);
    go.set_value();
    quitAtTheGate(engine, sight, gate);
    EXPECT_EQ(rowsAtTheGate, 1) << "emptied at once: the walk that followed found the note alone";

    const std::string indexFile = data.file(SearchEngine::indexFileName);
    {
        // What the quit left: the rows set aside, out of every search, still to be taken out.
        FileIndex look(indexFile, FileIndex::Access::readOnly);
        std::vector<std::string> aside;
        {
            FileIndex::Statement tables =
                look.prepared("SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'files_*'");
            while (tables.step())
                aside.push_back(tables.text(0));
        }
        std::int64_t left = 0;
        for (const std::string& table : aside)
            left += integerOf(look, "SELECT COUNT(*) FROM \"" + table + "\"");
        EXPECT_GT(left, 0) << "the quit did not wait for the emptying to end";
        EXPECT_EQ(integerOf(look, "SELECT COUNT(*) FROM files WHERE path GLOB '*planted*'"), 0);
    }

    auto next = makeEngine();
    next->start(off);
    settleAll(*next);
    EXPECT_EQ(figure(*next, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB '*emptied*'"), 0)
        << "the next start took out what was set aside";
    EXPECT_EQ(figure(*next, "SELECT COUNT(*) FROM files"), 1);
    EXPECT_FALSE(bytesHold(indexFile, "figwortish"));
}

// The rows an emptying set aside go a page at a time, each page queued behind the work that
// came meanwhile: work queued while they go waits for one page at most, whatever the index held.
TEST_F(ReconciliationTest, TheRowsAnEmptyingSetAsideGoAPageAtATimeBetweenOtherWork) {
    const std::string docs = folderOfNotes("docs", 1);
    constexpr std::int64_t rows = 3 * SearchEngine::removalPage;
    auto engine = makeEngine();
    TarvelloSettings on = settingsFor({docs});
    on.indexContents = true;
    TarvelloSettings off = on;
    off.indexContents = false;
    engine->start(on);
    settleAll(*engine);
    plantRows(docs, rows, "figwortish"); // rows no walk has looked at yet

    // A look at the rows set aside, queued again behind each page (on the index queue).
    std::vector<std::int64_t> seen;
    std::function<void()> look = [&, running = engine.get()] {
        std::int64_t left = 0;
        std::vector<std::string> aside;
        {
            FileIndex::Statement tables = running->writer().prepared(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'files_emptied_*'");
            while (tables.step())
                aside.push_back(tables.text(0));
        }
        for (const std::string& table : aside)
            left += integerOf(running->writer(), "SELECT COUNT(*) FROM \"" + table + "\"");
        seen.push_back(left);
        if (left > 0) running->indexQueue().async(look);
    };
    engine->settingsChanged(on, off);
    engine->indexQueue().async(look);
    settleAll(*engine);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), rows + 1) << "the look came before the first page";
    EXPECT_EQ(seen.back(), 0);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1] - seen[i], SearchEngine::removalPage) << "one page at most between two looks";
    EXPECT_EQ(figure(*engine, "SELECT COUNT(*) FROM sqlite_master WHERE name GLOB '*emptied*'"), 0);
    EXPECT_EQ(figure(*engine, "SELECT COUNT(*) FROM files"), 1);
}

// A merge of the full-text index a quit left owed (a folder's rows taken out, their words still
// in the file) is resumed by the next start, even when no walk follows (the position resumed; the
// walk a watcher asks for later comes behind the merge): the words of the folder taken out stay
// readable in the file no longer than the start.
TEST_F(ReconciliationTest, TheStartResumesTheMergeAQuitLeftOwed) {
    const std::string docs = folderOfNotes("docs", 1);
    const std::string secret = files.file("secret");
    TarvelloSettings settings = settingsFor({docs});
    settings.indexContents = true;
    settings.questionSearch = false;
    {
        auto engine = makeEngine();
        engine->start(settings);
        settleAll(*engine);
    }
    ASSERT_TRUE(defaults->getString(CatchUpLedger::eventIDKey).has_value()) << "the next start resumes";
    const std::string indexFile = data.file(SearchEngine::indexFileName);
    plantRows(secret, 40, "zqsaffronish");
    {
        // What a removal whose merge a quit cut short leaves: the rows gone, the merge owed.
        FileIndex index(indexFile);
        for (const pathranges::Range& range : pathranges::trees({secret}))
            index.removeRange(range);
        ASSERT_TRUE(index.mergeOwed());
    }
    ASSERT_TRUE(bytesHold(indexFile, "saffron")) << "the words are still in the file";

    auto engine = makeEngine();
    engine->start(settings);
    settleAll(*engine);
    EXPECT_FALSE(bytesHold(indexFile, "saffron")) << "merged away at the start";
    engine->indexQueue().sync([&] { EXPECT_FALSE(engine->writer().mergeOwed()); });
    EXPECT_EQ(contentMatches(*engine, "kiwi"), 1);
}

// A folder taken out while the program runs, or left out while it was stopped (question
// search off, so no passage run follows): once its rows and passages are gone, nothing of its
// text can be read in the index's file, the passage store's or their logs.
TEST_F(ReconciliationTest, NothingOfAFolderTakenOutCanBeReadInTheFiles) {
    const std::string docs = folderOfNotes("docs", 1);
    const std::string secret = files.file("secret");
    fs::create_directories(secret);
    for (int i = 0; i < 40; ++i)
        writeFile(secret + "/note " + std::to_string(i) + ".txt",
                  "zqsaffronish alphaword" + std::to_string(i) + "x kept apart");
    struct Case {
        const char* name;
        bool whileRunning;
    };
    const Case cases[] = {{"taken out while the program runs", true},
                          {"left out while the program was stopped", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder caseData;
        TarvelloSettings with = settingsFor({docs, secret});
        with.indexContents = true;
        with.questionSearch = false;
        TarvelloSettings without = with;
        without.roots = {docs};
        {
            PassageStore passages(caseData.file(PassageStore::fileName));
            for (int i = 0; i < 40; ++i) {
                PassageChunk chunk;
                chunk.text = "The zqsaffronish alphaword" + std::to_string(i) + "x of a private note";
                chunk.snippet = chunk.text;
                chunk.end = static_cast<std::int64_t>(chunk.text.size());
                passages.upsert(secret + "/note " + std::to_string(i) + ".txt", Date(kWritten), 7, {chunk}, false);
            }
        }
        const std::string indexFile = caseData.file(SearchEngine::indexFileName);
        const std::string passageStore = caseData.file(PassageStore::fileName);
        auto engine = SearchEngine::create(ClipPolicy(), servicesIn(caseData));
        engine->start(with);
        settleAll(*engine);
        ASSERT_EQ(contentMatches(*engine, "zqsaffronish"), 40);
        ASSERT_TRUE(bytesHold(indexFile, "saffron")) << "the files read are the ones that hold the text";
        ASSERT_TRUE(bytesHold(passageStore, "saffron"));
        if (c.whileRunning) {
            engine->settingsChanged(with, without);
        } else {
            engine.reset();
            engine = SearchEngine::create(ClipPolicy(), servicesIn(caseData));
            engine->start(without);
        }
        settleAll(*engine);
        ASSERT_EQ(figure(*engine, rowsUnder(secret)), 0);
        ASSERT_EQ(PassageStore(passageStore).fileCount(), 0);
        for (const char* word : {"saffron", "alphaword1x", "alphaword2"}) {
            EXPECT_FALSE(bytesHold(indexFile, word)) << word;
            EXPECT_FALSE(bytesHold(passageStore, word)) << word;
        }
        engine.reset();
    }
}

// An index written before rows said whether their contents were read: its rows say it from
// the first start of this version on, so that the settings hold for them as for any other.
TEST_F(ReconciliationTest, RowsOfAnOlderIndexAreHeldToTheSettings) {
    const std::string docs = files.file("docs");
    fs::create_directories(docs);
    const std::string read = docs + "/read.txt";
    const std::string unread = docs + "/unread.txt";
    writeFile(read, "kiwi");
    writeFile(unread, "mango");
    struct Case {
        const char* name;
        bool contents;
        std::int64_t kiwi, mango; // files whose stored text holds the word after the start
    };
    const Case cases[] = {
        {"contents off: the text held goes", false, 0, 0},
        {"contents on: what was never read is read once", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder caseData;
        {
            // The older index: one file read with its text, one stored while contents were off.
            FileIndex older(caseData.file(SearchEngine::indexFileName));
            older.upsert(FileRecord::make(docs, 0, Date(kWritten), true), std::nullopt);
            older.upsert(FileRecord::make(read, 4, Date(kWritten)), std::string("kiwi"));
            older.upsert(FileRecord::make(unread, 5, Date(kWritten)), std::nullopt);
            older.execute("DROP INDEX files_unread; DROP INDEX files_text; DROP INDEX files_off; "
                          "ALTER TABLE files DROP COLUMN contents_read; PRAGMA user_version = 0;");
        }
        auto engine = SearchEngine::create(ClipPolicy(), servicesIn(caseData));
        TarvelloSettings settings = settingsFor({docs});
        settings.indexContents = c.contents;
        engine->start(settings);
        settleAll(*engine);
        EXPECT_EQ(contentMatches(*engine, "kiwi"), c.kiwi);
        EXPECT_EQ(contentMatches(*engine, "mango"), c.mango);
        EXPECT_EQ(figure(*engine, "SELECT COUNT(*) FROM files"), 3);
    }
}

} // namespace
} // namespace tarvello::testing
