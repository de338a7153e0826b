/*
 * Runs a SearchEngine over a data folder and checks what it keeps, replaces or deletes there: a
 * damaged index, learned uses and the clipboard history, along with the status line it reports.
 * Much of the engine's work happens on its index queue, so the tests drain that queue, or run a
 * block on it with sync, before they look at the outcome. Main-thread work and delayed saves wait
 * until a test calls main->runAll or fireSave, which lets it place other steps in between. A
 * restart is played by making another engine over the same folder.
 */
#include "Engine/SearchEngine.h"

#include "Clipboard/ClipHistoryFile.h"
#include "Index/FileIndex.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Support/KilledMidWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace tarvello {
namespace {

using testing::EngineTest;
using testing::Gate;

// An absent file reads as "<missing>", so a comparison with expected text fails with a clear
// message, while a check that some old text is gone passes whether the file was replaced or
// removed.
std::string contents(const std::string& path) {
    return fileio::readFile(path).value_or("<missing>");
}

// MARK: Opening the index

TEST(SearchEngineDamage, OnlySqlErrorsNamingDamageCount) {
    // Both the kind of error and its text decide: "file is not a database" counts as damage from a
    // statement but not from a failed open. A locked database is in use, not broken, and must not
    // be set aside.
    const struct {
        IndexError error;
        bool damage;
    } cases[] = {
        {IndexError::sql("file is not a database"), true},
        {IndexError::sql("database disk image is malformed"), true},
        {IndexError::sql("fts5: corrupt structure"), true},
        {IndexError::sql("database is locked"), false},
        {IndexError::sql("File Is Not A Database"), false}, // the test is case-sensitive
        {IndexError::open("file is not a database"), false},
        {IndexError::open("unable to open database file"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchEngine::isDamage(c.error), c.damage) << c.error.message();
}

TEST_F(EngineTest, DamagedIndexIsSetAsideAndRebuilt) {
    const std::string index = data.file("index.db");
    // SQLite recognises a database by the header at the start of the file. 8192 letters have none,
    // so the file is refused as not being a database.
    const std::string garbage(8192, 'g');
    // writeAtomically gives back something that tests false on success, so ASSERT_FALSE here means
    // the file was written.
    ASSERT_FALSE(fileio::writeAtomically(index, garbage));
    ASSERT_FALSE(fileio::writeAtomically(index + "-wal", "old wal"));
    ASSERT_FALSE(fileio::writeAtomically(index + "-wal.damaged", "an older damaged wal"));
    ASSERT_FALSE(fileio::writeAtomically(index + ".damaged", "an older damaged copy"));
    ASSERT_FALSE(fileio::writeAtomically(index + "-shm.damaged", "an older damaged shm"));

    auto engine = makeEngine();

    EXPECT_EQ(contents(index + ".damaged"), garbage) << "the older copy is replaced";
    // Either outcome is accepted: a new copy with other content, or no file at all, which contents
    // reports as "<missing>".
    EXPECT_NE(contents(index + "-wal.damaged"), "an older damaged wal")
        << "an older copy goes even when SQLite removed the log it could not use";
    // The test wrote no "-shm" file beside the index, so nothing can replace this older copy. It
    // has to be removed all the same, or it would sit beside a set-aside index it does not belong
    // to.
    EXPECT_FALSE(fileio::exists(index + "-shm.damaged"));
    const std::string path = addFile(*engine, "Budget.xlsx");
    std::int64_t count = 0;
    // The writer is used on the index queue and the reader under its lock; the tests keep to the
    // same rule as the engine's other callers of these two.
    engine->indexQueue().sync([&] { count = engine->writer().count(); });
    EXPECT_EQ(count, 1);
    std::lock_guard lock(engine->readerLock());
    EXPECT_TRUE(engine->reader().contains(path)) << "the reader sees the fresh index";
}

TEST_F(EngineTest, AnIndexThatCannotBeOpenedIsNotMovedAndCreationFails) {
    // A directory in the index's place cannot be opened as a database. That is an open error,
    // which isDamage does not count, so the engine has to throw and leave the entry where it is.
    std::filesystem::create_directory(data.file("index.db"));
    EXPECT_THROW(makeEngine(), IndexError);
    EXPECT_TRUE(fileio::isDirectory(data.file("index.db")));
    EXPECT_FALSE(fileio::exists(data.file("index.db.damaged")));
}

TEST_F(EngineTest, AHealthyIndexKeepsItsFilesAcrossARestart) {
    std::string path;
    {
        // The inner block destroys the first engine before the second one opens the same files.
        auto engine = makeEngine();
        path = addFile(*engine, "Notes.txt");
    }
    auto engine = makeEngine();
    std::lock_guard lock(engine->readerLock());
    EXPECT_TRUE(engine->reader().contains(path));
    EXPECT_FALSE(fileio::exists(data.file("index.db.damaged")));
}

// Pages damaged behind a sound header: the index opens, and only a statement that reads
// them finds the damage.
class DamagedPagesTest : public EngineTest {
  protected:
    void buildIndexWithDamagedPages() {
        {
            // The index lives in its own block so that it is closed before its file is overwritten
            // below. The 3000 rows make the file large enough for the damage to cover many pages.
            FileIndex index(data.file("index.db"));
            index.beginBatch();
            for (int i = 0; i < 3000; ++i) {
                const std::string name = "Quarterly report " + std::to_string(i) + ".txt";
                index.upsert(FileRecord::make("/home/ann/Reports/" + name, 100, Date(kNow)),
                             "the text of report number " + std::to_string(i));
            }
            index.commitBatch();
        }
        const auto size = std::filesystem::file_size(data.file("index.db"));
        // Opening for both reading and writing keeps the present content; with out alone the
        // stream would empty the file first.
        std::fstream file(data.file("index.db"), std::ios::in | std::ios::out | std::ios::binary);
        // The noise starts a quarter of the way in and covers half the file: of 1,000,000 bytes,
        // those from 250,000 up to 750,000. The first quarter, with the header, stays sound, which
        // is why the index still opens.
        file.seekp(static_cast<std::streamoff>(size / 4));
        const std::string noise(size / 2, '\xA5');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    std::string marker() const { return data.file(SearchEngine::damageMarkerName); }
};

TEST_F(DamagedPagesTest, DamageFoundInUseIsConfirmedAtTheNextStartAndSetAside) {
    buildIndexWithDamagedPages();
    {
        auto engine = makeEngine();
        EXPECT_FALSE(fileio::exists(data.file("index.db.damaged"))) << "the open saw nothing wrong";
        engine->indexQueue().sync([&] {
            // Between them the two sums read through the files table and the stored blocks of the
            // text index, so they are bound to meet the damaged pages. A lookup of a single row
            // could miss them.
            EXPECT_THROW(engine->writer().execute("SELECT sum(length(path)) FROM files; "
                                                  "SELECT sum(length(block)) FROM fts_data;"),
                         IndexError);
        });
        // The test does not write the marker itself: the engine leaves it when the statement
        // fails. It carries the finding over to the next start.
        EXPECT_TRUE(fileio::exists(marker())) << "the damage is remembered";
        EXPECT_FALSE(fileio::exists(data.file("index.db.damaged"))) << "one statement sets nothing aside";
    }

    // This start finds the marker, and its check confirms the damage: the index is moved away and
    // the marker goes with it, so a later start does not suspect the fresh index. The 3000 old
    // rows are gone, which leaves a count of 1 after the file added below.
    auto engine = makeEngine();
    EXPECT_TRUE(fileio::exists(data.file("index.db.damaged")));
    EXPECT_FALSE(fileio::exists(marker()));
    const std::string path = addFile(*engine, "Budget.xlsx");
    std::lock_guard lock(engine->readerLock());
    EXPECT_TRUE(engine->reader().contains(path));
    EXPECT_EQ(engine->reader().count(), 1) << "a fresh index";
}

TEST_F(EngineTest, ARecordedDamageThatTheCheckDoesNotConfirmKeepsTheIndex) {
    std::string path;
    {
        auto engine = makeEngine();
        path = addFile(*engine, "Notes.txt");
    }
    // The marker is planted over a sound index, with a text that isDamage would accept. Only the
    // check at the start can tell that nothing is wrong; it has to drop the marker, or every later
    // start would repeat the check.
    ASSERT_FALSE(fileio::writeAtomically(data.file(SearchEngine::damageMarkerName),
                                         "database disk image is malformed\n"));

    auto engine = makeEngine();
    EXPECT_FALSE(fileio::exists(data.file(SearchEngine::damageMarkerName)));
    EXPECT_FALSE(fileio::exists(data.file("index.db.damaged")));
    std::lock_guard lock(engine->readerLock());
    EXPECT_TRUE(engine->reader().contains(path));
}

// MARK: Status line

TEST_F(EngineTest, StatusLineReachesTheCallbackOnTheMainThread) {
    auto engine = makeEngine();
    std::vector<std::string> seen;
    engine->onStatusChange = [&] { seen.push_back(engine->status()); };
    EXPECT_EQ(engine->status(), "Starting");
    addFile(*engine, "a.txt");
    addFile(*engine, "b.txt");
    addFile(*engine, "c.txt");

    engine->updateStatus();
    // Draining finishes the work on the index queue, but the new line then waits for the main
    // thread, which runs nothing until runAll. The old status therefore still stands.
    engine->indexQueue().drain();
    EXPECT_TRUE(seen.empty()) << "composed on the index queue, stored only on the main thread";
    EXPECT_EQ(engine->status(), "Starting");

    main->runAll();
    EXPECT_EQ(seen, std::vector<std::string>{"3 items indexed"});
    EXPECT_EQ(engine->status(), "3 items indexed");
}

// Each call of count answers 100 more than the last, so the figure in the status line shows how
// often the engine has asked: 100 after one call, 200 after two. The other methods are only there
// to satisfy the interface and add nothing to a search.
class CountingMeaning : public MeaningSearch {
  public:
    std::int64_t count() override { return ++asked * 100; }
    std::optional<std::vector<float>> embed(std::string_view) override { return std::nullopt; }
    std::vector<Neighbour> nearest(const std::vector<float>&, int, double) override { return {}; }
    std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>&, const Lookup&, int,
                          double, double) override {
        return lexical;
    }
    int asked = 0;
};

TEST_F(EngineTest, StatusLineNamesUnreadableFoldersAndCachesTheMeaningCount) {
    auto engine = makeEngine();
    auto meaning = std::make_shared<CountingMeaning>();
    engine->setMeaningSearch(meaning);
    addFile(*engine, "a.txt");
    std::vector<std::string> lines;
    engine->indexQueue().sync([&] {
        // The unreadable folders and refreshStatus are both touched on the index queue, so the
        // whole sequence runs in one block there and nothing else on the queue can come between
        // the steps.
        engine->unreadable() = {"/srv/private", "/srv/secret"};
        lines.push_back(engine->refreshStatus());
        // 59 s after the first count the kept value of 100 is still used. The further 2 s make it
        // 61 s, past the limit of 60, so the count is asked for again and gives 200.
        clock->advance(59);
        lines.push_back(engine->refreshStatus());
        clock->advance(2);
        lines.push_back(engine->refreshStatus());
    });
    EXPECT_EQ(lines[0], "1 item indexed, 2 folders the system did not allow, and 100 with meaning vectors");
    EXPECT_EQ(lines[1], lines[0]) << "the count is kept for 60 s";
    EXPECT_EQ(lines[2], "1 item indexed, 2 folders the system did not allow, and 200 with meaning vectors");
    // The lines composed above also wait for the main thread; once all of them have been delivered
    // the newest is the one that stays.
    main->runAll();
    EXPECT_EQ(engine->status(), lines[2]);
}

// MARK: Learning

std::int64_t scalar(SearchEngine& engine, const std::string& sql, const std::string& value) {
    // A result of -1 would mean that the block did not finish. A query without a row gives 0, so a
    // missing usage row and a count of zero look the same to the caller.
    std::int64_t result = -1;
    engine.indexQueue().sync([&] {
        FileIndex::Statement row = engine.writer().prepared(sql);
        row.bind({value});
        result = row.step() ? row.integer(0) : 0;
    });
    return result;
}

TEST_F(EngineTest, UsedResultsAreLearnedOnTheIndexQueue) {
    auto engine = makeEngine();
    const std::string report = addFile(*engine, "Report.pdf");
    const std::string notes = addFile(*engine, "Notes.txt");
    engine->recordUse(report, "rep");
    engine->recordUse(report, "rep");
    // Opened without a query: the use itself still counts, but there is no typed text to tie the
    // choice to.
    engine->recordUse(notes, "");
    engine->indexQueue().drain();

    EXPECT_EQ(scalar(*engine, "SELECT count FROM usage WHERE path = ?", report), 2);
    EXPECT_EQ(scalar(*engine, "SELECT count FROM usage WHERE path = ?", notes), 1);
    // SUM over no rows is NULL in SQL, and COALESCE turns that into 0. The two uses of the report
    // under "rep" add up to 2, whether they share a row or not.
    EXPECT_EQ(scalar(*engine, "SELECT COALESCE(SUM(count), 0) FROM choices WHERE path = ?", report), 2);
    EXPECT_EQ(scalar(*engine, "SELECT COUNT(*) FROM choices WHERE path = ?", notes), 0)
        << "an empty query records no choice";

    // Forgetting is queued like learning, so the queue is drained again before the table is read.
    engine->forgetLearning();
    engine->indexQueue().drain();
    EXPECT_EQ(scalar(*engine, "SELECT COUNT(*) FROM usage WHERE path = ?", report), 0);
}

// MARK: History saving

std::vector<std::string> savedTexts(const std::string& path) {
    // An absent file and one that cannot be decoded both give an empty list. Tests that need to
    // know whether the file is there ask fileio::exists as well.
    std::vector<std::string> texts;
    if (auto data = fileio::readFile(path))
        if (auto items = ClipHistoryFile::decode(*data))
            for (const ClipItem& item : *items)
                texts.push_back(item.text);
    return texts;
}

// Puts the text into the history in memory only. Nothing reaches the disk until the test schedules
// a save or flushes, and the time passed in becomes the age that pruning goes by.
void copy(SearchEngine& engine, const std::string& text, Date now) {
    SeededRandomSource random(7);
    engine.clips().record(text, std::nullopt, {}, now, ClipPolicy(), random);
}

TEST_F(EngineTest, HistorySaveWaitsForTheLastCopyAndSurvivesARestart) {
    {
        auto engine = makeEngine();
        copy(*engine, "first", Date(kNow));
        engine->scheduleClipSave(ClipPolicy());
        copy(*engine, "second", Date(kNow + 1));
        engine->scheduleClipSave(ClipPolicy());
        // Both calls reached the timer, but the second replaced the first, so one pending save
        // remains and a single write holds both texts.
        EXPECT_EQ(timer->scheduled, 2);
        EXPECT_EQ(timer->delay, std::chrono::milliseconds(2000));
        EXPECT_FALSE(fileio::exists(engine->clipsPath())) << "nothing is written before the delay";

        EXPECT_TRUE(fireSave());
        EXPECT_FALSE(fireSave()) << "the second copy replaced the first save";
        // Firing the timer only hands the save to the index queue; the file is there once the
        // queue has been drained.
        engine->indexQueue().drain();
        EXPECT_EQ(savedTexts(engine->clipsPath()), (std::vector<std::string>{"second", "first"}));
    }
    auto engine = makeEngine();
    // The second engine reads the file at its start and keeps the order, newest first.
    ASSERT_EQ(engine->clips().items.size(), 2u);
    EXPECT_EQ(engine->clips().items[0].text, "second");
}

// Copies 1.2 s apart never leave the 2 s quiet wait: the file is written all the same, at
// most 5 s after the oldest copy it does not hold, so that a crash loses only the newest.
TEST_F(EngineTest, ASteadyRunOfCopiesIsWrittenWithinFiveSeconds) {
    auto engine = makeEngine();
    std::optional<double> due; // when the pending save runs, in seconds after kNow
    std::vector<double> writtenAt;
    for (int i = 0; i < 12; ++i) {
        const double at = 1.2 * i;
        // Plays the timer: a save that falls due before the next copy is run first. The small
        // margin absorbs rounding in the sums of 1.2. With copies at 0, 1.2, 2.4, 3.6 and 4.8 s,
        // the last delay is cut to 0.2 s, so the save is due at 5.0 and runs before the copy at
        // 6.0.
        if (due && *due <= at + 1e-9) {
            ASSERT_TRUE(fireSave());
            engine->indexQueue().drain();
            writtenAt.push_back(*due);
            due.reset();
        }
        // The clock moves with the copies because the delay depends on how long the oldest unsaved
        // copy has waited.
        clock->set(Date(kNow + at));
        copy(*engine, "copy " + std::to_string(i), Date(kNow + at));
        engine->scheduleClipSave(ClipPolicy());
        due = at + std::chrono::duration<double>(timer->delay).count();
        EXPECT_LE(timer->delay, std::chrono::milliseconds(2000));
    }
    // Killed right after the last copy: the file holds every copy older than 5 s.
    ASSERT_EQ(writtenAt.size(), 2u);
    EXPECT_NEAR(writtenAt[0], 5.0, 0.01) << "5 s after the first copy";
    EXPECT_NEAR(writtenAt[1], 11.0, 0.01) << "5 s after the first copy the first write missed";
    const auto saved = savedTexts(engine->clipsPath());
    // The second write comes at 11.0 s, after the copy at 10.8, and holds copies 0 to 9. Those at
    // 12.0 and 13.2 are still only in memory.
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_EQ(saved.front(), "copy 9");

    // The quiet wait still ends a run: the last two are written 2 s after the last copy.
    EXPECT_NEAR(*due, 13.2 + 2.0, 0.01);
    EXPECT_TRUE(fireSave());
    engine->indexQueue().drain();
    EXPECT_EQ(savedTexts(engine->clipsPath()).size(), 12u);
}

TEST_F(EngineTest, FlushWritesAtOnceAndDropsThePendingSave) {
    auto engine = makeEngine();
    copy(*engine, "quit soon", Date(kNow));
    engine->scheduleClipSave(ClipPolicy());
    engine->flushClips();
    // Read without draining the queue: flushClips has to have written the file by the time it
    // returns, since the program may end right after it.
    EXPECT_EQ(savedTexts(engine->clipsPath()), std::vector<std::string>{"quit soon"});
    EXPECT_FALSE(fireSave());
}

TEST_F(EngineTest, ClearingCannotBeUndoneByASaveAlreadyUnderWay) {
    auto engine = makeEngine();
    copy(*engine, "meeting notes", Date(kNow));
    engine->scheduleClipSave(ClipPolicy());

    // The index queue is busy (a scan, say) when the save's delay runs out.
    Gate busy;
    // The gate holds the index queue inside this block until it is opened. Waiting for entry makes
    // sure the queue is really occupied, so the save fired next has to line up behind it.
    engine->indexQueue().async([&] { busy.pass(); });
    busy.waitUntilEntered();
    ASSERT_TRUE(fireSave());

    // The user clears the history meanwhile.
    engine->clips().clear(true);
    // The queue is still blocked, so this flush has to write without waiting for its turn there;
    // otherwise the test would hang here.
    engine->flushClips();
    EXPECT_TRUE(savedTexts(engine->clipsPath()).empty());

    busy.open();
    // Now the older save gets its turn. It was fired before the clearing and has to notice that a
    // newer state has been written.
    engine->indexQueue().drain();
    EXPECT_TRUE(savedTexts(engine->clipsPath()).empty()) << "the older save must not bring items back";

    auto restarted = makeEngine();
    EXPECT_TRUE(restarted->clips().items.empty());
}

TEST_F(EngineTest, ClearingWaitsForAWriteInProgressAndWritesLast) {
    // The counter and the gate are declared before the engine, so they are destroyed after it and
    // the references held by the write function stay valid.
    std::atomic<int> writes{0};
    Gate writing;
    EngineServices s = services();
    s.writeClips = [&](const ClipStore& store, const std::string& path, const ClipPolicy& policy) {
        // Only the first write stops at the gate. The counter is raised before the wait, so a
        // later write sees 1 or more and goes straight through.
        if (writes++ == 0) writing.pass();
        store.write(path, policy);
    };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    copy(*engine, "old", Date(kNow));
    engine->scheduleClipSave(ClipPolicy());
    ASSERT_TRUE(fireSave());
    writing.waitUntilEntered(); // the old save is writing now

    engine->clips().clear(true);
    // The flush has to wait for the write in progress, which cannot end before the gate opens.
    // Called on this thread it would block before reaching open, so it gets a thread of its own.
    std::thread flusher([&] { engine->flushClips(); });
    writing.open();
    flusher.join();
    engine->indexQueue().drain();
    // The flush may begin just before or just after the gate opens. In both orders there are two
    // writes and the empty history is the last one.
    EXPECT_EQ(writes.load(), 2);
    EXPECT_TRUE(savedTexts(engine->clipsPath()).empty());
}

TEST_F(EngineTest, SwitchingToMemoryOnlyDeletesTheFileForGood) {
    auto engine = makeEngine();
    copy(*engine, "kept on disk", Date(kNow));
    engine->flushClips();
    ASSERT_TRUE(fileio::exists(engine->clipsPath()));

    copy(*engine, "one more", Date(kNow + 1));
    engine->scheduleClipSave(ClipPolicy());
    Gate busy;
    // The same arrangement as in the clearing test: a save that has already been fired waits
    // behind the blocked queue while the settings change.
    engine->indexQueue().async([&] { busy.pass(); });
    busy.waitUntilEntered();
    ASSERT_TRUE(fireSave());

    TarvelloSettings before;
    before.clipboard = ClipPolicy();
    TarvelloSettings after = before;
    after.clipboard.memoryOnly = true;
    engine->settingsChanged(before, after);
    // The file has to be gone as soon as settingsChanged returns, although the index queue is
    // still held up.
    EXPECT_FALSE(fileio::exists(engine->clipsPath()));

    busy.open();
    engine->indexQueue().drain();
    EXPECT_FALSE(fileio::exists(engine->clipsPath())) << "the older save must not write the file again";
    // No policy is passed to flushClips, so this shows that the engine goes by the new settings
    // from now on.
    engine->flushClips();
    EXPECT_FALSE(fileio::exists(engine->clipsPath())) << "memory-only history is never written";
}

TEST_F(EngineTest, MemoryOnlyHistoryAtLaunchDeletesTheFile) {
    {
        auto engine = makeEngine();
        copy(*engine, "from before", Date(kNow));
        engine->flushClips();
    }
    // The file was written under the default policy. Starting with memory-only must neither load
    // its items nor leave it on disk.
    ClipPolicy memoryOnly;
    memoryOnly.memoryOnly = true;
    auto engine = makeEngine(memoryOnly);
    EXPECT_TRUE(engine->clips().items.empty());
    EXPECT_FALSE(fileio::exists(engine->clipsPath()));
}

// A history that cannot be read is moved aside at start, and the engine says where, so the
// user can be told.
TEST_F(EngineTest, AnUnreadableHistoryIsSetAsideAndTheEngineSaysWhere) {
    // The engine made here is a temporary and is gone at the end of the statement, before the
    // broken file is written.
    EXPECT_EQ(makeEngine()->clipHistorySetAside(), std::nullopt) << "no file: nothing set aside";
    // The JSON breaks off inside an item, as after an incomplete write, so it cannot be decoded.
    ASSERT_FALSE(fileio::writeAtomically(data.file(ClipStore::fileName), "{\"items\": [{\"id\""));
    auto engine = makeEngine();
    EXPECT_TRUE(engine->clips().items.empty());
    ASSERT_TRUE(engine->clipHistorySetAside());
    // The bytes are moved unchanged, which leaves the user a chance to recover something from them
    // by hand.
    EXPECT_EQ(contents(*engine->clipHistorySetAside()), "{\"items\": [{\"id\"");
    EXPECT_TRUE(engine->clipHistorySetAside()->starts_with(data.file("clips.json.damaged-")));
}

// A save of the history ended half-way (a kill, a logout) leaves a partial copy holding
// clipboard text beside the file. The next start removes it, and so do clearing the history
// and making it memory-only, after which no clipboard text may stay on disk.
TEST_F(EngineTest, PartialCopiesOfTheHistoryGoAtStartAndWhenItIsClearedOrMadeMemoryOnly) {
    // Made before the engine runs, by saves killed half-way in a folder of their own; moved in
    // where and when each step needs them.
    testing::TempFolder staging;
    ClipStore history;
    SeededRandomSource random(3);
    history.items.push_back(
        {Uuid::random(random), "secret " + std::string(100'000, 's'), Date(kNow), std::nullopt, false});
    // Seven partial copies cover the three steps below: 3 for the start, 2 for clearing and 2 for
    // the switch to memory-only.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(
            testing::killedMidWrite([&] { history.write(staging.file(ClipStore::fileName), ClipPolicy()); }));
    std::vector<std::string> partial;
    for (const auto& entry : std::filesystem::directory_iterator(staging.path()))
        partial.push_back(entry.path().filename().string());
    // Seven entries in all mean that each killed write left one partial copy and none got as far
    // as the finished file.
    ASSERT_EQ(partial.size(), 7u);
    // Takes names from the end of the list, so no copy is used twice. The move is a rename, which
    // works only while both folders are on the same file system.
    auto moveIn = [&](std::size_t count) {
        for (std::size_t i = 0; i < count && !partial.empty(); ++i) {
            std::filesystem::rename(staging.file(partial.back()), data.file(partial.back()));
            partial.pop_back();
        }
    };
    // Counts by the name prefix alone: each comparison adds 1 or 0. The check for 3 before the
    // engine starts proves that the prefix fits the real names, so a later 0 means something.
    auto left = [&] {
        std::size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(data.path()))
            found += entry.path().filename().string().starts_with("clips.json.tmp-");
        return found;
    };

    moveIn(3);
    // Partial copies of the other files the engine writes there go too; what is not one stays.
    ASSERT_FALSE(fileio::writeAtomically(data.file("index-names.bin.tmp-Ab12Cd"), "names"));
    ASSERT_FALSE(fileio::writeAtomically(data.file("poison.txt.tmp-Zz9Yy8"), "/srv/a"));
    // The ending has the same form, but the engine writes no notes.txt, so the name in front of it
    // has to decide.
    ASSERT_FALSE(fileio::writeAtomically(data.file("notes.txt.tmp-Ab12Cd"), "not ours"));
    ASSERT_EQ(left(), 3u);
    auto engine = makeEngine();
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(fileio::exists(data.file("index-names.bin.tmp-Ab12Cd")));
    EXPECT_FALSE(fileio::exists(data.file("poison.txt.tmp-Zz9Yy8")));
    EXPECT_EQ(contents(data.file("notes.txt.tmp-Ab12Cd")), "not ours");

    copy(*engine, "kept until cleared", Date(kNow));
    engine->flushClips();
    // Moved in after the start, so the clean-up at the start cannot be what removes them.
    moveIn(2);
    engine->clearClips(ClipPolicy());
    EXPECT_EQ(left(), 0u);
    EXPECT_TRUE(engine->clips().items.empty());
    EXPECT_TRUE(savedTexts(engine->clipsPath()).empty());

    // Two more, for the same reason: clearing has already removed the earlier ones, so the switch
    // has to find these itself.
    moveIn(2);
    TarvelloSettings before;
    before.clipboard = ClipPolicy();
    TarvelloSettings after = before;
    after.clipboard.memoryOnly = true;
    engine->settingsChanged(before, after);
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(fileio::exists(engine->clipsPath()));
}

// A history that could not be read was set aside at start with the text it held. Clearing the
// history, or making it memory-only (at once, or at the next start when the program ended
// before it heard of the switch), removes those copies too, so no clipboard text stays on disk;
// what only looks like one stays.
TEST_F(EngineTest, SetAsideCopiesOfTheHistoryGoWhenItIsClearedOrMadeMemoryOnly) {
    enum class Step { cleared, madeMemoryOnly, startedMemoryOnly };
    const struct {
        const char* name;
        Step step;
    } cases[] = {
        {"cleared", Step::cleared},
        {"made memory-only", Step::madeMemoryOnly},
        {"memory-only at the next start", Step::startedMemoryOnly},
    };
    // The text breaks off inside a string, so every start over it fails to decode the history and
    // sets it aside.
    const std::string damaged = R"({"items": [{"text": "my bank PIN 4711 private")";
    // Near misses: a copy's name has to match as a whole, from its first character to its last.
    // Here the stamp is absent, one digit short or followed by something else, the counter is 1,
    // has a leading zero or is no number, or the words around the stamp differ. Deleting any of
    // these would destroy a file that is not the program's.
    const std::vector<std::string> others = {
        "clips.json.damaged",
        "clips.json.damaged-20250615T150640Z.txt",
        "clips.json.damaged-2025061T150640Z",
        "clips.json.damaged-20250615T150640Z-1",
        "clips.json.damaged-20250615T150640Z-02",
        "clips.json.damaged-20250615T150640Z-x",
        "clips.json.unreadable-20250615T150640Z",
        "xclips.json.damaged-20250615T150640Z",
        "notes.json.damaged-20250615T150640Z",
        "index.db.damaged",
    };
    ClipPolicy memoryOnly;
    memoryOnly.memoryOnly = true;
    for (const auto& c : cases) {
        // Each case begins with an empty folder. remove_all is used because the case before leaves
        // a directory behind as well as files.
        for (const auto& entry : std::filesystem::directory_iterator(data.path()))
            std::filesystem::remove_all(entry.path());
        // Two starts over a history that cannot be read: two copies, the second under a name of its own.
        std::vector<std::string> copies;
        for (int i = 0; i < 2; ++i) {
            // Written anew for each round, because the start before has moved the file away. The
            // test does not advance its clock between the two starts, so the time alone may not
            // tell the copies apart.
            ASSERT_FALSE(fileio::writeAtomically(data.file(ClipStore::fileName), damaged));
            const std::optional<std::string> aside = makeEngine()->clipHistorySetAside();
            ASSERT_TRUE(aside) << c.name;
            EXPECT_EQ(contents(*aside), damaged);
            copies.push_back(*aside);
        }
        ASSERT_NE(copies[0], copies[1]);
        for (const std::string& name : others)
            ASSERT_FALSE(fileio::writeAtomically(data.file(name), "theirs"));
        // Copies that are no plain file of the program's: a folder, and a link to a file elsewhere.
        std::filesystem::create_directory(data.file("clips.json.damaged-20250615T010101Z"));
        // This name and the directory's fit the pattern exactly, so only the kind of entry can
        // save them. The link's target lies in another folder, where a deletion that followed the
        // link would show.
        ASSERT_FALSE(fileio::writeAtomically(files.file("linked.txt"), "linked"));
        std::filesystem::create_symlink(files.file("linked.txt"),
                                        data.file("clips.json.damaged-20250615T020202Z"));

        auto engine = makeEngine();
        copy(*engine, "copied since", Date(kNow));
        // The flush puts a current history file on disk, so its absence after a switch to
        // memory-only shows that it was deleted.
        engine->flushClips();
        switch (c.step) {
        case Step::cleared:
            engine->clearClips(ClipPolicy());
            EXPECT_TRUE(savedTexts(engine->clipsPath()).empty()) << c.name;
            break;
        case Step::madeMemoryOnly: {
            TarvelloSettings before;
            TarvelloSettings after = before;
            after.clipboard = memoryOnly;
            engine->settingsChanged(before, after);
            EXPECT_FALSE(fileio::exists(engine->clipsPath())) << c.name;
            break;
        }
        case Step::startedMemoryOnly:
            // The assignment alone would build the new engine before destroying the old one. The
            // reset ends the first run before the next start.
            engine.reset();
            engine = makeEngine(memoryOnly);
            EXPECT_FALSE(fileio::exists(engine->clipsPath())) << c.name;
            break;
        }
        // Both copies have to go, the first one and the one under the extra name.
        for (const std::string& copy : copies)
            EXPECT_FALSE(fileio::exists(copy)) << c.name << ": " << copy;
        for (const std::string& name : others)
            EXPECT_EQ(contents(data.file(name)), "theirs") << c.name << ": " << name;
        EXPECT_TRUE(fileio::isDirectory(data.file("clips.json.damaged-20250615T010101Z"))) << c.name;
        // is_symlink looks at the link itself and not at its target, so it notices if the link was
        // removed.
        EXPECT_TRUE(std::filesystem::is_symlink(data.file("clips.json.damaged-20250615T020202Z"))) << c.name;
        EXPECT_EQ(contents(files.file("linked.txt")), "linked") << c.name;
    }
}

TEST_F(EngineTest, HistoryIsPrunedWhenLoaded) {
    {
        auto engine = makeEngine();
        // One day old against forty days old: the test relies on the default policy's age limit
        // lying between the two.
        copy(*engine, "recent", Date(kNow - 86400));
        copy(*engine, "ancient", Date(kNow - 40 * 86400));
        engine->flushClips();
    }
    auto engine = makeEngine();
    ASSERT_EQ(engine->clips().items.size(), 1u);
    EXPECT_EQ(engine->clips().items[0].text, "recent");
}

} // namespace
} // namespace tarvello
