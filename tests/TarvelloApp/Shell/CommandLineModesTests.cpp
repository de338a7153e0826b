/*
 * Runs the program's command-line modes end to end: arguments are parsed into a mode, the mode
 * runs against a set of services, and the exit status and printed text are compared with exact
 * expectations. The services work on temporary folders, so index files, the autostart entry and
 * the demo picture are real files that a test can prepare, damage or inspect. Tests that need an
 * index first write one through the engine's own FileIndex, close it, and then let the mode open
 * it read-only. The ranking tests go further and compare the printed hits with a panel-style
 * search over the same database.
 */
#include "Shell/CommandLineModes.h"
#include "Shell/DemoMode.h"
#include "Shell/LoginItem.h"
#include "Shell/ReadOnlyModeIndex.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Platform/AppDisplayNames.h"
#include "Search/SmartSearch.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using namespace commandline;

using testing::TempFolder;

// The real read-only index of a data folder and the real autostart file, in temporary folders; the
// demo with a short pause.
class TestServices : public Services {
  public:
    // The parameter configHome has been moved from by the time login_ is built, so login_ reads
    // the member configHome_. That works only while configHome_ is declared before login_.
    TestServices(std::string dataFolder, std::string configHome)
        : dataFolder_(std::move(dataFolder)), configHome_(std::move(configHome)),
          login_(configHome_, "/opt/tarvello/bin/tarvello") {}
    bool setLoginItem(bool enable) override { return login_.set(enable); }
    std::string loginItemNote() override { return "note"; }
    // Opened anew on each call, so a test can create, fill or break the index between two runs
    // with the same services.
    std::unique_ptr<ModeIndex> openIndex() override { return ReadOnlyModeIndex::open(dataFolder_); }
    int runDemo(const std::string& path, std::ostream& out) override {
        return demo::run(path, out, std::chrono::milliseconds(50));
    }
    const LoginItem& login() const { return login_; }

  private:
    std::string dataFolder_;
    std::string configHome_;
    LoginItem login_;
};

struct Outcome {
    int status;
    std::string output;
};

// Takes the same path as a real start, parse and then run, but collects the output in a string.
// Status -1 with no output means that the arguments name no mode.
Outcome runArguments(const std::vector<std::string>& arguments, Services& services) {
    auto mode = parse(arguments);
    if (!mode) {
        return {-1, ""};
    }
    std::ostringstream out;
    int status = run(*mode, out, services);
    return {status, out.str()};
}

// Priority decides, not position: enabling the login item beats disabling it and also beats
// status, status beats find, and find beats demo. A flag counts even where it could be a value, so
// "--find --status" is the status mode, while "--find --demo" searches for the text "--demo". A
// mode that lacks its value is passed over, the first of two "--find" values wins, and flags must
// match exactly, including case.
TEST(CommandLineModesTests, ParsesTheFirstModeThatApplies) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Mode> mode;
    } cases[] = {
        {{}, std::nullopt},
        {{"--verbose"}, std::nullopt},
        {{"--enable-login-item"}, LoginItemMode{true}},
        {{"--disable-login-item"}, LoginItemMode{false}},
        {{"--disable-login-item", "--enable-login-item"}, LoginItemMode{true}},
        {{"--find", "x", "--status"}, StatusMode{}},
        {{"--status", "--enable-login-item"}, LoginItemMode{true}},
        {{"--find", "invoice"}, FindMode{"invoice"}},
        {{"--find", "--status"}, StatusMode{}},
        {{"--find", "--demo"}, FindMode{"--demo"}},
        {{"--find"}, std::nullopt},
        {{"--demo"}, std::nullopt},
        {{"--find", "--demo", "a.png"}, FindMode{"--demo"}},
        {{"--demo", "a.png", "--find"}, DemoMode{"a.png"}},
        {{"--find", "a", "--find", "b"}, FindMode{"a"}},
        {{"--STATUS"}, std::nullopt},
        {{"--status=1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(parse(c.arguments), c.mode) << shown;
    }
}

class CommandLineDataTests : public ::testing::Test {
  protected:
    // The index is created if needed and closed on return, before a mode opens the same file.
    void addFiles(int count, const std::string& stem) {
        FileIndex index(data.path() + "/index.db");
        for (int i = 0; i < count; ++i) {
            std::string name = stem + "-" + std::to_string(i) + ".txt";
            index.upsert(FileRecord::make("/home/ann/Notes/" + name, 10, Date()), std::nullopt);
        }
    }

    // 6,000 files with names and some text, enough for the panel's bounded search.
    void fillForRanking() {
        FileIndex index(data.path() + "/index.db");
        index.beginBatch();
        const char* words[] = {"report", "budget", "notes", "invoice", "summary", "draft", "plan"};
        for (int i = 0; i < 6000; ++i) {
            // The three divisors spread the words over both name parts and the folder. For i =
            // 4711 they pick words 0, 1 and 5, giving "report budget 4711.txt" in the folder
            // "draft".
            const std::string name = std::string(words[i % 7]) + " " + words[(i / 7) % 7] + " " +
                                     std::to_string(i) + (i % 3 == 0 ? ".pdf" : ".txt");
            index.upsert(FileRecord::make("/home/ann/" + std::string(words[(i / 49) % 7]) + "/" + name, 10,
                                          Date(1'700'000'000 - i)),
                         i % 5 == 0 ? std::optional<std::string>("a report on the budget") : std::nullopt);
        }
        index.commitBatch();
        index.recordUse("/home/ann/plan/report budget 1.txt", Date(1'700'000'000));
    }

    // "--find" prints what the panel's search finds, every name loaded from the index.
    void expectFindRanksAsThePanel() {
        // Builds the expected text independently of the command-line code: a full FileIndex on the
        // same database, with the names loaded and attached before the first search. Comparing
        // whole strings checks order, format and the line cap at once.
        FileIndex panel(data.path() + "/index.db");
        auto names = std::make_shared<NameIndex>();
        panel.loadNames(*names, *AppDisplayNames::system());
        panel.setNames(names);
        // Covers one word, two words, a misspelling and a fragment of a word. No generated name
        // holds both parts of "invoice 4711", since file 4711 is a "report budget" one.
        for (const std::string query : {"report", "budget notes", "invoice 4711", "sumary", "latest", "atest"}) {
            std::string expected;
            const auto hits =
                SmartSearch::search(panel, query, findLimit, SystemClock().now(), true, Calendar()).hits;
            for (std::size_t i = 0; i < hits.size() && i < static_cast<std::size_t>(findLines); ++i)
                expected += hits[i].record.name + "    " + hits[i].record.path + "\n";
            EXPECT_EQ(runArguments({"--find", query}, services).output, expected) << query;
        }
    }

    TempFolder data;
    TempFolder config;
    // Must stay below the two folders, whose paths it reads while being built.
    TestServices services{data.path(), config.path()};
};

TEST_F(CommandLineDataTests, StatusPrintsTheCountAndTheDataFolder) {
    auto missing = runArguments({"--status"}, services);
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.output, "index unavailable\n");
    EXPECT_FALSE(fs::exists(data.path() + "/index.db")) << "a command-line mode creates no index";

    { FileIndex created(data.path() + "/index.db"); }
    // The scoped FileIndex above left an empty but valid index, which must print a count of 0 and
    // not the "unavailable" text.
    auto empty = runArguments({"--status"}, services);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.output, "indexed=0 supportDir=" + data.path() + "\n");

    addFiles(3, "budget");
    auto filled = runArguments({"--status", "--find", "budget"}, services);
    EXPECT_EQ(filled.output, "indexed=3 supportDir=" + data.path() + "\n");
}

TEST_F(CommandLineDataTests, AnIndexThatCannotBeOpenedIsReportedByBothModes) {
    // An index file that is a folder cannot be opened.
    fs::create_directories(data.path() + "/broken/index.db");
    TestServices broken(data.path() + "/broken", config.path());
    EXPECT_EQ(runArguments({"--status"}, broken).output, "index unavailable\n");
    auto find = runArguments({"--find", "x"}, broken);
    EXPECT_EQ(find.status, 0);
    EXPECT_EQ(find.output, "index unavailable\n");
}

// Only the running program may set a damaged index aside, after its own check: a
// command-line mode says so and leaves every file as it found it.
TEST_F(CommandLineDataTests, ADamagedIndexIsReportedAndLeftInPlace) {
    const std::string index = data.path() + "/index.db";
    const std::string garbage(8192, 'g');
    // A true result from writeAtomically means failure, hence ASSERT_FALSE on a write that has to
    // succeed.
    ASSERT_FALSE(fileio::writeAtomically(index, garbage));
    ASSERT_FALSE(fileio::writeAtomically(index + "-wal", "a log"));
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--status"}, {"--find", "report"}}) {
        auto outcome = runArguments(arguments, services);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, "index unavailable\n") << arguments.front();
    }
    EXPECT_EQ(fileio::readFile(index), garbage);
    EXPECT_EQ(fileio::readFile(index + "-wal"), "a log");
    EXPECT_FALSE(fs::exists(index + ".damaged"));
    EXPECT_FALSE(fs::exists(index + "-wal.damaged"));
}

TEST_F(CommandLineDataTests, FindPrintsNamesAndPathsEscaped) {
    {
        FileIndex index(data.path() + "/index.db");
        // The line break sits in the folder and the control bytes in the file name. Printed raw,
        // the break would split one hit over two lines and the escape sequence would act on the
        // terminal. The byte 0xFF is not valid UTF-8 and comes out as \xFF.
        index.upsert(FileRecord::make("/home/ann/odd\nfolder/payroll\x1b[2J\xff.txt", 10, Date()), std::nullopt);
    }
    EXPECT_EQ(runArguments({"--find", "payroll"}, services).output,
              "payroll\\x1B[2J\\xFF.txt    /home/ann/odd\\nfolder/payroll\\x1B[2J\\xFF.txt\n");
}

// Over an index large enough for the panel's bounded search, "--find" must list what the
// panel's search lists for the same query, in the same order: the engine's reader with every
// name loaded.
TEST_F(CommandLineDataTests, FindRanksAsThePanelDoes) {
    fillForRanking();
    expectFindRanksAsThePanel();
}

// The same over the names the running program saved, with rows added and removed since the
// save; and once the rows of the highest ids are gone too (ids may then be given again, so the
// saved names are no longer used).
TEST_F(CommandLineDataTests, FindOverSavedNamesRanksAsThePanelDoes) {
    fillForRanking();
    const std::string database = data.path() + "/index.db";
    const std::string saved = data.path() + "/" + nameindexfile::fileName;
    {
        FileIndex index(database);
        NameIndex names;
        index.loadNames(names, *AppDisplayNames::system());
        // Saved before the changes below, so the file lacks the 40 new names and still holds the
        // removed ones.
        ASSERT_FALSE(nameindexfile::write(names, saved, database));
        index.beginBatch();
        for (int i = 0; i < 40; ++i) {
            index.upsert(FileRecord::make("/home/ann/new/report latest " + std::to_string(i) + ".txt", 10,
                                          Date(1'700'000'100 + i)),
                         i % 2 == 0 ? std::optional<std::string>("the budget report") : std::nullopt);
        }
        // Takes out every seventh id from 1 to 596. These are low ids, so the highest id does not
        // drop and the saved names stay usable.
        for (int i = 0; i < 600; i += 7)
            index.remove(std::int64_t{i + 1});
        index.commitBatch();
        ASSERT_TRUE(nameindexfile::read(saved, database, index.highestFileID())) << "the saved names are used";
    }
    expectFindRanksAsThePanel();

    {
        FileIndex index(database);
        // The highest id is asked for again on each pass because it falls with each removal. 45
        // removals take the 40 rows added after the save and five that the saved names cover, so
        // read() must now refuse the file and the search has to do without it.
        for (int i = 0; i < 45; ++i)
            index.remove(index.highestFileID());
        ASSERT_FALSE(nameindexfile::read(saved, database, index.highestFileID()));
    }
    expectFindRanksAsThePanel();
}

TEST_F(CommandLineDataTests, FindPrintsAtMostTenLinesOfNameAndPath) {
    addFiles(30, "invoice");
    addFiles(1, "holiday");
    auto many = runArguments({"--find", "invoice"}, services);
    EXPECT_EQ(many.status, 0);
    std::istringstream lines(many.output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Four spaces part name and path. The first match is the right one because these names
        // contain no spaces.
        auto gap = line.find("    ");
        ASSERT_NE(gap, std::string::npos) << line;
        std::string name = line.substr(0, gap);
        EXPECT_EQ(line.substr(gap + 4), "/home/ann/Notes/" + name);
        EXPECT_EQ(name.rfind("invoice-", 0), 0u) << line;
    }
    EXPECT_EQ(count, 10);

    EXPECT_EQ(runArguments({"--find", "holiday"}, services).output,
              "holiday-0.txt    /home/ann/Notes/holiday-0.txt\n");
    auto none = runArguments({"--find", "zzqqxxv"}, services);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.output, "");
}

TEST_F(CommandLineDataTests, LoginItemModesWriteAndRemoveTheAutostartFile) {
    auto on = runArguments({"--enable-login-item"}, services);
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.output, "login item enabled\n");
    ASSERT_TRUE(fs::exists(services.login().filePath()));
    EXPECT_EQ(services.login().filePath(), config.path() + "/autostart/tarvello.desktop");
    std::ostringstream text;
    text << std::ifstream(services.login().filePath()).rdbuf();
    EXPECT_NE(text.str().find("Exec=/opt/tarvello/bin/tarvello\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Type=Application\n"), std::string::npos);

    auto off = runArguments({"--disable-login-item"}, services);
    EXPECT_EQ(off.output, "login item removed\n");
    EXPECT_FALSE(fs::exists(services.login().filePath()));
    // Removing an entry that is already gone reports the same success, so the mode can be
    // repeated.
    EXPECT_EQ(runArguments({"--disable-login-item"}, services).output, "login item removed\n");
}

TEST_F(CommandLineDataTests, LoginItemThatCannotBeWrittenExplainsWhy) {
    fs::create_directories(config.path() + "/autostart");
    // Without write permission on the folder the autostart file cannot be created. A user such as
    // root is not held back by that, so the check below skips the test instead of letting it fail.
    fs::permissions(config.path() + "/autostart", fs::perms::owner_read | fs::perms::owner_exec);
    if (access((config.path() + "/autostart").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    // Enabling wins over disabling here as well. The failure shows only in the text, which ends
    // with loginItemNote(), while the status stays 0.
    auto on = runArguments({"--enable-login-item", "--disable-login-item"}, services);
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.output, "login item not enabled: note\n");
}

class DemoModeTests : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }
    TempFolder folder;
};

TEST_F(DemoModeTests, WritesAPictureOfThePanelAndItsSize) {
    TestServices services(folder.path(), folder.path());
    std::string path = folder.path() + "/panel.png";
    auto outcome = runArguments({"--demo", path}, services);
    EXPECT_EQ(outcome.status, 0);
    QImage image(QString::fromStdString(path), "PNG");
    ASSERT_FALSE(image.isNull());
    // The expected size comes from the picture read back, so the test does not depend on fonts or
    // scaling, only on the report matching the file.
    EXPECT_EQ(outcome.output, "wrote " + path + " " + std::to_string(image.width()) + "x" +
                                  std::to_string(image.height()) + "\n");
    EXPECT_GT(image.height(), 100);
}

TEST_F(DemoModeTests, APictureThatCannotBeWrittenIsAFailedDemo) {
    TestServices services(folder.path(), folder.path());
    auto outcome = runArguments({"--demo", folder.path() + "/no/such/folder/panel.png"}, services);
    // Unlike an unavailable index or a login item that cannot be written, a failed demo does
    // change the exit status.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "demo failed\n");
}

TEST(DemoRowsTests, FiveSampleRowsInTheirOrder) {
    auto rows = demo::sampleRows(Date());
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"calc", "f1", "f2", "f3", "w"}));
    // std::get throws if the row holds another kind of payload, so this also checks that the row
    // is a file.
    const auto& f1 = std::get<Suggestion::File>(rows[1].payload).record;
    EXPECT_EQ(f1.name, "Quarterly report.pdf");
    EXPECT_EQ(std::get<Suggestion::File>(rows[2].payload).record.name, "Safari.app");
}

} // namespace
} // namespace tarvello
