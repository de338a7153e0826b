// Passage catch-up over a passage store on disk with a scripted document reader: what is
// read, what is kept, what is forgotten, and why a run ends early.

#include "Engine/PassageIndexer.h"
#include "Indexing/ExtractionGuard.h"
#include "Localization/Localization.h"
#include "Passages/PassageChunker.h"
#include "Passages/PassageStore.h"
#include "Support/Text.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace tarvello::testing {
namespace {

using StoredFile = FileIndex::StoredFile;

class PassageIndexerTest : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }

    // Reads the texts of `documents`; a path without a text reads as nothing.
    PassageIndexer indexer(std::int64_t maxBytes = PassageIndexer::defaultMaxBytes,
                           std::int64_t maxFiles = PassageIndexer::defaultMaxFiles) {
        return PassageIndexer(
            store, guard, maxBytes, maxFiles,
            [this](const std::string& path, const std::string&, std::int64_t) -> std::optional<ChunkedText> {
                std::lock_guard lock(mutex);
                ++reads[path];
                auto found = documents.find(path);
                if (found == documents.end()) return std::nullopt;
                return PassageChunker::chunk(found->second, false);
            },
            std::chrono::milliseconds(0));
    }

    PassageIndexer::CatchUp over(PassageIndexer::Listing listing) {
        PassageIndexer::CatchUp input;
        input.list = [listing] { return listing; };
        input.progress = [this](const std::string& text) { progress.push_back(text); };
        return input;
    }

    int readsOf(const std::string& path) {
        std::lock_guard lock(mutex);
        return reads[path];
    }

    TempFolder folder;
    PassageStore store{folder.file(PassageStore::fileName)};
    ExtractionGuard guard{folder.file("guard")};
    std::mutex mutex;
    std::map<std::string, std::string> documents;
    std::map<std::string, int> reads;
    std::vector<std::string> progress;
};

TEST_F(PassageIndexerTest, ReadsNewAndChangedDocumentsAndForgetsThoseThatLeftTheIndex) {
    documents["/d/a.txt"] = "The lighthouse keeper wrote about storms.";
    documents["/d/b.md"] = "Notes on tides and harbour walls.";
    std::vector<StoredFile> listed = {
        {"/d/a.txt", Date(200), 40}, {"/d/b.md", Date(100), 30}, {"/d/empty.txt", Date(50), 0}};
    PassageIndexer passages = indexer();

    PassageIndexer::Summary first = passages.catchUp(over(listed));
    EXPECT_EQ(first, (PassageIndexer::Summary{2, 1, 0, 3, std::nullopt, false}));
    EXPECT_EQ(store.fileCount(), 3) << "the unreadable document is recorded without passages";
    EXPECT_EQ(store.fileInfo("/d/empty.txt")->chunkCount, 0);

    // Nothing changed: nothing is read again, not even the document without text.
    PassageIndexer::Summary second = passages.catchUp(over(listed));
    EXPECT_EQ(second, (PassageIndexer::Summary{0, 0, 0, 3, std::nullopt, false}));
    EXPECT_EQ(readsOf("/d/a.txt"), 1);
    EXPECT_EQ(readsOf("/d/empty.txt"), 1);

    // a.txt is edited, b.md leaves the index.
    documents["/d/a.txt"] = "The keeper later wrote about fog.";
    listed = {{"/d/a.txt", Date(300), 35}, {"/d/empty.txt", Date(50), 0}};
    PassageIndexer::Summary third = passages.catchUp(over(listed));
    EXPECT_EQ(third, (PassageIndexer::Summary{1, 0, 1, 2, std::nullopt, false}));
    EXPECT_EQ(readsOf("/d/a.txt"), 2);
    EXPECT_EQ(store.allPaths(), (std::vector<std::string>{"/d/a.txt", "/d/empty.txt"}));
    std::vector<std::int64_t> fog = store.matchChunkIDs("\"fog\"", 10);
    EXPECT_EQ(fog.size(), 1u);
    EXPECT_TRUE(store.matchChunkIDs("\"storms\"", 10).empty()) << "the old passages are replaced";
}

TEST_F(PassageIndexerTest, AFailedListingOrAnOwedWalkForgetsNothing) {
    documents["/d/a.txt"] = "kept words";
    PassageIndexer passages = indexer();
    passages.catchUp(over(std::vector<StoredFile>{{"/d/a.txt", Date(1), 10}}));
    ASSERT_EQ(store.fileCount(), 1);

    PassageIndexer::Summary failed = passages.catchUp(over(std::nullopt));
    EXPECT_EQ(failed.forgotten, 0);
    EXPECT_EQ(failed.stoppedFor, "could not read the file index");
    EXPECT_FALSE(failed.pausedForEnergy);
    EXPECT_EQ(store.fileCount(), 1);

    PassageIndexer::CatchUp owed = over(std::vector<StoredFile>{});
    owed.mayForget = false;
    EXPECT_EQ(passages.catchUp(owed).forgotten, 0);
    EXPECT_EQ(store.fileCount(), 1);

    // A listing that truly is empty (every folder removed) forgets everything.
    EXPECT_EQ(passages.catchUp(over(std::vector<StoredFile>{})).forgotten, 1);
    EXPECT_EQ(store.fileCount(), 0);
}

TEST_F(PassageIndexerTest, AStoreFailureLeavesTheDocumentToBeReadAgain) {
    documents["/d/a.txt"] = "words that cannot be stored today";
    PassageIndexer passages = indexer();
    // The disk is full for passages (a failing insert stands for it).
    store.run("CREATE TEMP TRIGGER full BEFORE INSERT ON chunk BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::vector<StoredFile> listed = {{"/d/a.txt", Date(1), 10}};

    PassageIndexer::Summary failed = passages.catchUp(over(listed));
    EXPECT_EQ(failed.indexed, 0);
    EXPECT_EQ(failed.skipped, 1);
    EXPECT_FALSE(store.fileInfo("/d/a.txt")) << "not recorded as a document without passages";

    store.run("DROP TRIGGER temp.full");
    PassageIndexer::Summary later = passages.catchUp(over(listed));
    EXPECT_EQ(later.indexed, 1);
    EXPECT_GT(store.fileInfo("/d/a.txt")->chunkCount, 0);
}

TEST_F(PassageIndexerTest, StopsForTheStopRequestEnergyAndTheDiskLimit) {
    std::vector<StoredFile> listed;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/d/" + std::to_string(i) + ".txt";
        documents[path] = "words of document " + std::to_string(i);
        listed.push_back({path, Date(10 - i), 10});
    }
    {
        PassageIndexer passages = indexer();
        PassageIndexer::CatchUp input = over(listed);
        input.shouldStop = [this] { return store.fileCount() >= 1; }; // stop once one is stored
        PassageIndexer::Summary summary = passages.catchUp(input);
        EXPECT_EQ(summary.stoppedFor, "stopped");
        EXPECT_FALSE(summary.pausedForEnergy);
        EXPECT_EQ(summary.indexed, 1);
    }
    {
        PassageIndexer passages = indexer();
        PassageIndexer::CatchUp input = over(listed);
        input.energy = [] { return EnergyPolicy::Verdict(EnergyPolicy::Pause{"too hot"}); };
        PassageIndexer::Summary summary = passages.catchUp(input);
        EXPECT_EQ(summary.stoppedFor, "paused to save battery or cool down");
        EXPECT_TRUE(summary.pausedForEnergy);
        EXPECT_EQ(summary.indexed, 0);
    }
    {
        PassageIndexer passages = indexer(/*maxBytes=*/1);
        PassageIndexer::Summary summary = passages.catchUp(over(listed));
        EXPECT_EQ(summary.stoppedFor, "reached the disk limit");
        EXPECT_EQ(summary.total, 3);
    }
}

// A full disk pauses the run at once, whether the free-space probe says so before a
// document is read or the store finds out while writing: no document is read for nothing.
TEST_F(PassageIndexerTest, AFullDiskPausesTheRunAndReadsNothingForNothing) {
    std::vector<StoredFile> listed;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/d/" + std::to_string(i) + ".txt";
        for (int word = 0; word < 3000; ++word)
            documents[path] += "word" + std::to_string(word) + " of document " + std::to_string(i) + ". ";
        listed.push_back({path, Date(10 - i), 10});
    }
    const std::string line =
        "Question search paused: the disk is full. Free some space and Tarvello will carry on.";
    PassageIndexer passages = indexer();
    {
        PassageIndexer::CatchUp input = over(listed);
        input.diskFull = [] { return true; };
        PassageIndexer::Summary summary = passages.catchUp(input);
        EXPECT_EQ(summary.stoppedFor, line);
        EXPECT_TRUE(summary.pausedForFullDisk);
        EXPECT_EQ(readsOf("/d/0.txt"), 0);
    }
    {
        // The database may not grow (SQLite's own "database or disk is full").
        store.run("PRAGMA max_page_count = 1");
        PassageIndexer::CatchUp input = over(listed);
        input.diskFull = [] { return false; };
        PassageIndexer::Summary summary = passages.catchUp(input);
        EXPECT_EQ(summary.stoppedFor, line);
        EXPECT_TRUE(summary.pausedForFullDisk);
        EXPECT_EQ(summary.indexed, 0);
        EXPECT_EQ(readsOf("/d/0.txt"), 1);
        EXPECT_EQ(readsOf("/d/1.txt"), 0) << "the documents after the failed write wait";
        EXPECT_FALSE(store.fileInfo("/d/0.txt")) << "not recorded as a document without passages";
        EXPECT_TRUE(progress.empty());
    }
    // Room again: the run goes on where it stopped.
    store.run("PRAGMA max_page_count = 1000000");
    PassageIndexer::Summary summary = passages.catchUp(over(listed));
    EXPECT_FALSE(summary.stoppedFor);
    EXPECT_EQ(summary.indexed, 3);
}

TEST_F(PassageIndexerTest, TakesOnlyTheNewestFilesAndReportsProgressEveryTwenty) {
    std::vector<StoredFile> listed;
    for (int i = 0; i < 45; ++i) {
        const std::string path = "/d/" + std::to_string(i) + ".txt";
        documents[path] = "document number " + std::to_string(i);
        listed.push_back({path, Date(1000 - i), 10});
    }
    PassageIndexer passages = indexer(PassageIndexer::defaultMaxBytes, /*maxFiles=*/41);
    PassageIndexer::Summary summary = passages.catchUp(over(listed));
    EXPECT_EQ(summary.total, 41);
    EXPECT_EQ(summary.indexed, 41);
    EXPECT_EQ(readsOf("/d/41.txt"), 0);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Reading documents: 20 of 41", "Reading documents: 40 of 41"}));
}

TEST_F(PassageIndexerTest, AReadingGivenUpForAStopIsNotRecorded) {
    const std::vector<StoredFile> listed = {{"/d/slow.txt", Date(1), 10}};
    std::atomic<bool> stop{false};
    PassageIndexer passages(
        store, guard, PassageIndexer::defaultMaxBytes, PassageIndexer::defaultMaxFiles,
        [&stop](const std::string&, const std::string&, std::int64_t) -> std::optional<ChunkedText> {
            stop = true; // the user stops while the document is read
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return std::nullopt;
        },
        std::chrono::milliseconds(0));
    PassageIndexer::CatchUp input = over(listed);
    input.shouldStop = [&stop] { return stop.load(); };
    PassageIndexer::Summary summary = passages.catchUp(input);
    EXPECT_EQ(summary.stoppedFor, "stopped");
    EXPECT_FALSE(store.fileInfo("/d/slow.txt")) << "read again by the next run";
    EXPECT_FALSE(guard.isPoisoned("/d/slow.txt"));
}

// The program dies while it stores a document's passages: the files it may write are
// limited, so the first write of the passages past the limit kills it (SIGXFSZ). The
// document was read to its end, in the helper or in the program; its cutting and storing
// still count against it, so the next start makes it a suspect and a second crash poisons
// it. The start after that no longer reads it.
TEST(PassageIndexerCrashTest, ACrashWhileStoringIsBlamedOnTheDocument) {
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {{"read in the helper", "/d/notes.rtf"},
                                     {"read in the program", "/d/notes.md"}};
    // Passages of long tokens: about 8 KB each, far more than the limit lets the store write.
    std::vector<std::string> tokens;
    for (int i = 0; i < 3000; ++i)
        tokens.push_back("token" + std::to_string(10'000 + i) + std::string(50, 'q'));
    const std::string document = text::join(tokens, " ");
    constexpr rlim_t fileLimit = 200 * 1024;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string guardFolder = folder.file("guard");
        const std::vector<StoredFile> listed = {
            {c.path, Date(1), static_cast<std::int64_t>(document.size())}};
        auto start = [&] {
            PassageStore store(folder.file(PassageStore::fileName));
            ExtractionGuard guard(guardFolder);
            PassageIndexer passages(
                store, guard, PassageIndexer::defaultMaxBytes, PassageIndexer::defaultMaxFiles,
                [&](const std::string&, const std::string&, std::int64_t) -> std::optional<ChunkedText> {
                    return PassageChunker::chunk(document, true);
                },
                std::chrono::milliseconds(0),
                [&](const std::string&, const std::string&, std::int64_t, const std::function<bool()>&) {
                    return DocumentReading{document, ReadingEnd::finished};
                });
            PassageIndexer::CatchUp input;
            input.list = [&] { return PassageIndexer::Listing(listed); };
            return passages.catchUp(input);
        };
        auto startWithLimitedFiles = [&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit files{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &files);
            start();
            std::_Exit(0);
        };

        EXPECT_EXIT(startWithLimitedFiles(), ::testing::KilledBySignal(SIGXFSZ), "");
        {
            ExtractionGuard next(guardFolder);
            EXPECT_EQ(next.suspects(), (std::set<std::string>{c.path}));
            EXPECT_FALSE(next.isPoisoned(c.path));
        }
        EXPECT_EXIT(startWithLimitedFiles(), ::testing::KilledBySignal(SIGXFSZ), "");
        {
            ExtractionGuard next(guardFolder);
            EXPECT_TRUE(next.isPoisoned(c.path));
        }
        const PassageIndexer::Summary summary = start();
        EXPECT_EQ(summary.skipped, 1) << "recorded without passages";
        EXPECT_EQ(summary.indexed, 0);
    }
}

// The program is killed (at logout, say) while it reads a document: the next start makes
// the document a suspect. Read and stored to its end by that start, it is a suspect no
// more, so when the document has changed and a kill comes again while it is read, that
// is a first crash again: the document is a suspect, not poisoned, and is read at the
// start after.
TEST(PassageIndexerCrashTest, ADocumentReadAndStoredAfterACrashIsNoLongerASuspect) {
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {{"read in the helper", "/d/notes.rtf"},
                                     {"read in the program", "/d/notes.md"}};
    const std::string document = "The lighthouse keeper logged nine storms in March.";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string guardFolder = folder.file("guard");
        auto start = [&](Date modified, bool killWhileReading) {
            PassageStore store(folder.file(PassageStore::fileName));
            ExtractionGuard guard(guardFolder);
            PassageIndexer passages(
                store, guard, PassageIndexer::defaultMaxBytes, PassageIndexer::defaultMaxFiles,
                [&](const std::string&, const std::string&, std::int64_t) -> std::optional<ChunkedText> {
                    if (killWhileReading) std::raise(SIGKILL);
                    return PassageChunker::chunk(document, true);
                },
                std::chrono::milliseconds(0),
                [&](const std::string&, const std::string&, std::int64_t, const std::function<bool()>&) {
                    if (killWhileReading) std::raise(SIGKILL);
                    return DocumentReading{document, ReadingEnd::finished};
                });
            const std::vector<StoredFile> listed = {
                {c.path, modified, static_cast<std::int64_t>(document.size())}};
            PassageIndexer::CatchUp input;
            input.list = [&] { return PassageIndexer::Listing(listed); };
            return passages.catchUp(input);
        };
        auto killedWhileReading = [&](Date modified) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            start(modified, true);
            std::_Exit(0);
        };

        EXPECT_EXIT(killedWhileReading(Date(1)), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(ExtractionGuard(guardFolder).suspects(), (std::set<std::string>{c.path}));

        EXPECT_EQ(start(Date(1), false).indexed, 1);
        {
            ExtractionGuard next(guardFolder);
            EXPECT_TRUE(next.suspects().empty()) << "read and stored, yet still a suspect";
            EXPECT_FALSE(next.isPoisoned(c.path));
        }

        EXPECT_EXIT(killedWhileReading(Date(2)), ::testing::KilledBySignal(SIGKILL), "");
        {
            ExtractionGuard next(guardFolder);
            EXPECT_EQ(next.suspects(), (std::set<std::string>{c.path}));
            EXPECT_FALSE(next.isPoisoned(c.path)) << "poisoned by one crash while it was read";
        }
        EXPECT_EQ(start(Date(2), false).indexed, 1);
        EXPECT_TRUE(ExtractionGuard(guardFolder).suspects().empty());
    }
}

} // namespace
} // namespace tarvello::testing
