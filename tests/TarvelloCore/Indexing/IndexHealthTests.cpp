/*
 * Tests how the state of a file index is turned into a health report. The first tests build
 * reports from plain numbers to pin the wording, and the later ones run the check on real indexes:
 * intact, inconsistent, blocked by triggers or overwritten on disk. The check writes a canary
 * entry, searches for it and removes it again, so several tests also count what is left in the
 * tables. A test that breaks an index fills it first, damages one side of it and only then runs
 * the check.
 */
#include "Indexing/IndexCheck.h"
#include "Indexing/IndexHealth.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Localization/Localization.h"
#include "Support/Uuid.h"
#include "Support/Calendar.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvello {
namespace {

// Compared word for word with the report, so the tests that use these sentences need the language
// to be "en".
const std::string damage = "The database file reports damage.";
const std::string canaryLost = "A test entry could not be written and found again.";

class IndexHealthTests : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }
    // The language outlives a test, so it is put back here; otherwise a test that switches to
    // German would change the sentences seen by whatever runs after it.
    void TearDown() override { l10n::setLanguage("en"); }

    // Each number gives its own path, so on an empty index the count passed in is also the number
    // of rows to expect: fill(index, 3) adds notes-0 to notes-2. All rows go in as one batch.
    static void fill(FileIndex& index, int count) {
        index.beginBatch();
        for (int i = 0; i < count; ++i) {
            const std::string path = "/home/ann/Documents/notes-" + std::to_string(i) + ".txt";
            index.upsert(FileRecord::make(path, 100 + i, Date(700'000'000 + i)),
                         "meeting notes " + std::to_string(i));
        }
        index.commitBatch();
    }

    // Counts the canary entries by a path range instead of a pattern. In byte order '0' comes
    // right after '/', so the half-open range from "/.tarvello-selftest/" to
    // "/.tarvello-selftest0" holds exactly the paths below that folder.
    static std::int64_t canaryRows(FileIndex& index) {
        auto statement = index.prepared("SELECT COUNT(*) FROM files WHERE path >= ? AND path < ?");
        statement.bind({std::string("/.tarvello-selftest/"), std::string("/.tarvello-selftest0")});
        // Starts at -1 so that a query that yields no row cannot pass for the 0 the tests hope to
        // see.
        std::int64_t count = -1;
        while (statement.step())
            count = statement.integer(0);
        return count;
    }

    IndexHealth check(FileIndex& index) { return IndexCheck::run(index, now, calendar, random); }
    IndexHealth check(FileIndex& index, const IndexCheck::Search& search) {
        return IndexCheck::run(index, search, now, calendar, random);
    }

    const Date now{780'000'000};
    const Calendar calendar = Calendar::utc();
    // Seeded the same way for each test, since the fixture is built anew each time. Checks made
    // within one test share this source, and it is not const like the time and the calendar.
    SeededRandomSource random{7};
};

// Feeds the numbers straight to from(), so combinations that are hard to produce with a real index
// can be covered. The sentences must come in a fixed order: database, text rows, names, canary.
TEST_F(IndexHealthTests, ProblemSentencesInCheckOrder) {
    struct Case {
        const char* name;
        bool databaseOK;
        std::int64_t files, textRows, nameRows;
        bool canaryFound;
        std::vector<std::string> problems;
        std::string summary;
    };
    // Text rows and names are each compared with the number of files, not with each other: 10
    // files, 9 text rows and 8 names give two sentences. A count of -1 is printed like any other
    // number and takes the singular "row".
    const Case cases[] = {
        {"healthy", true, 1234, 1234, 1234, true, {}, "The index is healthy: 1234 items."},
        {"empty", true, 0, 0, 0, true, {}, "The index is healthy: 0 items."},
        {"both counts differ",
         true,
         10,
         9,
         8,
         true,
         {"The name and text tables disagree (10 items, 9 text rows).",
          "The name list in memory disagrees with the index (10 items, 8 names)."},
         "Problems found: The name and text tables disagree (10 items, 9 text rows). The name list in memory "
         "disagrees with the index (10 items, 8 names)."},
        {"damaged and no canary",
         false,
         5,
         5,
         5,
         false,
         {damage, canaryLost},
         "Problems found: " + damage + " " + canaryLost},
        {"unreadable text count",
         true,
         3,
         -1,
         3,
         true,
         {"The name and text tables disagree (3 items, -1 text row)."},
         "Problems found: The name and text tables disagree (3 items, -1 text row)."},
        {"everything wrong",
         false,
         4,
         3,
         2,
         false,
         {damage, "The name and text tables disagree (4 items, 3 text rows).",
          "The name list in memory disagrees with the index (4 items, 2 names).", canaryLost},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexHealth health =
            IndexHealth::from(c.databaseOK, c.files, c.textRows, c.nameRows, c.canaryFound);
        EXPECT_EQ(health.databaseOK, c.databaseOK);
        EXPECT_EQ(health.files, c.files);
        EXPECT_EQ(health.textRows, c.textRows);
        EXPECT_EQ(health.nameRows, c.nameRows);
        EXPECT_EQ(health.canaryFound, c.canaryFound);
        EXPECT_EQ(health.problems, c.problems);
        EXPECT_EQ(health.isHealthy(), c.problems.empty());
        // An empty summary in the table means that the wording is not compared for that case; its
        // list of problems still is.
        if (!c.summary.empty()) {
            EXPECT_EQ(health.summary(), c.summary);
        }
    }
}

// The introduction and the problem sentence must both be in the chosen language, with no English
// left between them. The number 1234 keeps its plain form without a thousands separator.
TEST_F(IndexHealthTests, SummaryIsLocalisedAsAWhole) {
    l10n::setLanguage("de");
    EXPECT_EQ(IndexHealth::from(true, 1234, 1234, 1234, true).summary(),
              "Der Index ist in Ordnung: 1234 Objekte.");
    EXPECT_EQ(
        IndexHealth::from(true, 10, 9, 10, true).summary(),
        "Probleme gefunden: Die Namens- und Texttabellen stimmen nicht überein (10 Objekte, 9 Textzeilen).");
}

TEST_F(IndexHealthTests, HealthyRealIndexWithItsCanary) {
    FileIndex index;
    fill(index, 1234);
    const IndexHealth health = check(index);
    EXPECT_TRUE(health.databaseOK);
    EXPECT_EQ(health.files, 1234);
    EXPECT_EQ(health.textRows, 1234);
    EXPECT_EQ(health.nameRows, 1234);
    EXPECT_TRUE(health.canaryFound);
    EXPECT_TRUE(health.isHealthy()) << health.summary();
    EXPECT_EQ(health.summary(), "The index is healthy: 1234 items.");

    // The test entry is gone from the table, the full text and the names.
    EXPECT_EQ(canaryRows(index), 0);
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{1234, 1234, 1234}));
    // A second run must give an equal report, which it would not if the first had left a row
    // behind in one of the counts.
    EXPECT_EQ(check(index), health);
}

TEST_F(IndexHealthTests, CanaryIsSearchedByItsNameWithLimitThree) {
    FileIndex index;
    fill(index, 3);
    std::vector<std::string> seenPaths;
    int calls = 0;
    // Passes the call on to the real search, so the self test still gets true results while the
    // arguments and the paths found are recorded.
    auto recording = [&](const Query& query, int limit, Date at) {
        ++calls;
        EXPECT_EQ(query.terms, std::vector<std::string>{"tarvellocanaryprobe"});
        EXPECT_EQ(limit, 3);
        EXPECT_EQ(at, now);
        std::vector<Hit> hits = index.search(query, limit, at);
        for (const Hit& hit : hits)
            seenPaths.push_back(hit.record.path);
        return hits;
    };
    EXPECT_TRUE(IndexCheck::selfTest(index, recording, now, calendar, random));
    EXPECT_EQ(calls, 1);
    // Stops the test here if nothing was found, because the lines below read seenPaths[0].
    ASSERT_EQ(seenPaths.size(), 1u);
    const std::string prefix = "/.tarvello-selftest/canary-";
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // "starts with". What follows the prefix must parse as a UUID.
    ASSERT_EQ(seenPaths[0].rfind(prefix, 0), 0u) << seenPaths[0];
    EXPECT_TRUE(Uuid::parse(seenPaths[0].substr(prefix.size())).has_value()) << seenPaths[0];
    EXPECT_EQ(canaryRows(index), 0);
}

TEST_F(IndexHealthTests, CountsThatDisagreeOnARealIndex) {
    FileIndex index;
    fill(index, 10);
    std::vector<std::int64_t> ids;
    {
        // The inner block ends the life of this statement before the rows it reads are interfered
        // with below.
        auto statement = index.prepared("SELECT id FROM files ORDER BY id");
        while (statement.step())
            ids.push_back(statement.integer(0));
    }
    ASSERT_EQ(ids.size(), 10u);
    // Takes one row from the full text and two names from the list in memory, while the files
    // table keeps its 10 rows. The report must therefore say 10 against 9 and 10 against 8.
    index.execute(("DELETE FROM fts WHERE rowid = " + std::to_string(ids[0])).c_str());
    index.names()->remove(std::vector<std::int64_t>{ids[1], ids[2]});

    const IndexHealth health = check(index);
    EXPECT_TRUE(health.databaseOK);
    EXPECT_TRUE(health.canaryFound);
    EXPECT_EQ(health.problems, (std::vector<std::string>{
                                   "The name and text tables disagree (10 items, 9 text rows).",
                                   "The name list in memory disagrees with the index (10 items, 8 names).",
                               }));
    EXPECT_FALSE(health.isHealthy());
}

TEST_F(IndexHealthTests, CanaryNotFoundIsTheLastProblem) {
    FileIndex index;
    fill(index, 4);
    // Two ways to miss the canary: a search that finds nothing and one that throws. Both must lead
    // to the same report, so the exception may not escape from the check.
    const auto nothing = [](const Query&, int, Date) { return std::vector<Hit>{}; };
    const auto failing = [](const Query&, int, Date) -> std::vector<Hit> {
        throw IndexError::sql("disk I/O error");
    };
    // Both lambdas are converted to Search because the list in braces needs a single element type.
    for (const IndexCheck::Search& search : {IndexCheck::Search(nothing), IndexCheck::Search(failing)}) {
        const IndexHealth health = check(index, search);
        EXPECT_FALSE(health.canaryFound);
        EXPECT_EQ(health.problems, std::vector<std::string>{canaryLost});
        // The canary has to be removed even when the search threw, and the four real entries must
        // stay.
        EXPECT_EQ(canaryRows(index), 0);
        EXPECT_EQ(index.count(), 4);
    }
}

TEST_F(IndexHealthTests, CanaryThatCannotBeWrittenOrRemoved) {
    FileIndex index;
    fill(index, 2);

    // RAISE(ABORT) makes the insert fail, so there is no canary to find. The self test must answer
    // false instead of throwing, and the table counts must stay at 2.
    index.execute("CREATE TEMP TRIGGER refuse_insert BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, "
                  "'refused'); END;");
    EXPECT_FALSE(IndexCheck::selfTest(index, now, calendar, random));
    EXPECT_EQ(canaryRows(index), 0);
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{2, 2, 2}));
    // Has to go before the next case; with inserts still refused, the check would never get as far
    // as the removal.
    index.execute("DROP TRIGGER refuse_insert;");

    // Found, but the entry stays behind: the check says so.
    index.execute("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, "
                  "'refused'); END;");
    const IndexHealth health = check(index);
    EXPECT_FALSE(health.canaryFound);
    EXPECT_EQ(health.problems.back(), canaryLost);
    index.execute("DROP TRIGGER refuse_delete;");
}

TEST_F(IndexHealthTests, DamagedDatabaseFileIsReportedFirst) {
    testing::TempFolder folder;
    const std::string path = folder.file("index.db");
    {
        FileIndex index(path);
        fill(index, 400);
        // Moves the content of the write-ahead log into the main file and empties the log.
        // Otherwise the junk could miss data that is still in the log, and intact pages could be
        // read from there.
        index.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // Overwrite the middle of the file, leaving the header and the schema page whole.
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0, std::ios::end);
        const std::streamoff size = file.tellp();
        // Above 64 KiB, a quarter of the size is at least 16 KiB, so the junk starts well behind
        // the header.
        ASSERT_GT(size, 64 * 1024);
        const std::string junk(static_cast<std::size_t>(size / 2), '\x5a');
        // Replaces the bytes from one quarter to three quarters and keeps the length: in a file of
        // 400,000 bytes, those from 100,000 up to 300,000.
        file.seekp(size / 4);
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    FileIndex index(path);
    index.setNames(std::make_shared<NameIndex>());
    const IndexHealth health = check(index);
    EXPECT_FALSE(health.databaseOK);
    // Other problems may follow the damage, so only the first one and the start of the summary are
    // compared.
    ASSERT_FALSE(health.problems.empty());
    EXPECT_EQ(health.problems.front(), damage);
    EXPECT_EQ(health.summary().rfind("Problems found: " + damage, 0), 0u) << health.summary();
}

} // namespace
} // namespace tarvello
