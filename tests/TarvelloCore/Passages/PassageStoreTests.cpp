/*
 * Tests the SQLite store that keeps documents as passages, with a full-text index and a table of
 * vectors beside them. A document is written whole by upsert, under its path, date and size; the
 * tests follow its passages, index entries and vectors when it is replaced or removed, or when a
 * write fails half-way. Searches go from an expression to passage ids and from ids to passages.
 * Tests of file behaviour use a real file in a temporary folder, others a store in memory, and raw
 * SQL reaches the tables directly where a test needs it.
 */
#include "Passages/PassageStore.h"

#include "Passages/PassageChunker.h"
#include "Support/PathRanges.h"
#include "Support/Text.h"
#include "Support/Utf8Prefix.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace tarvello {
namespace {

using testing::TempTree;

PassageChunk passage(std::int64_t seq, std::string text, std::optional<std::int64_t> page = std::nullopt,
                     std::optional<std::string> heading = std::nullopt) {
    // Offsets follow from seq, not from a real document: passage 2 starts at 200 and ends at 200
    // plus its length in bytes. The text is moved last because the end and the snippet are read
    // from it first.
    PassageChunk chunk;
    chunk.seq = seq;
    chunk.start = seq * 100;
    chunk.end = chunk.start + static_cast<std::int64_t>(text.size());
    chunk.page = page;
    chunk.heading = std::move(heading);
    chunk.snippet = text.substr(0, 10);
    chunk.text = std::move(text);
    return chunk;
}

std::int64_t vectorCount(PassageStore& store) {
    // A query without a value gives -1, so it cannot pass for an empty table.
    return store.scalarInt("SELECT COUNT(*) FROM vec").value_or(-1);
}

std::set<std::string> storedPaths(PassageStore& store) {
    auto paths = store.allPaths();
    return {paths.begin(), paths.end()};
}

// A store on a real file in a fresh folder.
class PassageStoreFile : public ::testing::Test {
  protected:
    // The order of these members matters: the folder must exist before the path in it, and the
    // path before the store. Destruction runs backwards, so the store closes its file before the
    // folder object goes.
    TempTree tree;
    std::string path = tree.path(PassageStore::fileName);
    PassageStore store{path};
};

TEST_F(PassageStoreFile, DatabaseAndItsCompanionsAreOwnerOnly) {
    // A write comes first so that the write-ahead log and its shared-memory file exist; the store
    // is still open, so SQLite has not removed them.
    store.upsert("/docs/a.txt", Date(100), 10, {passage(0, "alpha beta")}, false);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(::stat((path + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
    store.rows("PRAGMA journal_mode", {},
               [](const PassageStore::Row& row) { EXPECT_EQ(row.text(0), "wal"); });
}

TEST_F(PassageStoreFile, NeedsIndexingAfterDateSizeOrVersionChange) {
    EXPECT_TRUE(store.needsIndexing("/docs/a.txt", Date(1000), 10));
    ASSERT_TRUE(store.upsert("/docs/a.txt", Date(1000), 10, {passage(0, "alpha")}, false));
    struct Case {
        const char* name;
        double mtime;
        std::int64_t size;
        bool needs;
    };
    // The date may differ by a small tolerance, somewhere between 0.5 and 2 milliseconds, in
    // either direction; the size must match exactly.
    const std::vector<Case> cases = {
        {"same", 1000, 10, false},
        {"half a millisecond later", 1000.0005, 10, false},
        {"half a millisecond earlier", 999.9995, 10, false},
        {"two milliseconds later", 1000.002, 10, true},
        {"one byte larger", 1000, 11, true},
        {"one byte smaller", 1000, 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.needsIndexing("/docs/a.txt", Date(c.mtime), c.size), c.needs) << c.name;

    // Date and size still match here, so the outdated chunker version alone makes the document due
    // again.
    store.run("UPDATE file SET chunker_version = 0");
    EXPECT_TRUE(store.needsIndexing("/docs/a.txt", Date(1000), 10));
}

TEST_F(PassageStoreFile, UpsertWritesOnceAndReplacesAChangedDocumentWhole) {
    ASSERT_TRUE(
        store.upsert("/docs/a.txt", Date(1), 5, {passage(0, "old apple"), passage(1, "old banana")}, false));
    ASSERT_TRUE(store.upsert("/docs/b.txt", Date(1), 5, {passage(0, "other cherry")}, false));
    // Same path, date and size: upsert returns false and leaves the stored passages, so the count
    // stays at 2 + 1 = 3.
    EXPECT_FALSE(store.upsert("/docs/a.txt", Date(1), 5, {passage(0, "ignored")}, false));
    EXPECT_EQ(store.count(), 3);

    // The ids are taken before the replacement, so the test can later ask for passages that should
    // be gone and compare the other file's id.
    const auto otherIDs = store.matchChunkIDs("\"cherry\"", 10);
    ASSERT_EQ(otherIDs.size(), 1u);
    const auto oldIDs = store.matchChunkIDs("\"old\"", 10);
    ASSERT_EQ(oldIDs.size(), 2u);
    store.run("INSERT INTO vec(chunk_id, model, scale, v) VALUES(?, 'm', 1.0, ?)",
              {oldIDs[0], std::vector<std::uint8_t>{1, 2, 3}});
    store.run("INSERT INTO vec(chunk_id, model, scale, v) VALUES(?, 'm', 1.0, ?)",
              {otherIDs[0], std::vector<std::uint8_t>{4}});

    ASSERT_TRUE(store.upsert("/docs/a.txt", Date(2), 6, {passage(0, "new durian", 3, "Fruit")}, true));
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.fileCount(), 2);
    EXPECT_TRUE(store.matchChunkIDs("\"old\"", 10).empty()); // full-text rows went with the passages
    EXPECT_TRUE(store.chunks(oldIDs).empty());
    EXPECT_EQ(vectorCount(store), 1); // the old passage's vector went too; the other file's stays
    EXPECT_EQ(store.matchChunkIDs("\"cherry\"", 10), otherIDs);
    EXPECT_EQ(store.fileInfo("/docs/a.txt"), (PassageStore::FileInfo{1, true}));

    const auto newIDs = store.matchChunkIDs("\"durian\"", 10);
    ASSERT_EQ(newIDs.size(), 1u);
    auto chunks = store.chunks(newIDs);
    ASSERT_EQ(chunks.size(), 1u);
    // The end is 10 because "new durian" is ten bytes, and for the same reason the ten-byte
    // snippet equals the text. Page and heading come back as given.
    StoredChunk expected{newIDs[0], "/docs/a.txt", 0, 0, 10, 3, "Fruit", "new durian", "new durian"};
    EXPECT_EQ(chunks[0], expected);
}

TEST_F(PassageStoreFile, EmptyListRecordsTheDocumentWithoutPassages) {
    ASSERT_TRUE(store.upsert("/docs/a.txt", Date(1), 5, {passage(0, "apple")}, false));
    // An empty list still records path, date and size, so a document that yields no text is not
    // due again until it changes.
    ASSERT_TRUE(store.upsert("/docs/unreadable.pdf", Date(7), 70, {}, false));
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.fileCount(), 2);
    EXPECT_FALSE(store.needsIndexing("/docs/unreadable.pdf", Date(7), 70));
    EXPECT_EQ(store.fileInfo("/docs/unreadable.pdf"), (PassageStore::FileInfo{0, false}));
    EXPECT_EQ(store.fileInfo("/docs/none"), std::nullopt);
}

TEST_F(PassageStoreFile, RemovalByPathAndByTreeSparesSiblingNames) {
    // In byte order '-' and '.' come just before '/', and 's' after it. So Work-old and Work.txt
    // sort between "/a/Work" and "/a/Work/", and one plain range from the name to the end of its
    // tree would take them along.
    for (const char* p : {"/a/Work", "/a/Work/x.txt", "/a/Work/deep/y.md", "/a/Workshop/z.txt",
                          "/a/Work-old/w.txt", "/a/Work.txt", "/b/c.txt"})
        ASSERT_TRUE(store.upsert(p, Date(1), 1, {passage(0, std::string("text of ") + p)}, false));

    store.remove("/not/stored.txt"); // no error, no change
    EXPECT_EQ(store.fileCount(), 7);

    store.removeTree("");       // no folder: not every path
    store.removeTree("a/Work"); // relative: not a stored folder
    EXPECT_EQ(store.fileCount(), 7);

    store.removeTree("/a/Work/");
    EXPECT_EQ(storedPaths(store),
              (std::set<std::string>{"/a/Workshop/z.txt", "/a/Work-old/w.txt", "/a/Work.txt", "/b/c.txt"}));
    EXPECT_EQ(store.count(), 4);

    store.removeTree("/a/Workshop"); // without a trailing slash
    EXPECT_EQ(storedPaths(store), (std::set<std::string>{"/a/Work-old/w.txt", "/a/Work.txt", "/b/c.txt"}));

    store.remove("/b/c.txt");
    EXPECT_EQ(store.fileCount(), 2);

    store.removeTree("/");
    EXPECT_EQ(store.fileCount(), 0);
    EXPECT_EQ(store.count(), 0);
}

// The reconciliation's ranges: a folder's tree, and the open-ended last range of a complement
// (every path after the last folder the index covers).
TEST_F(PassageStoreFile, RemovalByRangesTakesEveryRangeUpToAnOpenEndedLast) {
    for (const char* p :
         {"/a/Work/x.txt", "/a/Workshop/z.txt", "/b/c.txt", "/home/ann/d.txt", "/srv/e.txt", "/zz/f.txt"})
        ASSERT_TRUE(store.upsert(p, Date(1), 1, {passage(0, std::string("text of ") + p)}, false));
    pathranges::Ranges ranges = pathranges::trees({"/a/Work"});
    // Continues the ordered list: the tree of "/a/Work" comes first, then everything from "/m" on.
    // "/srv" and "/zz" sort after "/m" and go, while "/home" sorts before it and stays.
    ranges.push_back({"/m", std::nullopt});
    store.removeRanges(ranges);
    EXPECT_EQ(storedPaths(store),
              (std::set<std::string>{"/a/Workshop/z.txt", "/b/c.txt", "/home/ann/d.txt"}));
    EXPECT_EQ(store.count(), 3);

    store.removeRanges(pathranges::complement(pathranges::trees({"/home/ann"})));
    EXPECT_EQ(storedPaths(store), (std::set<std::string>{"/home/ann/d.txt"}));
}

TEST_F(PassageStoreFile, ClearEmptiesDocumentsPassagesAndVectors) {
    ASSERT_TRUE(store.upsert("/docs/a.txt", Date(1), 5, {passage(0, "apple"), passage(1, "pear")}, false));
    auto ids = store.matchChunkIDs("\"apple\"", 5);
    ASSERT_EQ(ids.size(), 1u);
    store.run("INSERT INTO vec(chunk_id, model, scale, v) VALUES(?, 'm', 0.5, ?)",
              {ids[0], std::vector<std::uint8_t>{}});
    EXPECT_EQ(vectorCount(store), 1);
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.fileCount(), 0);
    EXPECT_EQ(vectorCount(store), 0);
    EXPECT_TRUE(store.matchChunkIDs("\"apple\"", 5).empty());
    EXPECT_TRUE(store.quickCheck());
}

TEST_F(PassageStoreFile, MatchingRanksByBm25AndRejectsBadExpressionsQuietly) {
    ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "budget budget budget review")}, false));
    ASSERT_TRUE(store.upsert("/d/2.txt", Date(1), 1,
                             {passage(0, "the budget and many other unrelated words here")}, false));
    ASSERT_TRUE(store.upsert("/d/3.txt", Date(1), 1, {passage(0, "Caf\u00E9 meetings were planned")}, false));

    // The first passage has "budget" three times in four words, the second once in eight, so bm25
    // puts the first ahead.
    auto ranked = store.matchChunkIDs("\"budget\"", 10);
    ASSERT_EQ(ranked.size(), 2u);
    auto first = store.chunks({ranked[0]});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].path, "/d/1.txt");
    EXPECT_EQ(store.matchChunkIDs("\"budget\"", 1).size(), 1u);

    // Porter stemming and diacritics removal.
    EXPECT_EQ(store.matchChunkIDs("\"cafe\" AND \"meeting\" AND \"plan\"", 10).size(), 1u);

    // A syntax error in the expression gives an empty list and no exception, so a caller cannot
    // tell it from a search without a match.
    for (const char* bad : {"\"unclosed", "AND", "budget NEAR(", "(", "*", "content:"})
        EXPECT_TRUE(store.matchChunkIDs(bad, 10).empty()) << bad;
}

TEST_F(PassageStoreFile, ChunksByIdsReturnOnlyExistingOnes) {
    ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "one"), passage(1, "two", 2)}, false));
    auto ids = store.matchChunkIDs("\"one\" OR \"two\"", 10);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(store.chunks({}).empty());
    EXPECT_TRUE(store.chunks({9999, 10000}).empty());
    auto mixed = store.chunks({ids[0], 9999, ids[1]});
    ASSERT_EQ(mixed.size(), 2u);
    // Unknown ids are skipped, so three ids gave two passages. Sorting by seq keeps the checks
    // independent of the order in which chunks() returns them.
    std::sort(mixed.begin(), mixed.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    EXPECT_EQ(mixed[0].text, "one");
    EXPECT_EQ(mixed[0].page, std::nullopt);
    EXPECT_EQ(mixed[0].heading, std::nullopt);
    EXPECT_EQ(mixed[1].text, "two");
    EXPECT_EQ(mixed[1].page, 2);
}

// Rows stored before passages were bounded in bytes (a letter with millions of marks made
// one passage of megabytes) are read back within the bounds of a passage made now.
TEST_F(PassageStoreFile, OversizedRowsOfAnEarlierVersionAreReadBackWithinTheBounds) {
    // One byte for "a" and two for each of the 100,000 marks make 200,001 bytes. Character
    // boundaries lie at odd lengths, so a cut at an even length would split a mark; the UTF-8
    // checks below catch that.
    std::string huge = "a";
    for (int i = 0; i < 100'000; ++i)
        huge += "\u0301";
    PassageChunk old = passage(0, huge);
    old.snippet = huge;
    store.upsert("/docs/old.rtf", Date(100), 10, {old, passage(1, "alpha beta")}, false);
    std::vector<std::int64_t> ids;
    store.rows("SELECT id FROM chunk", {},
               [&](const PassageStore::Row& row) { ids.push_back(row.integer(0)); });
    const std::vector<StoredChunk> read = store.chunks(ids);
    ASSERT_EQ(read.size(), 2u);
    for (const StoredChunk& chunk : read) {
        EXPECT_LE(chunk.text.size(), PassageChunker::maxTextBytes);
        EXPECT_LE(chunk.snippet.size(), PassageChunker::maxSnippetBytes);
        EXPECT_TRUE(text::isValidUtf8(chunk.text));
        EXPECT_TRUE(text::isValidUtf8(chunk.snippet));
        if (chunk.seq == 0) {
            EXPECT_EQ(chunk.text, std::string(text::bytePrefix(huge, PassageChunker::maxTextBytes)));
        } else {
            EXPECT_EQ(chunk.text, "alpha beta") << "an ordinary row is read as stored";
            EXPECT_EQ(chunk.snippet, "alpha beta");
        }
    }
}

TEST_F(PassageStoreFile, ReopeningFindsTheSchemaAndSizeCountsTheFiles) {
    ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "kept across opens")}, false));
    // A second connection to the same file, with the first still open, sees the committed
    // document; opening again must not reset the schema.
    PassageStore second(path);
    EXPECT_EQ(second.count(), 1);
    EXPECT_FALSE(second.needsIndexing("/d/1.txt", Date(1), 1));
    EXPECT_TRUE(second.quickCheck());

    struct stat info {};
    std::int64_t expected = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (::stat((path + suffix).c_str(), &info) == 0) expected += info.st_size;
    EXPECT_EQ(store.diskBytes(), expected);
    EXPECT_GT(expected, 0);
}

// A store whose full-text entries take a merge several steps (in pages of FTS5's smallest
// size), with half of its documents (under /gone/) removed.
void fillAndRemoveHalf(PassageStore& store, int documents) {
    // This insert is an FTS5 setting, not a row. It comes before the documents so that their
    // entries are written in small pages, which makes the merge long enough for several steps.
    store.run("INSERT INTO chunk_fts(chunk_fts, rank) VALUES('pgsz', 64)");
    for (const char* folder : {"/gone/", "/kept/"}) {
        for (int i = 0; i < documents; ++i) {
            std::vector<PassageChunk> chunks;
            for (int seq = 0; seq < 3; ++seq) {
                // The text depends on i, seq and word but not on the folder, so both halves hold
                // the same words. The factors scatter the numbers: with i and seq 0, word 1 gives
                // w104729 and word 2 gives 209458 % 200000, so w9458.
                std::string text;
                for (int word = 0; word < 60; ++word)
                    text += " w" + std::to_string((i * 7919 + seq * 31 + word * 104729) % 200'000);
                chunks.push_back(passage(seq, text));
            }
            store.upsert(folder + std::string("doc ") + std::to_string(i) + ".txt", Date(1), 5, chunks, false);
        }
    }
    // '0' is the character after '/' in ASCII, so the range up to "/gone0" takes every path that
    // begins with "/gone/".
    store.removeRanges({pathranges::Range{"/gone/", std::string("/gone0")}});
}

// Steps of the merge until it ends, at most `limit`, with `between` run after each step that
// leaves more; how many steps it took.
int mergeSteps(PassageStore& store, int limit, const std::function<void(int)>& between = {}) {
    // mergeTextStep returns true while work is left. The step that ends the merge is counted, but
    // the callback does not run after it. A merge still unfinished gives limit + 1, which a check
    // against the limit rejects.
    for (int step = 1; step <= limit; ++step) {
        if (!store.mergeTextStep()) return step;
        if (between) between(step);
    }
    return limit + 1;
}

// Passages written between two steps (a passage run between the steps queued) have the merge
// carry on, not start it again; passages removed meanwhile are merged away before it ends.
TEST(PassageStore, PassagesWrittenBetweenMergeStepsNeverStartTheMergeAgain) {
    constexpr int documents = 300;
    PassageStore quiet{std::nullopt};
    fillAndRemoveHalf(quiet, documents);
    const int alone = mergeSteps(quiet, 1000);
    // Three steps at least, because the busy run removes a document after step 2 and the merge
    // must still have work then.
    ASSERT_GE(alone, 3) << "the fixture needs a merge of several steps";

    PassageStore busy{std::nullopt};
    fillAndRemoveHalf(busy, documents);
    // Leaves room for the extra work of the writes: 3 steps alone would allow 22. A merge that
    // began anew after each write would use up the limit and return limit + 1.
    const int limit = 4 * alone + 10;
    const int steps = mergeSteps(busy, limit, [&](int step) {
        busy.upsert("/kept/new " + std::to_string(step) + ".txt", Date(1), 5, {passage(0, "fresh words")}, false);
        if (step == 2) busy.remove("/kept/doc 7.txt");
    });
    EXPECT_LE(steps, limit) << "alone the merge took " << alone << " steps";
    EXPECT_FALSE(busy.mergeOwed());
    // One passage is written after each step but the last, so steps - 1 of them must be found.
    EXPECT_EQ(busy.matchChunkIDs("\"fresh\"", 1000).size(), static_cast<std::size_t>(steps - 1));
}

TEST(PassageStore, DiskBytesOfAFileWithoutCompanionsIsTheFileAlone) {
    TempTree tree;
    const std::string path = tree.path("passages.db");
    {
        PassageStore store(path);
        ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "words")}, false));
    } // the last connection checkpoints and removes the companions
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    PassageStore reopened(path);
    const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path));
    // Opening the file again may create the companions anew, so the expected size looks for them
    // instead of taking them as absent.
    const std::int64_t companions =
        std::filesystem::exists(path + "-wal")
            ? static_cast<std::int64_t>(std::filesystem::file_size(path + "-wal") +
                                        std::filesystem::file_size(path + "-shm"))
            : 0;
    EXPECT_EQ(reopened.diskBytes(), fileSize + companions);
}

TEST(PassageStore, InMemoryStoreCountsItsPages) {
    PassageStore store(std::nullopt);
    ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "memory")}, false));
    EXPECT_EQ(store.diskBytes(),
              store.scalarInt("PRAGMA page_count").value() * store.scalarInt("PRAGMA page_size").value());
    EXPECT_EQ(store.filePath(), std::nullopt);
}

TEST(PassageStore, OpeningAFolderOrDamagedFileFailsWithSqliteMessage) {
    TempTree tree;
    tree.folder("folder.db");
    EXPECT_THROW(PassageStore(tree.path("folder.db")), PassageError);
    // 4096 bytes of 'x' have no SQLite header, so the file exists and can be read but is no
    // database.
    tree.file("damaged.db", std::string(4096, 'x'));
    try {
        PassageStore store(tree.path("damaged.db"));
        FAIL() << "a damaged file opened";
    } catch (const PassageError& error) {
        EXPECT_EQ(error.kind(), PassageError::Kind::sql);
        EXPECT_FALSE(error.message().empty());
    }
}

TEST(PassageStore, FailedWriteLeavesTheDocumentAsItWas) {
    PassageStore store(std::nullopt);
    ASSERT_TRUE(store.upsert("/d/1.txt", Date(1), 1, {passage(0, "original words")}, false));
    // A trigger that refuses the second passage makes the transaction fail half-way.
    store.run("CREATE TEMP TRIGGER refuse BEFORE INSERT ON chunk WHEN new.seq = 1 BEGIN SELECT RAISE(ABORT, "
              "'refused'); END");
    // The first new passage is accepted before the trigger refuses the second, so the rollback has
    // to undo a started replacement: passages, index entries and the file's date and size must all
    // be the old ones again.
    EXPECT_THROW(
        store.upsert("/d/1.txt", Date(2), 2, {passage(0, "replacement"), passage(1, "second")}, false),
        PassageError);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.matchChunkIDs("\"original\"", 5).size(), 1u);
    EXPECT_TRUE(store.matchChunkIDs("\"replacement\"", 5).empty());
    EXPECT_FALSE(store.needsIndexing("/d/1.txt", Date(1), 1));
    // The connection is usable afterwards: no transaction was left open.
    store.run("DROP TRIGGER refuse");
    EXPECT_TRUE(
        store.upsert("/d/1.txt", Date(2), 2, {passage(0, "replacement"), passage(1, "second")}, false));
    EXPECT_EQ(store.count(), 2);
}

TEST(PassageStore, WriterWaitsBrieflyForAnotherWriter) {
    TempTree tree;
    const std::string path = tree.path("passages.db");
    PassageStore first(path);
    PassageStore second(path);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the second
    // connection meets a held lock.
    first.run("BEGIN IMMEDIATE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        first.run("COMMIT");
    });
    // Without a busy time-out this write would fail at once with "database is locked".
    EXPECT_NO_THROW(second.upsert("/d/1.txt", Date(1), 1, {passage(0, "waited")}, false));
    // Joined before the first connection is used again, so the two threads do not use it at the
    // same time.
    release.join();
    EXPECT_EQ(first.count(), 1);

    // A writer that holds on longer than the time-out makes the other fail, not hang.
    first.run("BEGIN IMMEDIATE");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(second.upsert("/d/2.txt", Date(1), 1, {passage(0, "refused")}, false), PassageError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    first.run("ROLLBACK");
}

} // namespace
} // namespace tarvello
