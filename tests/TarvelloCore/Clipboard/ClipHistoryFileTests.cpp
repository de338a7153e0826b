/*
 * Checks how the clipboard history is kept in a JSON file and what happens when that file is
 * damaged, oversized or not a file. The fixture tests go through ClipStore: write replaces the
 * file, and load either takes it whole or renames it aside and starts empty. The tests at the end
 * call ClipHistoryFile directly and compare its output byte for byte with nlohmann's writer. Files
 * are made by hand with put, so the reader also meets input that write would not produce. The
 * clock is passed to load, which makes the name of a file set aside predictable.
 */
#include "Clipboard/ClipHistoryFile.h"
#include "Clipboard/ClipHistoryFileTesting.h"
#include "Clipboard/ClipStore.h"

#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Support/PipeInPlace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

using Json = nlohmann::json;

// Upper case matters: text() gives ids in this form, so they can be compared with these constants
// directly.
constexpr const char* idA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
constexpr const char* idB = "0F8FAD5B-D9CB-469F-A165-70867728950E";

class ClipHistoryFileTests : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-clips-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/" + ClipStore::fileName;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the data is in the file before the test goes on. Parent folders must exist
    // already.
    static void put(const std::string& file, const std::string& data) {
        std::ofstream(file, std::ios::binary) << data;
    }
    // The mask keeps the permission bits along with set-id and sticky bits and drops the file
    // type, so the result compares directly with 0600 or 0700.
    static mode_t modeOf(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(stat(file.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    // The items cover what a file must carry: escapes and non-ASCII text, outer spaces, a missing
    // source, and dates with fractions. The ids come from the fixture's generator, which moves on,
    // so two calls give stores that are not equal.
    ClipStore sample() {
        ClipStore store;
        store.items = {
            ClipItem{Uuid::random(random), "newest \xE2\x9C\x93 with \"quotes\"\n", Date(1714555800.75),
                     std::string("org.gnome.TextEditor"), false},
            ClipItem{Uuid::random(random), "  pinned  ", Date(1714555000), std::nullopt, true},
            ClipItem{Uuid::random(random), "oldest", Date(1600000000.999), std::string("firefox"), false},
        };
        return store;
    }

    // Where load puts a file it cannot take, at `now`.
    std::string aside() const { return path + ".damaged-20240501T093000Z"; }

    SeededRandomSource random{7};
    // 1714555800 is 2024-05-01T09:30:00Z, the time spelled out in aside() and in most of the
    // hand-made files, so these must change together.
    Date now{1714555800};
    std::string folder;
    std::string path;
    ClipPolicy policy;
};

TEST_F(ClipHistoryFileTests, RoundTripKeepsOrderAndTruncatesDates) {
    const ClipStore store = sample();
    store.write(path, policy);

    // The file holds whole seconds, so 1714555800.75 comes back as 1714555800 and 1600000000.999
    // as 1600000000. The expected store is cut the same way before comparing.
    ClipStore expected = store;
    for (ClipItem& item : expected.items)
        item.date = Date(std::floor(item.date.secondsSince1970));
    EXPECT_EQ(ClipStore::load(path, now), expected);

    // Compact, newest first, upper-case ids, UTC dates with whole seconds, no "sourceBundle"
    // for an item without one.
    const std::string data = *fileio::readFile(path);
    // The first text ends in a line break, so this also shows that the break is written as an
    // escape and not raw.
    EXPECT_EQ(data.find('\n'), std::string::npos);
    const Json json = Json::parse(data);
    ASSERT_EQ(json.size(), 1u);
    ASSERT_EQ(json["items"].size(), 3u);
    EXPECT_EQ(json["items"][0]["id"], store.items[0].id.text());
    EXPECT_EQ(json["items"][0]["date"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(json["items"][0]["sourceBundle"], "org.gnome.TextEditor");
    EXPECT_FALSE(json["items"][1].contains("sourceBundle"));
    EXPECT_EQ(json["items"][1]["pinned"], true);
    EXPECT_EQ(json["items"][1]["text"], "  pinned  ");
    EXPECT_EQ(fileio::exists(aside()), false);
}

TEST_F(ClipHistoryFileTests, FileIsPrivateWhateverTheOldModeAndUmask) {
    // An older file with wider permissions is replaced by one created 0600, whatever the umask.
    put(path, R"({"items":[]})");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // The umask belongs to the whole process, so it is put back right after the write. With 0 it
    // removes no bits, and only the mode the writer asks for can give 0600.
    const mode_t previous = umask(0);
    sample().write(path, policy);
    umask(previous);
    EXPECT_EQ(modeOf(path), 0600u);

    // A missing data folder is made, private to the user.
    const std::string nested = folder + "/data/Tarvello/" + ClipStore::fileName;
    sample().write(nested, policy);
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(folder + "/data/Tarvello"), 0700u);
    EXPECT_EQ(ClipStore::load(nested, now).items.size(), 3u);
}

TEST_F(ClipHistoryFileTests, MemoryOnlyNeverWrites) {
    policy.memoryOnly = true;
    sample().write(path, policy);
    EXPECT_FALSE(fileio::exists(path));
    // Not even the folder may be made, since that would already leave a trace on disk.
    sample().write(folder + "/missing/" + ClipStore::fileName, policy);
    EXPECT_FALSE(fileio::exists(folder + "/missing"));

    const std::string old = R"({"items":[]})";
    // A history written earlier, before memoryOnly was set, is left as it is: neither emptied nor
    // deleted.
    put(path, old);
    sample().write(path, policy);
    EXPECT_EQ(*fileio::readFile(path), old);
}

// No file is the normal first start and not damage, so nothing is set aside and load does not
// create the file either.
TEST_F(ClipHistoryFileTests, MissingFileGivesAnEmptyHistory) {
    EXPECT_TRUE(ClipStore::load(path, now).items.empty());
    EXPECT_FALSE(fileio::exists(aside()));
    EXPECT_FALSE(fileio::exists(path));
}

TEST_F(ClipHistoryFileTests, ReaderAcceptsAnyKeyOrderOffsetsNullAndUnknownKeys) {
    // 11:30 at +02:00 is 09:30 UTC, so both items have the same date. A null sourceBundle reads
    // like a missing one, and unknown keys are skipped in the outer object and in an item.
    put(path, std::string(R"({"version": 9, "items": [)") +
                  R"({"pinned": true, "date": "2024-05-01T11:30:00+02:00", "text": "a", "id": ")" + idA +
                  R"(", "sourceBundle": null, "extra": [1, 2]},)" + R"({"id": ")" + std::string(idB) +
                  R"(", "text": "b", "date": "2024-05-01T09:30:00Z", "pinned": false}]})");
    const ClipStore store = ClipStore::load(path, now);
    ASSERT_EQ(store.items.size(), 2u);
    EXPECT_EQ(store.items[0].id.text(), idA);
    EXPECT_EQ(store.items[0].date, Date(1714555800));
    EXPECT_EQ(store.items[0].sourceBundle, std::nullopt);
    EXPECT_TRUE(store.items[0].pinned);
    EXPECT_EQ(store.items[1].text, "b");
    EXPECT_FALSE(fileio::exists(aside()));
}

TEST_F(ClipHistoryFileTests, LowerCaseIdsAndDuplicatesAreTakenAsTheyAre) {
    const std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const std::string item =
        R"({"id": ")" + lower + R"(", "text": "same", "date": "2024-05-01T09:30:00Z", "pinned": false})";
    put(path, R"({"items": [)" + item + "," + item + "]}");
    const ClipStore store = ClipStore::load(path, now);
    ASSERT_EQ(store.items.size(), 2u);
    // Case is lost on reading: the lower-case id comes back as idA. Loading does not merge items
    // with equal ids, so code that relies on unique ids must see to it elsewhere.
    EXPECT_EQ(store.items[1].id.text(), idA);
}

TEST_F(ClipHistoryFileTests, UndecodableFileIsSetAsideBeforeAnythingOverwritesIt) {
    // A valid item stands first in the cases built with withItem. One bad neighbour must still
    // reject the whole file, because keeping only the good item would let the next save drop the
    // rest for good.
    const std::string good = R"({"id": ")" + std::string(idA) +
                             R"(", "text": "kept", "date": "2024-05-01T09:30:00Z", "pinned": false})";
    const auto withItem = [&](const std::string& item) {
        return R"({"items": [)" + good + "," + item + "]}";
    };
    struct Case {
        const char* label;
        std::string data;
    };
    // Each row breaks one rule. "cut short" keeps 60 bytes: 11 up to the bracket, 8 up to the id,
    // its 36 characters and 5 more, so the file ends inside the key "text". The last row uses
    // ordinary literals because a raw string would keep \xFF as four characters.
    for (const Case& c : std::vector<Case>{
             {"empty file", ""},
             {"not JSON", "clipboard history"},
             {"cut short", withItem("").substr(0, 60)},
             {"not an object", "[]"},
             {"no items", R"({"clips": []})"},
             {"items not an array", R"({"items": {}})"},
             {"item not an object", withItem("3")},
             {"no pinned", withItem(R"({"id": ")" + std::string(idB) +
                                    R"(", "text": "x", "date": "2024-05-01T09:30:00Z"})")},
             {"no id", withItem(R"({"text": "x", "date": "2024-05-01T09:30:00Z", "pinned": false})")},
             {"no text", withItem(R"({"id": ")" + std::string(idB) +
                                  R"(", "date": "2024-05-01T09:30:00Z", "pinned": false})")},
             {"no date", withItem(R"({"id": ")" + std::string(idB) + R"(", "text": "x", "pinned": false})")},
             {"id not a UUID",
              withItem(R"({"id": "clip-1", "text": "x", "date": "2024-05-01T09:30:00Z", "pinned": false})")},
             {"text a number", withItem(R"({"id": ")" + std::string(idB) +
                                        R"(", "text": 5, "date": "2024-05-01T09:30:00Z", "pinned": false})")},
             {"pinned a text",
              withItem(R"({"id": ")" + std::string(idB) +
                       R"(", "text": "x", "date": "2024-05-01T09:30:00Z", "pinned": "yes"})")},
             {"source a number",
              withItem(
                  R"({"id": ")" + std::string(idB) +
                  R"(", "text": "x", "date": "2024-05-01T09:30:00Z", "sourceBundle": 1, "pinned": false})")},
             {"date with a fraction",
              withItem(R"({"id": ")" + std::string(idB) +
                       R"(", "text": "x", "date": "2024-05-01T09:30:00.5Z", "pinned": false})")},
             {"date without a zone",
              withItem(R"({"id": ")" + std::string(idB) +
                       R"(", "text": "x", "date": "2024-05-01T09:30:00", "pinned": false})")},
             {"date as a number", withItem(R"({"id": ")" + std::string(idB) +
                                           R"(", "text": "x", "date": 1714555800, "pinned": false})")},
             {"bad UTF-8",
              "{\"items\": [{\"id\": \"" + std::string(idB) +
                  "\", \"text\": \"\xFF\", \"date\": \"2024-05-01T09:30:00Z\", \"pinned\": false}]}"},
         }) {
        put(path, c.data);
        EXPECT_TRUE(ClipStore::load(path, now).items.empty()) << c.label;
        EXPECT_FALSE(fileio::exists(path)) << c.label;
        const std::optional<std::string> aside = fileio::readFile(this->aside());
        ASSERT_TRUE(aside.has_value()) << c.label;
        EXPECT_EQ(*aside, c.data) << c.label;
        // Without this the next copy would find the name taken and get a suffix, and the check
        // above would read the old copy.
        std::filesystem::remove(this->aside());
    }

    // The next save writes a fresh file and leaves the damaged copy as it was.
    put(path, "{\"items\": [ damaged");
    EXPECT_TRUE(ClipStore::load(path, now).items.empty());
    // load has already moved the damaged file away, so this write finds the path free and cannot
    // destroy it.
    sample().write(path, policy);
    EXPECT_EQ(ClipStore::load(path, now).items.size(), 3u);
    EXPECT_EQ(*fileio::readFile(aside()), "{\"items\": [ damaged");
}

TEST_F(ClipHistoryFileTests, AnyFailureToReadSetsTheFileAsideAndStartsEmpty) {
    const std::string item = R"({"id": ")" + std::string(idA) +
                             R"(", "text": "kept", "date": "2024-05-01T09:30:00Z", "pinned": false})";
    // Nested `depth` deep in a key the reader does not know; the file itself takes three levels.
    const auto nested = [&](std::size_t depth) {
        // The outer object is the first level, which leaves depth - 1 brackets. The limit
        // therefore holds under keys whose content is thrown away too.
        return R"({"items": [)" + item + R"(], "extra": )" + std::string(depth - 1, '[') +
               std::string(depth - 1, ']') + "}";
    };
    // `count` values in all: the object, "items", one item of five values, and zeros.
    const auto values = [&](std::size_t count) {
        std::string zeros;
        // Eight values are there without the zeros: the object, "items", the item, its four fields
        // and the array under "extra". count must be at least 8, or the unsigned subtraction wraps
        // round.
        for (std::size_t i = 0; i < count - 8; ++i)
            zeros += i == 0 ? "0" : ",0";
        return R"({"items": [)" + item + R"(], "extra": [)" + zeros + "]}";
    };
    // A number of `digits` bytes (a fraction) in a key the reader does not know.
    const auto number = [&](std::size_t digits) {
        // "0." is two of the digits, so the fives fill the rest. The padding puts the number at
        // offset 65145, 391 bytes before the 64 KB mark, so a length counted afresh for each piece
        // would come out too small.
        return R"({"items": [)" + item + R"(], "pad": ")" + std::string(65000, 'p') + R"(", "extra": 0.)" +
               std::string(digits - 2, '5') + "}";
    };
    struct Case {
        const char* label;
        std::string data;
        bool read;
    };
    // Each limit is tried at its exact value and one past it, so an error by one in either
    // direction shows. The large rows make sure that the reader gives up on such input instead of
    // using memory or stack in step with it.
    const std::vector<Case> cases{
        {"nested as deep as read", nested(ClipHistoryFile::maxNesting), true},
        {"nested one deeper", nested(ClipHistoryFile::maxNesting + 1), false},
        {"megabytes of open brackets", std::string(8 << 20, '['), false},
        {"as many values as read", values(ClipHistoryFile::maxElements), true},
        {"one value more", values(ClipHistoryFile::maxElements + 1), false},
        // A number as long as read, and one byte longer (both across a 64 KB piece of the
        // reading); a text of digits counts nothing.
        {"a number as long as read", number(ClipHistoryFile::maxNumberBytes), true},
        {"a number one byte longer", number(ClipHistoryFile::maxNumberBytes + 1), false},
        {"a number of eight megabytes", number(8 << 20), false},
        {"a text of digits", R"({"items": [)" + item + R"(], "extra": ")" + std::string(8 << 20, '7') + "\"}",
         true},
    };
    for (const Case& c : cases) {
        put(path, c.data);
        // A file that is read keeps its one item and stays in place; one that is refused gives an
        // empty store and moves aside. The three checks would catch a load that does half of this.
        EXPECT_EQ(ClipStore::load(path, now).items.size(), c.read ? 1u : 0u) << c.label;
        EXPECT_EQ(fileio::exists(path), c.read) << c.label;
        EXPECT_EQ(fileio::exists(aside()), !c.read) << c.label;
        std::filesystem::remove(aside());
    }

    // Running out of memory while reading costs the history, never the start.
    sample().write(path, policy);
    {
        // The simulated shortage ends with this block, so the checks after it run normally.
        ClipHistoryFile::testing::ScopedOutOfMemory outOfMemory;
        EXPECT_TRUE(ClipStore::load(path, now).items.empty());
    }
    EXPECT_FALSE(fileio::exists(path));
    EXPECT_TRUE(fileio::exists(aside()));
    std::filesystem::remove(aside());

    // A file larger than any history written is not read at all (a sparse file here).
    put(path, "");
    // One byte over the limit is enough. truncate only sets the length, so no data of that size
    // has to be written.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(ClipStore::maxFileBytes) + 1), 0);
    EXPECT_TRUE(ClipStore::load(path, now).items.empty());
    EXPECT_FALSE(fileio::exists(path));
    EXPECT_TRUE(fileio::exists(aside()));
}

TEST_F(ClipHistoryFileTests, UnreadableFileIsSetAsideToo) {
    // Something that exists but cannot be read as a file (here a folder in its place).
    std::filesystem::create_directory(path);
    EXPECT_TRUE(ClipStore::load(path, now).items.empty());
    // The folder itself is moved aside, so the path is free again and the next save works.
    EXPECT_TRUE(fileio::isDirectory(aside()));
    sample().write(path, policy);
    EXPECT_EQ(ClipStore::load(path, now).items.size(), 3u);
}

TEST_F(ClipHistoryFileTests, PipeInPlaceOfTheFileNeverStallsTheLoadAndIsSetAside) {
    testing::makePipe(path);
    // The store starts with three items, so finding it empty afterwards proves that load ran to
    // its end and assigned its result.
    ClipStore loaded = sample();
    // Opening a named pipe for reading normally waits until someone opens it for writing, and here
    // nobody does, so a plain open would hang at start-up.
    EXPECT_TRUE(testing::finishesWithin([&] { loaded = ClipStore::load(path, now); }, path));
    EXPECT_TRUE(loaded.items.empty());
    EXPECT_FALSE(fileio::exists(path));
    EXPECT_TRUE(testing::isPipe(aside()));
    sample().write(path, policy);
    EXPECT_EQ(ClipStore::load(path, now).items.size(), 3u);
}

TEST_F(ClipHistoryFileTests, EachSetAsideKeepsItsOwnPrivateCopy) {
    // A second damage in the same second, and a third a minute later: no copy replaces another.
    const std::string copies[] = {"{\"items\": [ first", "{\"items\": [ second", "{\"items\": [ third"};
    const Date when[] = {now, now, now.adding(60)};
    for (int i = 0; i < 3; ++i) {
        put(path, copies[i]);
        // The damaged file is readable by others at first. The copy must end up 0600, because it
        // still holds clipboard text.
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        EXPECT_TRUE(ClipStore::load(path, when[i]).items.empty());
    }
    // The second copy falls in the same second as the first and gets "-2"; the third is 60 seconds
    // later, so its own time stamp is enough.
    const std::string names[] = {aside(), aside() + "-2", path + ".damaged-20240501T093100Z"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fileio::readFile(names[i]), copies[i]) << names[i];
        EXPECT_EQ(modeOf(names[i]), 0600u) << names[i];
    }
}

TEST_F(ClipHistoryFileTests, FailedWritesThrowAndKeepTheOldFile) {
    const std::string old = R"({"items":[]})";
    put(path, old);
    {
        // The rename is the last step that makes new data visible. Failing it shows that the old
        // file stays whole until then and that the caller hears of it as a WriteError.
        fileio::testing::ScopedRenameFailure failure(EIO);
        EXPECT_THROW(sample().write(path, policy), ClipStore::WriteError);
    }
    EXPECT_EQ(*fileio::readFile(path), old);

    // A file where the folder should be.
    put(folder + "/blocked", "x");
    // A folder cannot be made below a plain file, and this failure must reach the caller as the
    // same exception type.
    EXPECT_THROW(sample().write(folder + "/blocked/" + ClipStore::fileName, policy), ClipStore::WriteError);
}

TEST_F(ClipHistoryFileTests, ExtremeDatesAndOffsetsAreWrittenSoThatTheyReadBack) {
    // A date as a hand-made file may give it, and as the next save writes it.
    struct Case {
        std::string read;
        std::string written;
    };
    // Dates are converted to UTC first and then kept within the years 0000 to 9999, which four
    // digits can hold. 23:30 at -01:00 on the last day is 00:30 in the year 10000, so it becomes
    // 23:59:59. At +23:59 the time 23:59:59 is 00:00:59 on the same day and needs no correction.
    const std::vector<Case> cases{
        {"9999-12-31T23:30:00-01:00", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59-23:59", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59+23:59", "9999-12-31T00:00:59Z"},
        {"0000-01-01T00:30:00+01:00", "0000-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00+23:59", "0000-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"0000-01-01T00:00:00-23:59", "0000-01-01T23:59:00Z"},
        {"2024-05-01T11:30:00+02:00", "2024-05-01T09:30:00Z"},
    };
    std::string items;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Seeding with the index gives each item a different id that is the same in every run.
        SeededRandomSource ids(i);
        items += (i == 0 ? "" : ",") + std::string(R"({"id": ")") + Uuid::random(ids).text() +
                 R"(", "text": ")" + std::to_string(i) + R"(", "date": ")" + cases[i].read +
                 R"(", "pinned": true})";
    }
    put(path, R"({"items": [)" + items + "]}");
    const ClipStore read = ClipStore::load(path, now);
    ASSERT_EQ(read.items.size(), cases.size());
    read.write(path, policy);
    const Json written = Json::parse(*fileio::readFile(path));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(written["items"][i]["date"], cases[i].written) << cases[i].read;
    const ClipStore again = ClipStore::load(path, now);
    ASSERT_EQ(again.items.size(), cases.size());
    EXPECT_FALSE(fileio::exists(aside()));
    // Read back once more, nothing changes.
    again.write(path, policy);
    // The first save may move a date to the edge of the range, but a second save must not move it
    // again.
    EXPECT_EQ(ClipStore::load(path, now), again);

    // Dates no file gives, made in memory, are kept inside the same range.
    ClipStore extreme;
    // 253402300799 is the last second of the year 9999 and -62167219200 the first of the year
    // 0000. Fractions round down before the lower edge applies, so -62167219200.5 ends on it. NaN
    // has no order, so plain comparisons would let it through; it is expected at the lower edge.
    for (const double seconds : {1e300, -1e300, 253402300799.9, -62167219200.5, std::nan("")})
        extreme.items.push_back(ClipItem{Uuid::random(random), "x", Date(seconds), std::nullopt, true});
    extreme.write(path, policy);
    const ClipStore back = ClipStore::load(path, now);
    ASSERT_EQ(back.items.size(), 5u);
    const double expected[] = {253402300799.0, -62167219200.0, 253402300799.0, -62167219200.0,
                               -62167219200.0};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(back.items[i].date, Date(expected[i])) << i;
}

// Each item is written as nlohmann's writer writes the object (keys in alphabetical order,
// the same escapes), and itemBytes() is its exact size, whatever the text holds.
TEST(ClipHistoryFile, WrittenItemsAreTheJsonWritersBytesWithExactSizes) {
    std::string controls;
    // The loop starts at 0, so the text holds a NUL byte as well; appending single characters
    // keeps it from ending the string.
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::string> source;
        bool pinned;
    };
    // The bad UTF-8 rows cover different faults: a stray byte, an overlong form, a surrogate, a
    // value past the last code point and a sequence cut off by the end of the text. The literal
    // "a\x80" is split from "b" because a hex escape would take the b as a further digit.
    const std::vector<Case> cases{
        {"plain", "hello", std::nullopt, false},
        {"every control character, delete", controls + "\x7F", std::nullopt, true},
        {"quotes, backslashes, a slash", R"(say "hi" \ to C:\ and a/b)", std::string("a \"quoted\" app"),
         false},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", std::string("\xE6\x97\xA5"),
         true},
        {"a stray continuation byte",
         "a\x80"
         "b",
         std::string("\xFF"), false},
        {"an overlong form, a surrogate", "\xC0\xAF \xED\xA0\x80", std::nullopt, false},
        {"past U+10FFFF, cut short at the end", "\xF4\x90\x80\x80 \xE2\x9C", std::nullopt, false},
        {"long, with escapes across pieces", std::string(600'000, 'x') + "\n" + std::string(300'000, '"'),
         std::nullopt, true},
        {"empty", "", std::string(), false},
    };
    std::vector<ClipItem> items;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SeededRandomSource ids(i);
        const ClipItem item{Uuid::random(ids), cases[i].text, Date(1714555800.5), cases[i].source,
                            cases[i].pinned};
        // nlohmann's default object sorts its keys, so the order of these assignments does not
        // matter, and the output has date, id, pinned, sourceBundle, text.
        Json object = Json::object();
        object["id"] = item.id.text();
        object["text"] = item.text;
        object["date"] = "2024-05-01T09:30:00Z";
        // An empty source is still a source and is written as an empty string; only a missing one
        // leaves the key out.
        if (item.sourceBundle) object["sourceBundle"] = *item.sourceBundle;
        object["pinned"] = item.pinned;
        const std::string expected = object.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(ClipHistoryFile::encode({item}), R"({"items":[)" + expected + "]}") << cases[i].label;
        // The size is one byte more than the object alone, as much as the comma between two items
        // takes.
        EXPECT_EQ(ClipHistoryFile::itemBytes(item), expected.size() + 1) << cases[i].label;
        items.push_back(item);
    }
    // The whole file, handed on in pieces, is the same as in one string.
    std::string pieces;
    std::size_t count = 0;
    // Returning true asks for the next piece. More than two calls are expected, which shows that
    // the output is not collected into one string first.
    EXPECT_TRUE(ClipHistoryFile::write(items, [&](std::string_view piece) {
        pieces.append(piece);
        ++count;
        return true;
    }));
    EXPECT_EQ(pieces, ClipHistoryFile::encode(items));
    EXPECT_GT(count, 2u);
    EXPECT_TRUE(ClipHistoryFile::decode(pieces).has_value());
    // A writer that fails stops it at once.
    count = 0;
    // The callback accepts the first piece and refuses the second. A count of exactly 2 proves
    // that nothing is handed on after a refusal.
    EXPECT_FALSE(ClipHistoryFile::write(items, [&](std::string_view) { return ++count < 2; }));
    EXPECT_EQ(count, 2u);
}

TEST(ClipHistoryFile, EncodingReplacesBadUtf8InsteadOfFailing) {
    ClipItem item{Uuid{}, "ok \xFF end", Date(0), std::nullopt, false};
    const std::optional<std::vector<ClipItem>> decoded =
        ClipHistoryFile::decode(ClipHistoryFile::encode({item}));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    // The single bad byte comes back as EF BF BD, the UTF-8 form of U+FFFD. Without the
    // replacement the reader would refuse the file and the whole history would be set aside over
    // one clip.
    EXPECT_EQ((*decoded)[0].text, "ok \xEF\xBF\xBD end");
    // An empty history still writes the "items" key, because a file without it counts as damaged.
    EXPECT_EQ(ClipHistoryFile::encode({}), R"({"items":[]})");
}

} // namespace
} // namespace tarvello
