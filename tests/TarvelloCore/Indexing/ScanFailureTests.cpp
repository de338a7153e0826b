/*
 * Checks which of four lines a failed scan shows the user: disk full, index damaged, index in use,
 * or a general stop. ScanFailure::describe takes an error or an exception pointer and goes by the
 * error code as well as by the wording. One test provokes a real SQLite error from an index that
 * may not grow, and the others build their errors by hand. The fixture resets the language,
 * because the lines are translated.
 */
#include "Indexing/ScanFailure.h"

#include "Index/FileIndex.h"
#include "Index/IndexError.h"
#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace tarvello {
namespace {

// The English lines are the expected results and also the keys that the last test looks up in the
// other languages.
const std::string diskFull = "Indexing paused: the disk is full. Free some space and Tarvello will carry on.";
const std::string damaged = "Indexing stopped: the index is damaged. Use Rebuild Index in Settings.";
const std::string waiting = "Indexing is waiting: the index is in use by another copy of Tarvello.";
const std::string stopped = "Indexing stopped. Use Check Index in Settings.";

class ScanFailureTests : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }
    void TearDown() override { l10n::setLanguage("en"); }
};

// The error a real index gives when its file cannot grow any more.
IndexError fillUp(FileIndex& index) {
    // Caps the database at 40 pages, so SQLite reports it as full without the real disk being
    // filled.
    index.execute("PRAGMA max_page_count = 40");
    for (int i = 0; i < 100000; ++i) {
        try {
            std::string path = "/home/ann/Documents/report-" + std::to_string(i) + ".txt";
            // The number makes each path new, so each call adds a row and the index keeps growing
            // instead of replacing one entry.
            index.upsert(FileRecord::make(path, 100, Date(700'000'000)), std::string(400, 'a' + i % 26));
        } catch (const IndexError& error) {
            return error;
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned.
    ADD_FAILURE() << "the index never filled up";
    return IndexError::sql("");
}

TEST_F(ScanFailureTests, DiskFullIsKnownBySQLitesCode) {
    FileIndex index;
    const IndexError error = fillUp(index);
    EXPECT_EQ(error.primaryCode(), SQLITE_FULL) << error.what();
    EXPECT_EQ(ScanFailure::describe(error), diskFull);
    // The same error wrapped in an exception pointer must lead to the same line.
    EXPECT_EQ(ScanFailure::describe(std::make_exception_ptr(error)), diskFull);
}

TEST_F(ScanFailureTests, TheWordFullAloneIsNoFullDisk) {
    // Paths and names can hold the word; only the code or the system's own words tell.
    EXPECT_EQ(ScanFailure::describe(IndexError::sql("no such table: full_names", SQLITE_ERROR)), stopped);
    EXPECT_EQ(ScanFailure::describe(std::runtime_error("cannot read /home/ann/Full Backup/notes.txt")),
              stopped);
    EXPECT_EQ(ScanFailure::describe(std::runtime_error("the walk stopped: queue FULL of events")), stopped);
    EXPECT_EQ(ScanFailure::describe(IndexError::sql("DATABASE OR DISK IS FULL", SQLITE_FULL)), diskFull);
}

TEST_F(ScanFailureTests, LinesByErrorText) {
    struct Case {
        std::string message;
        int code;
        std::string expected;
    };
    // Code 0 leaves only the wording to go by, and it is matched in any letter case: "Index
    // CORRUPT at page 7" counts as damage. An error that fits none of the known kinds, or has no
    // message, gets the general line.
    const Case cases[] = {
        {"database disk image is malformed", SQLITE_CORRUPT, damaged},
        {"file is not a database", SQLITE_NOTADB, damaged},
        {"Index CORRUPT at page 7", 0, damaged},
        {"database is locked", SQLITE_BUSY, waiting},
        {"database table is locked", SQLITE_LOCKED, waiting},
        {"Resource BUSY", 0, waiting},
        {"No Space left on device", 0, diskFull},
        {"constraint failed", SQLITE_CONSTRAINT, stopped},
        {"", 0, stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ScanFailure::describe(IndexError::sql(c.message, c.code)), c.expected);
    }
}

TEST_F(ScanFailureTests, AnyThrownValueGivesALine) {
    EXPECT_EQ(ScanFailure::describe(std::system_error(ENOSPC, std::generic_category(), "writing the ledger")),
              diskFull);
    // A used-up disk quota counts as a full disk, and the code is recognised in the system
    // category as well as in the generic one.
    EXPECT_EQ(ScanFailure::describe(std::system_error(EDQUOT, std::system_category())), diskFull);
    EXPECT_EQ(ScanFailure::describe(std::filesystem::filesystem_error(
                  "copy", std::make_error_code(std::errc::no_space_on_device))),
              diskFull);
    EXPECT_EQ(ScanFailure::describe(std::system_error(EACCES, std::generic_category())), stopped);
    // An int does not derive from std::exception, so a handler for that class alone would miss it.
    EXPECT_EQ(ScanFailure::describe(std::make_exception_ptr(42)), stopped);
    // A null pointer must be caught before any rethrow, since std::rethrow_exception has undefined
    // behaviour on null.
    EXPECT_EQ(ScanFailure::describe(std::exception_ptr()), stopped);
    EXPECT_EQ(ScanFailure::describe(std::make_exception_ptr(std::runtime_error("database is locked"))),
              waiting);
}

TEST_F(ScanFailureTests, LinesAreLocalised) {
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        for (const std::string& english : {diskFull, damaged, waiting, stopped}) {
            SCOPED_TRACE(std::string(language) + ": " + english);
            EXPECT_NE(l10n::tr(english), english);
        }
    }
    l10n::setLanguage("de");
    // Shows that describe() itself returns the line in the current language, so callers need not
    // translate it.
    EXPECT_EQ(ScanFailure::describe(IndexError::sql("database is locked", SQLITE_BUSY)),
              "Indexierung wartet: Der Index wird von einer anderen Tarvello-Instanz verwendet.");
}

} // namespace
} // namespace tarvello
