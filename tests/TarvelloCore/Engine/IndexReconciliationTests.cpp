// The start holding the index to the settings over real folders: every page of rows out of
// step, the passages of a folder taken out while the walk has not begun to end, a large
// removal taken a page at a time, and the rows of an index written before rows said whether
// their contents were read.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Passages/PassageStore.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Index/IndexQueries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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
