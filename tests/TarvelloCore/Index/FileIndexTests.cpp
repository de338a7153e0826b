/*
 * Exercises the file index against real SQLite databases in temporary folders, from opening and
 * migration through writing, learning and reading to transactions and maintenance. Most tests open
 * a connection, write records through it, then check the outcome with plain SQL as well as with
 * the index's own methods, so a mistake shared by a write and its matching read still shows. Where
 * a name index takes part, it must be attached to the connection before the writes it is to
 * follow. Several tests close and reopen the same file, use two connections at once or build an
 * older layout by hand, because much of the behaviour belongs to the file and not to one
 * connection.
 */
#include "Index/FileIndex.h"

#include "Index/KnownFiles.h"
#include "Index/NameIndex.h"
#include "Platform/AppDisplayNames.h"
#include "Support/FileIO.h"
#include "Support/Words.h"
#include "TarvelloCore/Index/IndexQueries.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Platform/FakeAppDisplayNames.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace tarvello {
namespace {

using testing::TempFolder;
using testing::integerOf;

// One fixed moment keeps stored times and rankings repeatable. The choices and usage tests spell
// it out as 1700000000, 1700000005 and 1700000100, so a change here has to be carried over to
// those numbers.
const Date kNow(1'700'000'000);

// Fills in a time and a size for tests that don't look at them. Tests that compare stored sizes or
// times pass their own values, because two default records can't be told apart by either.
FileRecord record(const std::string& path, Date modified = kNow, std::int64_t size = 10) {
    return FileRecord::make(path, size, modified);
}

// Returns the first column of the last row, as each step overwrites the value before. No row at
// all also gives an empty string, so an expected "" doesn't prove that the row exists.
std::string textOf(FileIndex& index, const std::string& sql) {
    auto statement = index.prepared(sql);
    std::string value;
    while (statement.step())
        value = statement.text(0);
    return value;
}

// Sorting in SQL makes the result independent of insertion order, and the expected lists rely on
// byte order: '-' comes before '.', then '/', then '0', then letters. That is why "/a/b.txt" is
// listed before "/a/b0" and "/a/bc".
std::vector<std::string> pathsOf(FileIndex& index) {
    auto statement = index.prepared("SELECT path FROM files ORDER BY path");
    std::vector<std::string> paths;
    while (statement.step())
        paths.push_back(statement.text(0));
    return paths;
}

// A file that can't be examined gives 0, which differs from the 0600 the tests expect, so a
// missing file fails the check. The mask drops the file type bits and leaves the permissions.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// GoogleTest builds a new fixture for each test, so each one begins with its own folder and a
// database path at which nothing has been created yet.
class FileIndexTest : public ::testing::Test {
  protected:
    TempFolder folder;
    // Has to stay below the folder: members are initialised in the order of their declaration, and
    // this initialiser already uses it.
    std::string dbPath = folder.file("index.db");
};

// MARK: - Opening

TEST_F(FileIndexTest, NewFileHasSchemaAndPragmas) {
    FileIndex index(dbPath);
    std::vector<std::string> objects;
    {
        // The filters leave out SQLite's automatic indexes and the shadow tables FTS5 makes for
        // itself. In LIKE an underscore stands for exactly one character, so 'fts_%' needs at
        // least four characters and the table "fts" stays in the list. The two vocabulary tables
        // match the filter as well, which is why they are counted separately below.
        auto statement =
            index.prepared("SELECT name FROM sqlite_master WHERE type IN ('table','index') "
                           "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'fts_%' ORDER BY name");
        while (statement.step())
            objects.push_back(statement.text(0));
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"choices", "files", "files_kind", "files_mtime", "files_off",
                                                 "files_text", "files_unread", "fts", "root_devices", "upkeep",
                                                 "usage"}));
    EXPECT_EQ(
        integerOf(index, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('fts_vocab','fts_vocab_col')"),
        2);
    // The journal mode, vacuum mode and page size are properties of the file, while the
    // synchronous, temp_store and busy_timeout values belong to the connection and have to be set
    // again at each open.
    EXPECT_EQ(textOf(index, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(integerOf(index, "PRAGMA auto_vacuum"), 2); // incremental
    EXPECT_EQ(integerOf(index, "PRAGMA synchronous"), 1); // normal
    EXPECT_EQ(integerOf(index, "PRAGMA temp_store"), 2);  // memory
    EXPECT_EQ(integerOf(index, "PRAGMA journal_size_limit"), 2097152);
    EXPECT_EQ(integerOf(index, "PRAGMA busy_timeout"), 3000);
    EXPECT_EQ(integerOf(index, "PRAGMA page_size"), FileIndex::newFilePageBytes);
    EXPECT_EQ(FileIndex::newFilePageBytes, 16384);

    // SQLite keeps the text of the CREATE statement, so the options can be checked as they were
    // written. The search is literal: a changed space or a changed order of the options in the
    // schema fails it too.
    const std::string fts = textOf(index, "SELECT sql FROM sqlite_master WHERE name='fts'");
    EXPECT_NE(fts.find("tokenize='unicode61 remove_diacritics 2', prefix='3'"), std::string::npos) << fts;
    if (FileIndex::libraryVersion() < FileIndex::contentlessDeleteVersion) {
        EXPECT_EQ(fts.find("contentless_delete"), std::string::npos);
    }
    EXPECT_EQ(index.names(), nullptr); // a file connection starts without a name index
    EXPECT_FALSE(index.migratedFromFullTextCopy());
    EXPECT_TRUE(index.quickCheck());
}

// A write gathers 16 MiB of new full-text entries before it writes a segment; the setting
// lives in the file, so a writable open sets it where it differs and a read-only one never.
TEST_F(FileIndexTest, AWritableOpenSetsHowMuchAWriteGathersAndAReadOnlyOpenLeavesIt) {
    // FTS5 keeps its settings as key and value rows in the fts_config table, so a plain SELECT
    // shows what the file holds without going through the index's own code.
    const char* setting = "SELECT v FROM fts_config WHERE k = 'hashsize'";
    {
        FileIndex index(dbPath);
        EXPECT_EQ(integerOf(index, setting), FileIndex::fullTextPendingBytes);
        EXPECT_EQ(FileIndex::fullTextPendingBytes, 16 * 1024 * 1024);
        // An insert into the column named like the table is FTS5's way to take a command; it
        // changes the setting and adds no document. The smaller value stays in the file for the
        // next two opens to find.
        index.execute("INSERT INTO fts(fts, rank) VALUES('hashsize', 1048576)"); // FTS5's own
    }
    {
        FileIndex reader(dbPath, FileIndex::Access::readOnly);
        EXPECT_EQ(integerOf(reader, setting), 1048576);
    }
    {
        FileIndex index(dbPath);
        EXPECT_EQ(integerOf(index, setting), FileIndex::fullTextPendingBytes);
    }
    FileIndex again(dbPath);
    // Counts the rows this connection has changed since it was opened. Zero shows that the open
    // compared the value first and did not write the same one again.
    EXPECT_EQ(sqlite3_total_changes64(again.handle()), 0); // nothing written when it holds the value
}

// The setting is only speed: an index whose setting cannot be written (here a trigger
// refuses it, as a full disk would) opens all the same and keeps the value it has.
TEST_F(FileIndexTest, AnIndexWhoseSettingCannotBeWrittenOpensAllTheSame) {
    const char* setting = "SELECT v FROM fts_config WHERE k = 'hashsize'";
    {
        FileIndex index(dbPath);
        // The value has to differ from the wanted one before the trigger is made. Otherwise the
        // next open would find nothing to change, would not try to write, and the test would pass
        // without reaching the refusal.
        index.execute("INSERT INTO fts(fts, rank) VALUES('hashsize', 1048576)");
        // The trigger sits on the table in which FTS5 stores its settings, so the command itself
        // is accepted and it is the write beneath it that fails.
        index.execute(
            "CREATE TRIGGER refuse BEFORE INSERT ON fts_config BEGIN SELECT RAISE(ABORT, 'no room'); END");
    }
    try {
        FileIndex index(dbPath);
        EXPECT_EQ(integerOf(index, setting), 1048576);
    } catch (const IndexError& error) {
        ADD_FAILURE() << error.what();
    }
}

// An index made before new files had larger pages keeps SQLite's 4 KiB pages through
// opening, writing and the vacuum of maintenance: in WAL mode SQLite cannot change the page
// size of a file that holds data, and the index must not fail trying.
TEST_F(FileIndexTest, AnIndexWithSmallerPagesKeepsThemAndItsRows) {
    {
        // Made with SQLite directly, since a file created through FileIndex would get the larger
        // pages.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        // The order matters: page size and vacuum mode have to be chosen before the first table is
        // written, and the page size before WAL mode as well. The table stops at mtime, so the
        // open that follows also has to add what a current index needs beyond it.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA page_size=4096; PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; "
                               "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, name TEXT "
                               "NOT NULL, ext TEXT NOT NULL, kind TEXT NOT NULL, size INTEGER NOT NULL, mtime "
                               "REAL NOT NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    {
        FileIndex index(dbPath);
        EXPECT_EQ(integerOf(index, "PRAGMA page_size"), 4096);
        // In the empty table the rows get the ids 1 to 200, so "report 0" has id 1. Removing 21 to
        // 200 leaves "report 0" to "report 19", which gives the count of 20 below and keeps
        // "report 7" with id 8.
        for (int i = 0; i < 200; ++i)
            index.upsert(record("/home/u/Old/report " + std::to_string(i) + ".txt"), std::nullopt);
        for (std::int64_t id = 21; id <= 200; ++id)
            index.remove(id);
        // Zero for both thresholds lets the vacuum run however little is free; the removed rows
        // have left pages for it to reclaim.
        EXPECT_TRUE(index.maintain(0, 0)); // a vacuum of the whole file
        EXPECT_EQ(integerOf(index, "PRAGMA page_size"), 4096);
    }
    FileIndex index(dbPath);
    EXPECT_EQ(integerOf(index, "PRAGMA page_size"), 4096);
    EXPECT_EQ(index.count(), 20);
    EXPECT_TRUE(index.contains("/home/u/Old/report 7.txt"));
    EXPECT_TRUE(index.quickCheck());
}

TEST_F(FileIndexTest, DatabaseFilesAreReadableByTheOwnerOnly) {
    // With this mask a file created with the usual mode 0666 would end up as 0644, so 0600 can
    // only come from the index. The mask belongs to the whole process and is put back at the end;
    // the checks use EXPECT so that a failed one doesn't return before that.
    const mode_t previousMask = ::umask(022);
    {
        FileIndex index(dbPath);
        index.upsert(record("/home/u/secret.txt"), std::string("document text"));
        EXPECT_EQ(modeOf(dbPath), 0600u);
        // The log and the shared memory file are checked while the connection is open, because
        // SQLite removes both when the last connection closes normally. The upsert before makes
        // sure that something has been written to the log. They matter as much as the main file,
        // since the log holds the same paths and text.
        EXPECT_EQ(modeOf(dbPath + "-wal"), 0600u);
        EXPECT_EQ(modeOf(dbPath + "-shm"), 0600u);
    }
    // An existing file left readable by others is tightened when opened.
    ::chmod(dbPath.c_str(), 0644);
    FileIndex again(dbPath);
    EXPECT_EQ(modeOf(dbPath), 0600u);
    EXPECT_TRUE(again.contains("/home/u/secret.txt"));
    ::umask(previousMask);
}

TEST_F(FileIndexTest, InMemoryConnectionHasItsOwnNameIndex) {
    FileIndex index;
    // An assertion that ends the test, as the next lines go through this pointer. A connection to
    // a file starts with none and has to be given one.
    ASSERT_NE(index.names(), nullptr);
    index.upsert(record("/a/Report.pdf"), std::nullopt);
    EXPECT_EQ(index.names()->count(), 1u);
    EXPECT_EQ(index.itemCount(), 1);
}

TEST_F(FileIndexTest, OpenFailuresAreReportedAsIndexErrors) {
    try {
        // SQLite creates a missing file but not a missing folder, so this fails in the open itself
        // and is reported with the kind "open".
        FileIndex index(folder.file("missing/folder/index.db"));
        FAIL() << "opened a file in a missing folder";
    } catch (const IndexError& error) {
        EXPECT_EQ(error.kind(), IndexError::Kind::open);
    }
    {
        std::ofstream garbage(dbPath, std::ios::binary);
        // The content must not be empty, as SQLite takes an empty file for a new database. SQLite
        // reads the header only when the first statement needs it, so opening the file succeeds
        // and the failure arrives from a statement, with the kind "sql".
        garbage << std::string(4096, 'x');
    }
    try {
        FileIndex index(dbPath);
        FAIL() << "opened a file that is not a database";
    } catch (const IndexError& error) {
        EXPECT_EQ(error.kind(), IndexError::Kind::sql);
        EXPECT_NE(error.message().find("not a database"), std::string::npos) << error.message();
    }
}

TEST(FileIndexSchema, ContentlessOptionsOnlyFromSqlite3430) {
    // SQLite numbers its versions as major times 1000000 plus minor times 1000 plus patch, so
    // 3040001 is 3.40.1 and 3043000 is 3.43.0. The schema is built from the number passed in,
    // which lets both forms be tested with one library.
    EXPECT_EQ(FileIndex::fullTextSchema(3040001).find("contentless_delete"), std::string::npos);
    const std::string newer = FileIndex::fullTextSchema(3043000);
    EXPECT_NE(newer.find("fts5(name, path, content, content='', contentless_delete=1, tokenize='unicode61 "
                         "remove_diacritics 2', prefix='3');"),
              std::string::npos)
        << newer;

    struct Case {
        std::string sql;
        bool migrate;
    };
    // Either difference is enough to migrate: no contentless options in the first case, other
    // prefix lengths in the second. The third has neither path, content nor tokenizer in its text
    // and still needs nothing, so those parts are not compared.
    for (const Case& c : {Case{"CREATE VIRTUAL TABLE fts USING fts5(name, path, content, prefix='3')", true},
                          Case{"CREATE VIRTUAL TABLE fts USING fts5(name, content='', contentless_delete=1, "
                               "prefix='2 3')",
                               true},
                          Case{"CREATE VIRTUAL TABLE fts USING fts5(name, content='', contentless_delete=1, "
                               "prefix='3')",
                               false}}) {
        EXPECT_EQ(FileIndex::needsContentlessMigration(c.sql), c.migrate) << c.sql;
    }
}

TEST_F(FileIndexTest, MigrationEmptiesFilesAndKeepsLearning) {
    FileIndex index(dbPath);
    index.upsert(record("/a/x.txt"), std::string("text"));
    index.recordUse("/a/x.txt", kNow);
    index.recordChoice("x", "/a/x.txt", kNow);

    // The library here is older: opening again touches nothing.
    if (FileIndex::libraryVersion() < FileIndex::contentlessDeleteVersion) {
        // Called without a version, the migration goes by the library in use. An older one can't
        // delete from a contentless table, so the row has to survive and the flag has to stay
        // false.
        index.migrateToContentless();
        EXPECT_EQ(index.count(), 1);
        EXPECT_FALSE(index.migratedFromFullTextCopy());
    }

    // With a library that has contentless deletes, the stored table is replaced.
    index.migrateToContentless(FileIndex::contentlessDeleteVersion);
    // The migration drops tables that cached statements may refer to, so none may be kept across
    // it.
    EXPECT_EQ(index.cachedStatementCount(), 0u); // every cached statement finalized
    EXPECT_TRUE(index.migratedFromFullTextCopy());
    EXPECT_EQ(index.count(), 0);
    // Uses and choices are recorded by path and not by row id, so they still fit once the emptied
    // files table is filled again and its rows get new ids.
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM usage"), 1);
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM choices"), 1);
    // The migration drops the full-text tables and leaves making them again to its caller. The
    // schema has to be run before the next upsert, because that writes a text row too.
    EXPECT_EQ(
        integerOf(index,
                  "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('fts','fts_vocab','fts_vocab_col')"),
        0);
    // Without the table there is nothing left to migrate.
    index.execute(FileIndex::fullTextSchema(FileIndex::libraryVersion()).c_str());
    index.upsert(record("/a/y.txt"), std::nullopt);
    EXPECT_EQ(index.count(), 1);
}

// The migration writes the file afresh with deleted content left as it is; the connection goes
// on overwriting what is deleted afterwards, so that a path removed from the migrated index
// cannot be read in the file. Run here through the library version the migration is given,
// whatever the library is.
TEST_F(FileIndexTest, PathsRemovedAfterTheMigrationCannotBeReadInTheFile) {
    {
        FileIndex index(dbPath);
        index.upsert(record("/a/x.txt"), std::string("text"));
        index.migrateToContentless(FileIndex::contentlessDeleteVersion);
        ASSERT_TRUE(index.migratedFromFullTextCopy());
        index.execute(FileIndex::fullTextSchema(FileIndex::libraryVersion()).c_str());
        for (int i = 0; i < 20; ++i)
            index.upsert(record("/home/u/kept " + std::to_string(i) + ".txt"), std::nullopt);
        index.upsert(record("/home/u/wombat-diary.txt"), std::nullopt);
        // Empties the log into the database file, so that the diary's path has really been stored
        // there before it is removed. Without this step the path might never reach the main file,
        // and its absence at the end would prove nothing.
        ASSERT_TRUE(index.truncateLog());
        index.remove("/home/u/wombat-diary.txt");
        // The removal is at first only in the log as well. This moves the overwritten pages into
        // the main file, the only one read below.
        ASSERT_TRUE(index.truncateLog());
        EXPECT_TRUE(index.contains("/home/u/kept 7.txt"));
    }
    const std::optional<std::string> bytes = fileio::readFile(dbPath);
    ASSERT_TRUE(bytes.has_value());
    // Finding a kept path shows that paths can be read as plain bytes in this file, which gives
    // the missing diary path in the next check its meaning.
    EXPECT_NE(bytes->find("/home/u/kept 7.txt"), std::string::npos);
    EXPECT_EQ(bytes->find("wombat-diary"), std::string::npos);
}

// MARK: - Writing

TEST_F(FileIndexTest, UpsertOfAnIndexedPathKeepsItsIdAndOneTextRow) {
    FileIndex index(dbPath);
    auto names = std::make_shared<NameIndex>();
    // Attached before the first upsert, because only writes made afterwards through this
    // connection reach the name index, and the counts at the end expect both files in it.
    index.setNames(names);
    index.upsert(record("/docs/a.txt", kNow, 1), std::string("first"));
    index.upsert(record("/docs/b.txt"), std::nullopt);
    const std::int64_t id = integerOf(index, "SELECT id FROM files WHERE path='/docs/a.txt'");

    FileRecord changed = record("/docs/a.txt", kNow.adding(60), 2);
    index.upsert(changed, std::string("second"));
    EXPECT_EQ(integerOf(index, "SELECT id FROM files WHERE path='/docs/a.txt'"), id);
    EXPECT_EQ(integerOf(index, "SELECT size FROM files WHERE path='/docs/a.txt'"), 2);
    // The full-text row shares its rowid with the files row, so keeping the id is what ties the
    // new text to the file. A second row, or the old text left behind, would show here or in the
    // line after.
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM fts WHERE rowid = " + std::to_string(id)), 1);
    EXPECT_EQ(textOf(index, "SELECT content FROM fts WHERE rowid = " + std::to_string(id)), "second");
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{2, 2, 2}));
    EXPECT_EQ(names->count(), 2u);
    EXPECT_EQ(names->search("a.txt", 5, true, false, kNow).front().id, id);
}

// A walk tells upsert which paths its snapshot did not hold; the guess may be wrong (a row
// written since), and then the row is updated in place as without it.
TEST_F(FileIndexTest, APathGuessedNewIsWrittenAsAnyUpsertWritesIt) {
    struct Case {
        bool indexedBefore;
        bool guessedNew;
    };
    // Every pairing of fact and guess: {false, true} and {true, false} are right guesses, {true,
    // true} is the harmful kind of mistake, as a plain insert would collide with the unique path.
    // The results expected are the same for all four.
    const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.indexedBefore) + " " + std::to_string(c.guessedNew));
        // Starts each case from an empty database. The connection of the case before has been
        // closed at the end of its loop body, so nothing still uses the file.
        std::filesystem::remove(dbPath);
        FileIndex index(dbPath);
        auto names = std::make_shared<NameIndex>();
        index.setNames(names);
        index.upsert(record("/docs/b.txt"), std::nullopt);
        if (c.indexedBefore) index.upsert(record("/docs/a.txt", kNow, 1), std::string("first"));
        index.upsert(record("/docs/a.txt", kNow.adding(60), 2), std::string("second"), {}, c.guessedNew);

        const std::int64_t id = integerOf(index, "SELECT id FROM files WHERE path='/docs/a.txt'");
        // The neighbour b.txt took id 1, so a.txt gets 2, whether it is first written by the
        // earlier upsert or by the guessed one.
        EXPECT_EQ(id, 2);
        EXPECT_EQ(integerOf(index, "SELECT size FROM files WHERE path='/docs/a.txt'"), 2);
        EXPECT_EQ(textOf(index, "SELECT content FROM fts WHERE rowid = 2"), "second");
        // Reading the content back isn't enough: the words of the replaced text must have left the
        // full-text index too, or a search for "first" would still lead to this file.
        EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'first'"), 0);
        EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{2, 2, 2}));
        EXPECT_EQ(names->count(), 2u);
        EXPECT_EQ(names->search("a.txt", 5, true, false, kNow).front().id, id);
    }
}

TEST_F(FileIndexTest, ContentIsNeverNullAndCutAt6000Characters) {
    FileIndex index(dbPath);
    // No text is stored as an empty string and not as NULL, so the later checks can compare it
    // like any other text.
    index.upsert(record("/t/none.txt"), std::nullopt);
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM fts WHERE content IS NULL"), 0);
    EXPECT_EQ(
        textOf(index,
               "SELECT content FROM fts JOIN files ON files.id = fts.rowid WHERE files.path='/t/none.txt'"),
        "");

    std::string decomposed; // "e" and a combining accent: one character, two code points
    for (int i = 0; i < 6001; ++i)
        decomposed += "e\xCC\x81";
    index.upsert(record("/t/long.txt"), decomposed);
    const std::string stored = textOf(
        index, "SELECT content FROM fts JOIN files ON files.id = fts.rowid WHERE files.path='/t/long.txt'");
    // Each character is three bytes, one for the letter and two for the accent, so 6000 characters
    // make 18000 bytes. A cut at 6000 code points would keep 3000 characters in 9000 bytes, and a
    // cut at 6000 bytes only 2000 characters.
    EXPECT_EQ(stored.size(), 6000u * 3);
}

TEST(FileIndexText, NameColumnJoinsSpacedUnsplitAndAlternates) {
    // Both forms are stored so that "report" and "myreport" each find the file. When splitting
    // changes nothing, as in the second case, the form is written once, which keeps its words from
    // counting twice. Alternate names follow at the end.
    EXPECT_EQ(FileIndex::nameColumn("MyReport-final.txt", {}), "My Report final txt MyReport final txt");
    EXPECT_EQ(FileIndex::nameColumn("report_2024.pdf", {}), "report 2024 pdf");
    EXPECT_EQ(FileIndex::nameColumn("code.desktop", {"Visual Editor"}), "code desktop Visual Editor");
}

TEST(FileIndexText, SpacedUnsplitAndNormalisedQuery) {
    struct Case {
        std::string text, spaced, unsplit;
    };
    // A word is split where a small letter is followed by a capital, so "MyReport" and "iPhone"
    // come apart. "HTMLParser" has only capitals up to its P and stays whole. Punctuation becomes
    // a space in both forms.
    for (const Case& c : {Case{"MyReport-final.txt", "My Report final txt", "MyReport final txt"},
                          Case{"iPhone", "i Phone", "iPhone"}, Case{"HTMLParser", "HTMLParser", "HTMLParser"},
                          Case{"a/b_c", "a b c", "a b c"}}) {
        EXPECT_EQ(words::spaced(c.text), c.spaced) << c.text;
        EXPECT_EQ(words::unsplit(c.text), c.unsplit) << c.text;
    }
    EXPECT_EQ(FileIndex::normalizedQuery("  Annual \t  REPORT \n"), "annual report");
    EXPECT_EQ(FileIndex::normalizedQuery("   "), "");
    // The closing slash is replaced by '0', the next byte after it. The range from "/a/b/" up to
    // but not including "/a/b0" then holds exactly the paths below the folder: "/a/b/z" is inside,
    // "/a/b0" and "/a/bc" are not.
    EXPECT_EQ(FileIndex::pathRangeEnd("/a/b/"), "/a/b0");
    EXPECT_EQ(FileIndex::pathRangeEnd("/"), "0");
}

TEST_F(FileIndexTest, RemoveTreeSparesNeighboursWithTheSameBeginning) {
    for (const std::string folderPath : {"/a/b", "/a/b/"}) {
        // Each form of the folder path gets a database of its own, as the rows left by the first
        // round would disturb the second.
        TempFolder local;
        FileIndex index(local.file("index.db"));
        auto names = std::make_shared<NameIndex>();
        index.setNames(names);
        // Seven rows, of which the folder and the two below it go. The others test the edges of
        // the range: "/a/b.txt" sorts just before "/a/b/", "/a/b0" is the excluded end itself, and
        // "/a/bc" comes after it.
        for (const std::string path :
             {"/a/b", "/a/b/c.txt", "/a/b/d/e.txt", "/a/bc", "/a/b0", "/a/b.txt", "/a"}) {
            index.upsert(record(path), std::string("x"));
        }
        index.removeTree(folderPath);
        EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/a", "/a/b.txt", "/a/b0", "/a/bc"}))
            << folderPath;
        EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{4, 4, 4})) << folderPath;

        // The root is its own case, since its path already ends in the slash that other folders
        // may lack. Everything goes, including "/a".
        index.removeTree("/");
        EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{0, 0, 0}));
    }
}

// Each row says whether its file's contents were read, and the rows stored unread, or read with
// text, in a range of paths are found without looking at the other rows: the reconciliation of
// the index with the settings asks at every start.
TEST_F(FileIndexTest, RowsSayWhetherTheirContentsWereReadAndAreFoundARangeAtATime) {
    using Contents = FileIndex::Contents;
    FileIndex index(dbPath);
    auto names = std::make_shared<NameIndex>();
    index.setNames(names);
    // No state is passed here; the checks below list the row among those read with text, so text
    // alone is enough to say so. The folder further down also passes none and has to appear in
    // neither list.
    index.upsert(record("/a/doc.txt"), std::string("kiwi"));                         // read, with text
    index.upsert(record("/a/photo.jpg"), std::nullopt, {}, false, Contents::read);   // read, no text
    index.upsert(record("/a/plain.txt"), std::nullopt, {}, false, Contents::unread); // names only
    index.upsert(record("/a/sub/x.txt"), std::nullopt, {}, true, Contents::unread);  // a new row
    index.upsert(FileRecord::make("/a/sub", 0, kNow, true), std::nullopt);           // nothing to say
    index.upsert(record("/a-old/y.txt"), std::nullopt, {}, false, Contents::unread); // a neighbour
    index.upsert(record("/b/z.txt"), std::string("mango"), {}, false, Contents::read);
    index.upsert(record("/c/off.txt"), std::nullopt, {}, false, Contents::off); // contents were off

    const pathranges::Ranges a = pathranges::trees({"/a"});
    // Joins the answers range by range, so the order is by path only within one range, and the
    // limit applies to each range and not to the whole result.
    auto found = [&](bool withText, const pathranges::Ranges& ranges, std::size_t limit = 10) {
        std::vector<std::string> paths;
        for (const pathranges::Range& range : ranges)
            for (std::string& path :
                 withText ? index.pathsWithText(range, limit) : index.pathsStoredUnread(range, limit))
                paths.push_back(std::move(path));
        return paths;
    };
    // The neighbour "/a-old/y.txt" is stored unread too but must not appear: its path begins with
    // "/a" without lying below that folder.
    EXPECT_EQ(found(false, a), (std::vector<std::string>{"/a/plain.txt", "/a/sub/x.txt"}));
    EXPECT_EQ(found(true, a), (std::vector<std::string>{"/a/doc.txt"})) << "the photo gave no text";
    EXPECT_EQ(found(true, pathranges::everything()), (std::vector<std::string>{"/a/doc.txt", "/b/z.txt"}));
    // Four rows could be confused here by their beginnings, but '-' sorts before '/', so the row
    // of "/a-old" comes first, and the limit of 2 cuts off "/a/sub/x.txt".
    EXPECT_EQ(found(false, pathranges::everything(), 2),
              (std::vector<std::string>{"/a-old/y.txt", "/a/plain.txt"}))
        << "a page in path order";

    // A row written again says what the new writing did.
    index.upsert(record("/a/plain.txt"), std::string("papaya"), {}, false, Contents::read);
    index.upsert(record("/a/doc.txt"), std::nullopt, {}, false, Contents::unread);
    // The two rewritten files have changed places between the lists, so the state is replaced
    // along with the row and no trace of the earlier reading remains.
    EXPECT_EQ(found(false, a), (std::vector<std::string>{"/a/doc.txt", "/a/sub/x.txt"}));
    EXPECT_EQ(found(true, a), (std::vector<std::string>{"/a/plain.txt"}));
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'content:kiwi'"), 0);

    // The rows stored while contents were off are found by id, and may say they were stored
    // unread where their folder is indexed by name only.
    const std::int64_t off = integerOf(index, "SELECT id FROM files WHERE path = '/c/off.txt'");
    // The first argument is the id after which to go on, not the first one to return. Passing the
    // last id of a page therefore gives the next page, and after the only row, as in the next
    // check, an empty one.
    EXPECT_EQ(index.rowsStoredWhileOff(0, 10),
              (std::vector<std::pair<std::int64_t, std::string>>{{off, "/c/off.txt"}}));
    EXPECT_TRUE(index.rowsStoredWhileOff(off, 10).empty());
    EXPECT_TRUE(found(false, pathranges::trees({"/c"})).empty());
    // Moves the row from one state to the other: it leaves the list asked for by id and appears
    // among the unread rows of its folder, without the file being written again.
    index.markStoredUnread({off});
    EXPECT_TRUE(index.rowsStoredWhileOff(0, 10).empty());
    EXPECT_EQ(found(false, pathranges::trees({"/c"})), (std::vector<std::string>{"/c/off.txt"}));

    // Each look goes through the index of its own rows, a range of paths at a time.
    for (const auto& [state, name] : {std::pair{0, "files_unread"}, std::pair{2, "files_text"}}) {
        // State 0 marks a row stored unread and 2 one read with text. Both forms of the range are
        // tried, with an end and without, because a range may be open and its query is planned
        // separately.
        for (const char* range : {"path >= ? AND path < ?", "path >= ?"}) {
            auto plan = index.prepared("EXPLAIN QUERY PLAN SELECT path FROM files WHERE contents_read = " +
                                       std::to_string(state) + " AND " + range + " ORDER BY path LIMIT ?");
            std::string details;
            while (plan.step())
                details += plan.text(3) + "; ";
            // Column 3 of the plan is its description in words. "(path>?" shows that the index is
            // entered at the beginning of the range and not read from its start.
            EXPECT_NE(details.find(std::string("INDEX ") + name + " (path>?"), std::string::npos) << details;
            // SQLite names a temporary B-tree when it has to sort. Without one the rows already
            // come in path order, so the limit ends the work early and does not just shorten a
            // finished list.
            EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
        }
    }
    {
        auto plan =
            index.prepared("EXPLAIN QUERY PLAN SELECT id, path FROM files WHERE contents_read = 3 AND id > ? "
                           "ORDER BY id LIMIT ?");
        std::string details;
        while (plan.step())
            details += plan.text(3) + "; ";
        // State 3 marks rows stored while contents were off. They are paged by id, so the plan has
        // to enter the index at both the state and the row id.
        EXPECT_NE(details.find("INDEX files_off (contents_read=? AND rowid>?)"), std::string::npos)
            << details;
        EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
    }

    // A range includes its beginning and excludes its end. "/a-old/y.txt" lies between the first
    // pair because '/' sorts before '0'. Nothing lies between "/a0" and "/b", as the paths below
    // "/a" sort before it and "/b/z.txt" after it. Without an end, the range runs on to the last
    // path.
    EXPECT_TRUE(index.holdsRowsIn({"/a-old", "/a-old0"}));
    EXPECT_FALSE(index.holdsRowsIn({"/a0", "/b"}));
    EXPECT_TRUE(index.holdsRowsIn({"/b", std::nullopt}));
    for (const pathranges::Range& range : a)
        index.removeRange(range);
    EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/a-old/y.txt", "/b/z.txt", "/c/off.txt"}));
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{3, 3, 3})) << "the text and the names went too";
    // The result is the number of rows removed and the second argument the most to remove. Two
    // rows lie in the range: the first call takes "/b/z.txt" and fills its page, the second finds
    // one row where five were allowed, which tells a caller that the range is empty.
    EXPECT_EQ(index.removeRange({"/b", std::nullopt}, 1), 1) << "a page of one row";
    EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/a-old/y.txt", "/c/off.txt"}));
    EXPECT_EQ(index.removeRange({"/b", std::nullopt}, 5), 1);
    EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/a-old/y.txt"}));
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{1, 1, 1}));
}

// An index written before rows said whether their contents were read opens as before for the
// command-line modes, beside the program that adds the column. The program's first open gives
// its rows a state once: a file holding text was read with text, any other file was stored while
// contents were off (read once where contents are read); a folder says nothing.
TEST_F(FileIndexTest, AnIndexMadeBeforeRowsSaidWhetherContentsWereReadKeepsWorking) {
    {
        FileIndex made(dbPath);
        // Turns a current database back into the older layout. The indexes go first, because
        // SQLite refuses to drop a column that an index still uses.
        made.execute("DROP INDEX files_unread; DROP INDEX files_text; DROP INDEX files_off; ALTER TABLE "
                     "files DROP COLUMN contents_read; PRAGMA user_version = 0;");
        // Written in SQL, as an upsert would need the missing column. The rowids 1 to 3 given to
        // the text rows match the ids an empty files table hands out. The three rows cover text,
        // empty text and a folder without any.
        made.execute(
            "INSERT INTO files(path,name,ext,kind,size,mtime) VALUES('/a/old.txt','old.txt','txt','text',"
            "4,1.0); INSERT INTO fts(rowid,name,path,content) VALUES(1,'old','a old txt','kiwi');"
            "INSERT INTO files(path,name,ext,kind,size,mtime) "
            "VALUES('/a/photo.jpg','photo.jpg','jpg','image',"
            "9,1.0); INSERT INTO fts(rowid,name,path,content) VALUES(2,'photo','a photo jpg','');"
            "INSERT INTO files(path,name,ext,kind,size,mtime) VALUES('/a','a','','folder',0,1.0);"
            "INSERT INTO fts(rowid,name,path,content) VALUES(3,'a','a',NULL);");
    }
    // Opened before the column is added and kept open to the end, so that the same connection
    // meets the file in both layouts.
    FileIndex commandLine(dbPath, FileIndex::Access::readOnly);
    EXPECT_EQ(commandLine.count(), 3);

    std::int64_t photo = 0;
    {
        FileIndex program(dbPath);
        EXPECT_EQ(
            integerOf(program, "SELECT COUNT(*) FROM pragma_table_info('files') WHERE name='contents_read'"),
            1);
        EXPECT_TRUE(program.pathsStoredUnread(pathranges::everything().front(), 10).empty());
        EXPECT_EQ(program.pathsWithText(pathranges::everything().front(), 10),
                  (std::vector<std::string>{"/a/old.txt"}));
        photo = integerOf(program, "SELECT id FROM files WHERE path = '/a/photo.jpg'");
        // The photo has an empty text row, which doesn't tell whether it was ever read, so it
        // counts as stored while contents were off and not as unread.
        EXPECT_EQ(program.rowsStoredWhileOff(0, 10),
                  (std::vector<std::pair<std::int64_t, std::string>>{{photo, "/a/photo.jpg"}}));
        EXPECT_EQ(
            integerOf(program, "SELECT COUNT(*) FROM files WHERE path = '/a' AND contents_read IS NULL"), 1);
        program.upsert(record("/a/new.txt"), std::string("mango"));
        program.markStoredUnread({photo});
        // Leaves the new row without a state. If the next open gave out states again, this file
        // without text would be listed like the photo was; the empty list after reopening shows
        // that it is left alone.
        program.execute("INSERT INTO files(path,name,ext,kind,size,mtime) VALUES('/a/later.txt','later.txt',"
                        "'txt','text',1,1.0)");
    }
    FileIndex again(dbPath);
    EXPECT_EQ(again.pathsWithText(pathranges::everything().front(), 10),
              (std::vector<std::string>{"/a/new.txt", "/a/old.txt"}));
    EXPECT_TRUE(again.rowsStoredWhileOff(0, 10).empty()) << "the states are given once";

    // The three old rows, new.txt and later.txt. The two search hits below are the text of old.txt
    // and that of new.txt.
    EXPECT_EQ(commandLine.count(), 5) << "the command line reads on after the column came";
    EXPECT_TRUE(commandLine.contains("/a/old.txt"));
    EXPECT_EQ(
        integerOf(commandLine, "SELECT COUNT(*) FROM fts WHERE fts MATCH 'content:kiwi OR content:mango'"),
        2);
}

TEST_F(FileIndexTest, RemovingByPathAndById) {
    FileIndex index(dbPath);
    auto names = std::make_shared<NameIndex>();
    index.setNames(names);
    index.upsert(record("/r/one.txt"), std::nullopt);
    index.upsert(record("/r/two.txt"), std::nullopt);
    // Removing a path that isn't indexed is not an error and leaves the counts as they were, so
    // callers need not ask first.
    index.remove(std::string("/r/missing.txt"));
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{2, 2, 2}));
    index.remove(std::string("/r/one.txt"));
    index.remove(integerOf(index, "SELECT id FROM files WHERE path='/r/two.txt'"));
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{0, 0, 0}));
    EXPECT_FALSE(index.contains("/r/one.txt"));
}

// MARK: - Learning

TEST_F(FileIndexTest, ChoiceRecordingNormalisesAndRefusesLongQueries) {
    FileIndex index(dbPath);
    // This query and the next become the same "annual report", so they share one row with a count
    // of 2 and the later time, 1700000005.
    index.recordChoice("  Annual   REPORT ", "/r.pdf", kNow);
    index.recordChoice("annual report", "/r.pdf", kNow.adding(5));
    index.recordChoice("   ", "/r.pdf", kNow);
    index.recordChoice("", "/r.pdf", kNow);
    index.recordChoice(std::string(81, 'q'), "/r.pdf", kNow);
    // The length is measured after normalising: 40 letters, one space left of the two, and 40
    // letters make 81, one over the limit.
    index.recordChoice(std::string(40, 'q') + "  " + std::string(40, 'q'), "/r.pdf",
                       kNow); // 81 once normalised
    index.recordChoice(std::string(80, 'w'), "/r.pdf", kNow);
    // Written as 83 characters, but the spaces go and the capitals become small, which leaves the
    // 80 letters recorded just before. The path differs, so it is a row of its own and not a
    // second count.
    index.recordChoice(std::string(80, 'W') + "   ", "/w.pdf", kNow);
    std::string accents; // 80 characters of two code points each
    for (int i = 0; i < 80; ++i)
        accents += "e\xCC\x81";
    // These are 160 code points in 240 bytes, yet the query is accepted, because the limit counts
    // characters as a reader sees them.
    index.recordChoice(accents, "/e.pdf", kNow);

    std::vector<std::string> rows;
    auto statement = index.prepared("SELECT q, path, count, last FROM choices ORDER BY path, q");
    while (statement.step()) {
        rows.push_back(statement.text(0).substr(0, 20) + "|" + statement.text(1) + "|" +
                       std::to_string(statement.integer(2)) + "|" + std::to_string(statement.integer(3)));
    }
    const std::string w20(20, 'w');
    // The refused queries must be missing, so four rows remain. Both sides cut the query to 20
    // bytes to stay readable, and the accented one is passed through the same normalising so that
    // the test doesn't fix which bytes that gives.
    EXPECT_EQ(rows, (std::vector<std::string>{FileIndex::normalizedQuery(accents).substr(0, 20) +
                                                  "|/e.pdf|1|1700000000",
                                              "annual report|/r.pdf|2|1700000005",
                                              w20 + "|/r.pdf|1|1700000000", w20 + "|/w.pdf|1|1700000000"}));
}

TEST_F(FileIndexTest, UsageCountsAndForgetting) {
    FileIndex index(dbPath);
    index.recordUse("/u.txt", kNow);
    index.recordUse("/u.txt", kNow.adding(100));
    EXPECT_EQ(integerOf(index, "SELECT count FROM usage WHERE path='/u.txt'"), 2);
    EXPECT_EQ(integerOf(index, "SELECT CAST(last AS INTEGER) FROM usage WHERE path='/u.txt'"), 1'700'000'100);
    index.recordChoice("u", "/u.txt", kNow);
    // Forgetting clears the choices along with the uses, although its name speaks of usage only.
    index.forgetUsage();
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM usage"), 0);
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM choices"), 0);
}

// MARK: - Reading

TEST_F(FileIndexTest, FilesWithExtensionsNewestFirst) {
    FileIndex index(dbPath);
    index.upsert(record("/f/old.pdf", kNow.adding(-100), 1), std::nullopt);
    index.upsert(record("/f/new.DOCX", kNow, 2), std::nullopt);
    index.upsert(record("/f/mid.pdf", kNow.adding(-50), 3), std::nullopt);
    index.upsert(record("/f/note.txt", kNow.adding(10), 4), std::nullopt);
    // No extensions means no files, not all of them.
    EXPECT_EQ(index.listFiles({}), std::vector<FileIndex::StoredFile>{});
    // The stored extension is matched in small letters, so "new.DOCX" is found by "docx". The text
    // file is the newest of the four and is still left out.
    EXPECT_EQ(index.listFiles({"pdf", "docx"}),
              (std::vector<FileIndex::StoredFile>{{"/f/new.DOCX", kNow, 2},
                                                  {"/f/mid.pdf", kNow.adding(-50), 3},
                                                  {"/f/old.pdf", kNow.adding(-100), 1}}));
    EXPECT_EQ(index.count(), 4);
    EXPECT_TRUE(index.contains("/f/mid.pdf"));
    EXPECT_FALSE(index.contains("/f/mid"));
}

TEST_F(FileIndexTest, LoadNamesFillsTheNameIndexWithAlternateNames) {
    FileIndex index(dbPath);
    testing::FakeAppDisplayNames displayNames;
    displayNames.names["/usr/share/applications/org.example.Editor.desktop"] = "Visual Editor";
    displayNames.names["/usr/share/applications/calc.desktop"] = "calc"; // same as the file name: none
    index.upsert(FileRecord::make("/usr/share/applications/org.example.Editor.desktop", 0, kNow, false,
                                  std::nullopt, FileKind::app),
                 std::nullopt);
    index.upsert(
        FileRecord::make("/usr/share/applications/calc.desktop", 0, kNow, false, std::nullopt, FileKind::app),
        std::nullopt);
    // Enough plain rows for more than one load batch.
    index.beginBatch();
    {
        // Inserted directly and inside one batch, which saves the full-text work and a commit for
        // each of the 8200 rows. Only the files table matters here, as that is what the names are
        // loaded from.
        for (int i = 0; i < 8200; ++i) {
            auto insert =
                index.prepared("INSERT INTO files(path,name,ext,kind,size,mtime) VALUES(?,?,?,?,?,?)");
            // The first row gets a kind that no value stands for, as a file written by another
            // program version might hold. Loading must still take the row.
            insert.bind({"/bulk/file" + std::to_string(i) + ".txt", "file" + std::to_string(i) + ".txt",
                         "txt", i == 0 ? "not-a-kind" : "text", 1, kNow.secondsSince1970});
            insert.run();
        }
    }
    index.commitBatch();

    NameIndex names;
    index.loadNames(names, displayNames);
    // The 8200 plain rows and the two applications. A row lost or repeated where one load batch
    // meets the next would change this number.
    EXPECT_EQ(names.count(), 8202u);
    auto visual = names.search("visual", 5, true, false, kNow);
    ASSERT_EQ(visual.size(), 1u);
    EXPECT_EQ(visual[0].id, integerOf(index, "SELECT id FROM files WHERE name='org.example.Editor.desktop'"));
    EXPECT_EQ(names.search("file0.txt", 5, true, false, kNow).size(), 1u); // unknown kind read as other
    EXPECT_EQ(names.vocabulary('c').count("calc"), 1u);
    // The word is counted once, from the file name. Had the equal display name been added as an
    // alternate, the count would be 2.
    EXPECT_EQ(names.vocabulary('c').at("calc"), 1); // no alternate name repeating it
}

TEST_F(FileIndexTest, ReaderSeesTheWritersChangesThroughTheSharedNameIndex) {
    FileIndex writer(dbPath);
    FileIndex reader(dbPath);
    reader.tuneForReading();
    auto names = std::make_shared<NameIndex>();
    writer.loadNames(*names, testing::FakeAppDisplayNames());
    writer.setNames(names);
    reader.setNames(names);

    writer.beginBatch();
    writer.upsert(record("/shared/Quarterly.pdf"), std::nullopt);
    // The name index is shared memory and takes the new name at once, while the row becomes
    // visible to the other connection only at the commit. Between the two a reader can find a name
    // whose row it can't read yet.
    EXPECT_EQ(reader.names()->search("qu", 5, true, false, kNow).size(), 1u);
    EXPECT_EQ(reader.count(), 0); // the batch is not committed yet
    writer.commitBatch();
    EXPECT_EQ(reader.count(), 1);
    EXPECT_EQ(reader.itemCount(), 1);
}

// MARK: - Statements and transactions

TEST_F(FileIndexTest, StatementCacheSurvivesItsFlush) {
    FileIndex index(dbPath);
    for (int i = 0; i < 5; ++i)
        index.upsert(record("/s/f" + std::to_string(i)), std::nullopt);
    // Held across the flush: it must stay usable.
    auto held = index.prepared("SELECT path FROM files ORDER BY path");
    // Reads one row before the cache is flushed, so the statement is in the middle of its result
    // when that happens.
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.text(0), "/s/f0");

    std::size_t previous = index.cachedStatementCount();
    bool flushed = false;
    // Each number makes a different statement text and so a new cache entry. The count of texts
    // has to exceed the limit, or no flush would happen and the check after the loop would fail.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(integerOf(index, "SELECT " + std::to_string(i)), i);
        // A count that falls is the sign of a flush. It may come only when the cache was full, and
        // the statement that caused it is then the single entry left.
        if (index.cachedStatementCount() < previous) {
            EXPECT_EQ(previous, FileIndex::statementCacheLimit);
            EXPECT_EQ(index.cachedStatementCount(), 1u);
            flushed = true;
        }
        previous = index.cachedStatementCount();
        EXPECT_LE(previous, FileIndex::statementCacheLimit);
    }
    EXPECT_TRUE(flushed);
    std::vector<std::string> rest;
    while (held.step())
        rest.push_back(held.text(0));
    // The first row was read before the flush, so the rest begins with the second. A statement
    // that had been reset would start over with "/s/f0".
    EXPECT_EQ(rest, (std::vector<std::string>{"/s/f1", "/s/f2", "/s/f3", "/s/f4"}));

    // Statements prepared again after the flush still write.
    index.upsert(record("/s/f0"), std::string("again"));
    index.upsert(record("/s/new"), std::nullopt);
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{6, 6, 6}));
}

TEST_F(FileIndexTest, NestedUseOfOneStatementTextGetsItsOwnStatement) {
    FileIndex index(dbPath);
    for (const std::string path : {"/n/a", "/n/b"})
        index.upsert(record(path), std::nullopt);
    const std::string sql = "SELECT path FROM files ORDER BY path";
    auto outer = index.prepared(sql);
    std::vector<std::string> pairs;
    // The outer statement is still being read when the same text is prepared inside. Sharing one
    // statement would move or reset the outer one; with two of them, two rows by two rows give
    // four pairs.
    while (outer.step()) {
        auto inner = index.prepared(sql);
        while (inner.step())
            pairs.push_back(outer.text(0) + inner.text(0));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"/n/a/n/a", "/n/a/n/b", "/n/b/n/a", "/n/b/n/b"}));
}

TEST_F(FileIndexTest, FailedStatementsThrowSqlErrors) {
    FileIndex index(dbPath);
    try {
        // The error comes from preparing, before anything is run, because SQLite looks up the
        // table while it compiles the text.
        index.prepared("SELECT x FROM nowhere");
        FAIL();
    } catch (const IndexError& error) {
        EXPECT_EQ(error.kind(), IndexError::Kind::sql);
        EXPECT_NE(error.message().find("no such table"), std::string::npos) << error.message();
    }
    // Reads give neutral answers instead.
    index.execute("DROP TABLE fts_vocab; DROP TABLE fts_vocab_col; DROP TABLE fts");
    // A count that can't be taken is -1 and not 0, so a missing table can be told from an empty
    // one.
    EXPECT_EQ(index.tableCounts().text, -1);
}

// A deferred foreign key makes COMMIT fail while the transaction stays open.
void armFailingCommit(FileIndex& index) {
    index.execute(
        "PRAGMA foreign_keys=ON; CREATE TABLE IF NOT EXISTS parent(id INTEGER PRIMARY KEY); "
        "CREATE TABLE IF NOT EXISTS child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
}

void violate(FileIndex& index) {
    // No parent with the id 42 exists. As the key is deferred, the insert itself succeeds and the
    // missing parent is noticed only at the commit.
    index.prepared("INSERT INTO child(p) VALUES(42)").run();
}

TEST_F(FileIndexTest, FailedBatchCommitLeavesTheWriterUsable) {
    FileIndex index(dbPath);
    auto names = std::make_shared<NameIndex>();
    index.setNames(names);
    armFailingCommit(index);

    index.beginBatch();
    index.upsert(record("/lost/a.txt"), std::nullopt);
    violate(index);
    EXPECT_THROW(index.commitBatch(), IndexError);
    // SQLite leaves the transaction open when a commit fails on a foreign key. The index therefore
    // has to roll back itself and clear its own mark of an open batch; either one left over would
    // upset the next batch.
    EXPECT_FALSE(index.batchOpen());
    EXPECT_NE(sqlite3_get_autocommit(index.handle()), 0); // no transaction left open

    // Later writes work, in a batch and on their own.
    index.beginBatch();
    index.upsert(record("/kept/b.txt"), std::nullopt);
    index.commitBatch();
    index.upsert(record("/kept/c.txt"), std::nullopt);
    EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/kept/b.txt", "/kept/c.txt"}));
    // The offending row went with the rollback. Had it stayed, the later commits would have failed
    // for the same reason.
    EXPECT_EQ(integerOf(index, "SELECT COUNT(*) FROM child"), 0);

    // A second connection can write too: no lock is left behind.
    FileIndex other(dbPath);
    // A write lock still held by the first connection would make this write wait for the busy
    // timeout and then fail.
    other.upsert(record("/kept/d.txt"), std::nullopt);
    EXPECT_EQ(other.count(), 3);
}

TEST_F(FileIndexTest, FailedTransactionCommitLeavesTheWriterUsable) {
    FileIndex index(dbPath);
    armFailingCommit(index);
    EXPECT_THROW(index.transaction([&] {
        index.upsert(record("/lost/a.txt"), std::nullopt); // joins the open transaction
        violate(index);
    }),
                 IndexError);
    // Checks the same clean-up for a transaction that was not started as a batch, so both ways to
    // commit have to roll back after a failure.
    EXPECT_NE(sqlite3_get_autocommit(index.handle()), 0);
    index.upsert(record("/kept/b.txt"), std::nullopt);
    index.beginBatch();
    index.upsert(record("/kept/c.txt"), std::nullopt);
    index.commitBatch();
    EXPECT_EQ(pathsOf(index), (std::vector<std::string>{"/kept/b.txt", "/kept/c.txt"}));
}

TEST_F(FileIndexTest, TransactionsRollBackOrJoinTheBatch) {
    FileIndex index(dbPath);
    // The caller's own exception comes out with its type unchanged, after the rollback has undone
    // the upsert made before it.
    EXPECT_THROW(index.transaction([&] {
        index.upsert(record("/t/a"), std::nullopt);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(index.count(), 0);
    EXPECT_NE(sqlite3_get_autocommit(index.handle()), 0);

    index.commitBatch(); // no batch: nothing happens
    index.beginBatch();
    index.beginBatch(); // already open: nothing happens
    EXPECT_TRUE(index.batchOpen());
    index.transaction([&] { index.upsert(record("/t/b"), std::nullopt); });
    // A transaction inside a batch joins it and doesn't commit at its end, so its rows become
    // lasting only with the batch. SQLite reports 0 here while a transaction is open.
    EXPECT_EQ(sqlite3_get_autocommit(index.handle()), 0); // still inside the batch
    index.commitBatch();
    EXPECT_FALSE(index.batchOpen());
    EXPECT_EQ(index.count(), 1);
}

// MARK: - Maintenance

TEST_F(FileIndexTest, MaintainReclaimsFreePagesOnlyPastBothThresholds) {
    FileIndex index(dbPath);
    index.upsert(record("/m/kept.txt"), std::string("text"));
    index.beginBatch();
    // SQLite can't vacuum inside a transaction, so maintenance declines while a batch is open,
    // even with thresholds that anything would meet.
    EXPECT_FALSE(index.maintain(0, 0.0)); // a batch is open
    index.commitBatch();
    // About 200 pages that become free when their table goes.
    index.execute("CREATE TABLE filler(b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                  "WHERE x < 200) INSERT INTO filler SELECT zeroblob(4000) FROM c; DROP TABLE filler;");
    auto stats = index.storageStats();
    ASSERT_TRUE(stats);
    ASSERT_GT(stats->free, 0);

    // Each call puts one threshold just out of reach and the other at its lowest: one byte more
    // than all free pages hold, then a share above the whole file. Both must refuse and leave the
    // free pages as they were.
    EXPECT_FALSE(index.maintain(stats->pageSize * stats->free + 1, 0.0));
    EXPECT_FALSE(index.maintain(0, 1.01));
    EXPECT_EQ(index.storageStats()->free, stats->free);

    EXPECT_TRUE(index.maintain(stats->pageSize, 0.2));
    EXPECT_LT(index.storageStats()->free, stats->free);
    EXPECT_TRUE(index.quickCheck());
    index.upsert(record("/m/after.txt"), std::nullopt);
    EXPECT_EQ(index.tableCounts(), (FileIndex::TableCounts{2, 2, 2}));
}

// MARK: - Known files

TEST_F(FileIndexTest, KnownFilesHoldExactlyThePathsBelowTheFolder) {
    FileIndex index(dbPath);
    // Only x.txt and sub/y.txt lie below the folder. The folder's own row is not part of the
    // result, and "Docs2" and "Docs-old" share just the beginning of its name.
    const std::vector<std::pair<std::string, Date>> files = {{"/Users/a/Docs", kNow},
                                                             {"/Users/a/Docs/x.txt", kNow.adding(-5)},
                                                             {"/Users/a/Docs/sub/y.txt", kNow},
                                                             {"/Users/a/Docs2/z.txt", kNow},
                                                             {"/Users/a/Docs-old/w.txt", kNow}};
    for (const auto& [path, modified] : files)
        index.upsert(record(path, modified), std::nullopt);
    KnownFiles snapshot = index.knownFiles("/Users/a/Docs");
    EXPECT_EQ(snapshot.count(), 2u);
    EXPECT_EQ(snapshot.entries, index.knownFiles("/Users/a/Docs/").entries);
    // The entries are kept in the order of their hashes and not of their paths, so code that reads
    // them must not expect paths in order.
    EXPECT_TRUE(std::is_sorted(snapshot.entries.begin(), snapshot.entries.end(),
                               [](const auto& a, const auto& b) { return a.hash < b.hash; }));

    const std::int64_t xId = integerOf(index, "SELECT id FROM files WHERE path='/Users/a/Docs/x.txt'");
    const std::int64_t yId = integerOf(index, "SELECT id FROM files WHERE path='/Users/a/Docs/sub/y.txt'");
    EXPECT_EQ(snapshot.visit("/Users/a/Docs/x.txt"), std::optional<Date>(Date(kNow.adding(-5))));
    // Visiting the same path again gives the same time, so a walk that meets a file twice doesn't
    // take it for a new one.
    EXPECT_EQ(snapshot.visit("/Users/a/Docs/x.txt"), std::optional<Date>(Date(kNow.adding(-5))));
    EXPECT_FALSE(snapshot.visit("/Users/a/Docs2/z.txt"));
    // What was never visited is returned as row ids: here y.txt, as x.txt was visited and the path
    // outside the folder marked nothing. After a full walk these are the rows whose files were not
    // met.
    EXPECT_EQ(snapshot.unvisited(), (std::vector<std::int64_t>{yId}));
    EXPECT_NE(xId, yId);

    auto times = index.modifiedTimes("/Users/a/Docs");
    EXPECT_EQ(times.size(), 2u);
    EXPECT_EQ(times.at("/Users/a/Docs/sub/y.txt"), kNow);

    EXPECT_EQ(index.knownFiles("/").count(), 5u);
}

TEST_F(FileIndexTest, KnownRowsStreamTheRawPathBytes) {
    FileIndex index(dbPath);
    // The time 12.5 has an exact binary form, so its text can be compared as "12.500000" without
    // rounding. The accented letter shows that the bytes of a path arrive as they were stored.
    index.upsert(record("/k/é.txt", Date(12.5)), std::nullopt);
    std::vector<std::string> seen;
    index.knownRows("/k/", "/k0", [&](std::int64_t id, std::string_view path, double mtime) {
        // The path arrives as a view that doesn't own its bytes, so the callback copies it into a
        // string before keeping it.
        seen.push_back(std::to_string(id) + " " + std::string(path) + " " + std::to_string(mtime));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 /k/é.txt 12.500000"}));
}

} // namespace
} // namespace tarvello
