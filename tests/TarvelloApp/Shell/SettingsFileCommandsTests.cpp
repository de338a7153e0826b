#include "Shell/SettingsFileCommands.h"

#include "Localization/Localization.h"
#include "SettingsFile/SettingsPathTest.h"
#include "Shell/SettingsStore.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Indexing/ZipWriter.h"
#include "TarvelloCore/Search/SearchTestSupport.h"
#include "TarvelloCore/Support/OwnMountNamespace.h"
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarvello::testing {
namespace {} // namespace
} // namespace tarvello::testing

namespace tarvello {
// A record shown as the JSON it is kept as, so a difference can be read.
void PrintTo(const TarvelloSettings& settings, std::ostream* out) {
    std::string text = nlohmann::json(settings).dump();
    if (text.size() > 3000) text = text.substr(0, 1500) + " … " + text.substr(text.size() - 1500);
    *out << text;
}
} // namespace tarvello

namespace tarvello::testing {
namespace {

class SettingsFileCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qtTestApp(); }

    void SetUp() override {
        l10n::setLanguage("en");
        commands = std::make_unique<SettingsFileCommands>(store, dialogs(), "2.0",
                                                          std::make_shared<FixedClock>(Date(1'700'000'000)),
                                                          std::make_shared<SeededRandomSource>(5));
    }

    // Dialogs that answer as the fixture says and note what was asked and said.
    SettingsFileCommands::Dialogs dialogs() {
        SettingsFileCommands::Dialogs d;
        d.chooseSaveFile = [this](const std::string& message, const std::string& name) {
            asked.push_back(message + " | " + name);
            return savePath;
        };
        d.chooseFile = [this](const std::string& message, const std::string& filter) {
            asked.push_back(message);
            filters.push_back(filter);
            return openPath;
        };
        d.askMode = [this](const std::string& name) {
            asked.push_back("mode for " + name);
            return mode;
        };
        d.alert = [this](const std::string& title, const std::string& text) {
            alerts.push_back({title, text});
        };
        d.warn = [this](const std::string& title, const std::string& text) {
            alerts.push_back({title, text});
            warnings.push_back(title);
        };
        d.background = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
        d.main = main;
        return d;
    }

    // Runs the background work waiting now; what it hands to the main thread waits.
    void runBackground() {
        auto work = std::move(pending);
        pending.clear();
        for (auto& w : work)
            w();
    }
    // Runs the background work, then what it handed to the main thread, until neither has more;
    // then lets the store's writer end and its answer reach the main thread.
    void finishBackground() {
        do
            runBackground();
        while (main->runAll() > 0 || !pending.empty());
        awaitWrites();
    }
    void awaitWrites() {
        defaults.flush();
        QCoreApplication::processEvents();
    }

    // Writes the defaults file as the store does, noting each write made in a main-thread step.
    std::optional<std::string> write(const std::string& path, const std::string& text) {
        if (inMainStep && std::this_thread::get_id() == testThread) ++mainThreadWrites;
        if (holdWrites) {
            std::unique_lock lock(holdMutex);
            writeHeld = true;
            // Bounded, so that a store that waits for this write on the main thread cannot hang.
            if (!holdEnded.wait_for(lock, std::chrono::seconds(10), [this] { return !holdWrites; }))
                heldPastBound = true;
        }
        if (diskFull) return "cannot write " + path + ": No space left on device";
        return fileio::writeAtomically(path, text, 0600);
    }

    TempFolder folder;
    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> inMainStep = false;
    std::atomic<int> mainThreadWrites = 0;
    std::atomic<bool> diskFull = false;
    // Every write waits while holdWrites is on (a slow disk); writeHeld: one has waited.
    std::atomic<bool> holdWrites = false, writeHeld = false, heldPastBound = false;
    std::mutex holdMutex;
    std::condition_variable holdEnded;
    // The settings file has a folder of its own, as it has in the program: one where no export goes.
    bool settingsFolderMade = fileio::createFolders(folder.file("settings"), 0700) == std::nullopt;
    DefaultsStore defaults{
        folder.file("settings/defaults.json"), nullptr,
        [this](const std::string& path, const std::string& text) { return write(path, text); }};
    SettingsStore store{defaults};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::optional<std::string> savePath, openPath;
    std::optional<SettingsFile::Mode> mode;
    std::vector<std::string> asked;
    std::vector<std::string> filters;
    std::vector<std::pair<std::string, std::string>> alerts;
    // The titles of the alerts that came with the warning icon.
    std::vector<std::string> warnings;
    std::vector<std::function<void()>> pending;
    std::unique_ptr<SettingsFileCommands> commands;
};

TEST_F(SettingsFileCommandsTest, ExportWritesAnOwnerOnlyFileAndImportReadsItBack) {
    store.update([&](TarvelloSettings& s) {
        s.snippets = {{Uuid{}, "sig", "Signature", "Best, Ann"}};
        s.roots = {"/Applications", "/System/Applications", "~/Applications", folder.path()};
    });
    savePath = folder.file("Tarvello Settings.json");
    commands->exportSettings();
    finishBackground();
    EXPECT_EQ(asked.at(0), "Choose where to save your Tarvello settings | Tarvello Settings.json");
    EXPECT_TRUE(alerts.empty()) << "a successful export shows nothing";
    struct stat info {};
    ASSERT_EQ(::stat(savePath->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(fileio::readFile(*savePath)->find("\"appVersion\": \"2.0\""), std::string::npos);

    // Merging the file into the same settings changes nothing and says so.
    openPath = savePath;
    mode = SettingsFile::Mode::merge;
    commands->importSettings();
    finishBackground();
    EXPECT_EQ(asked.back(), "mode for Tarvello Settings.json");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Nothing to import");

    // Replace into changed settings brings the snippet back, and the portable application-folder
    // names, on this computer too (whether or not it has Flatpak or Snap folders): nothing is
    // left out.
    const TarvelloSettings exported = store.settings();
    store.update([](TarvelloSettings& s) {
        s.snippets.clear();
        s.roots.clear();
    });
    mode = SettingsFile::Mode::replace;
    commands->importSettings();
    finishBackground();
    EXPECT_EQ(store.settings(), exported);
    EXPECT_EQ(alerts.back().first, "Settings imported");
    EXPECT_EQ(alerts.back().second.find("Left out"), std::string::npos) << alerts.back().second;
}

// The question names every section each choice replaces or adds to.
TEST_F(SettingsFileCommandsTest, TheImportQuestionNamesWhatEachChoiceReplacesOrAddsTo) {
    const auto box = SettingsFileCommands::modeQuestion("backup.json");
    const QString question = box->informativeText();
    const qsizetype merge = question.indexOf("Merge");
    ASSERT_GT(merge, 0) << question.toStdString();
    const QString replaces = question.left(merge), adds = question.mid(merge);
    for (const char* section : {"folders to search", "left-out folders", "hidden results", "snippets",
                                "aliases", "web searches", "last-row searches"}) {
        EXPECT_TRUE(replaces.contains(section)) << "Replace: " << section;
        EXPECT_TRUE(adds.contains(section)) << "Merge: " << section;
    }
    for (const char* section : {"shortcuts", "preferences", "clipboard history settings"})
        EXPECT_TRUE(replaces.contains(section)) << "Replace: " << section;
    EXPECT_TRUE(adds.contains("apps that clipboard history ignores"));
}

TEST_F(SettingsFileCommandsTest, CancelledDialogsAndRefusedFilesChangeNothing) {
    const TarvelloSettings before = store.settings();
    commands->exportSettings();
    commands->importSettings();
    EXPECT_TRUE(alerts.empty());

    openPath = folder.file("other.json");
    fileio::writeAtomically(*openPath, R"({"format":"tarvello-settings","version":1,"snippets":[]})");
    commands->importSettings(); // Cancel in the question
    finishBackground();
    EXPECT_TRUE(alerts.empty());
    fileio::writeAtomically(*openPath, R"({"name":"another program"})");
    mode = SettingsFile::Mode::replace;
    commands->importSettings();
    finishBackground();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::make_pair(std::string("Tarvello could not import these settings"),
                                        std::string("This is not a Tarvello settings file.")));
    EXPECT_EQ(warnings, std::vector<std::string>{alerts[0].first}) << "a failure, not a notice";

    // A file over the largest the settings store keeps is refused before it is read or the question asked.
    const std::size_t questions = asked.size();
    fileio::writeAtomically(*openPath, std::string(SettingsFileCommands::maxImportBytes + 1, ' '));
    commands->importSettings();
    EXPECT_EQ(asked.size(), questions + 1) << "only the open dialog";
    EXPECT_EQ(alerts.back().first, "Tarvello could not open the settings file");
    EXPECT_EQ(warnings.back(), alerts.back().first) << "a failure, not a notice";

    savePath = folder.file("no-such-folder/settings.json");
    commands->exportSettings();
    finishBackground();
    EXPECT_EQ(alerts.back().first, "Tarvello could not save the settings file");
    EXPECT_EQ(store.settings(), before);
}

// An export that cannot be written is a failure, said as one (the warning icon), with a reason
// in the user's language that names the folder to change: the system's own reason is English
// and names a file beside which nothing could be made ("No such file or directory" in /proc).
TEST_F(SettingsFileCommandsTest, AnExportThatCannotBeWrittenWarnsNamingTheFolderInTheUsersLanguage) {
    const std::string missing = folder.file("no-such-folder");
    const struct {
        const char* language;
        std::string folder;
        std::string reason;
    } cases[] = {
        {"en", "/proc/self", "Tarvello cannot write to the folder /proc/self. Choose another folder."},
        {"en", missing, "Tarvello cannot write to the folder " + missing + ". Choose another folder."},
        {"de", "/proc/self",
         "Tarvello kann nicht in den Ordner /proc/self schreiben. Wählen Sie einen anderen Ordner."},
        {"ja", "/proc/self",
         "Tarvello はフォルダ /proc/self に書き込めません。別のフォルダを選んでください。"},
        {"zh-Hans", "/proc/self", "Tarvello 无法写入文件夹 /proc/self。请选择其他文件夹。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.folder);
        l10n::setLanguage(c.language);
        alerts.clear();
        warnings.clear();
        savePath = c.folder + "/Tarvello Settings.json";
        commands->exportSettings();
        finishBackground();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_EQ(warnings.size(), 1u) << "a failure, not a notice";
        EXPECT_EQ(warnings[0], l10n::tr("Tarvello could not save the settings file"));
        EXPECT_EQ(alerts[0].second, c.reason);
    }
    l10n::setLanguage("en");
    // A folder below home is named as the user sees it.
    EXPECT_EQ(SettingsFileCommands::exportFailure("/home/ann/Backups/Tarvello Settings.json", "/home/ann"),
              "Tarvello cannot write to the folder ~/Backups. Choose another folder.");
}

// Dialogs that have no warning of their own say a failure as an alert, and nothing is left unsaid.
TEST_F(SettingsFileCommandsTest, DialogsWithoutAWarningSayAFailureAsAnAlert) {
    SettingsFileCommands::Dialogs d;
    d.chooseSaveFile = [](const std::string&, const std::string&) {
        return std::optional<std::string>("/proc/self/Tarvello Settings.json");
    };
    d.alert = [this](const std::string& title, const std::string& text) { alerts.push_back({title, text}); };
    d.background = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
    d.main = main;
    SettingsFileCommands plain(store, std::move(d), "2.0", std::make_shared<FixedClock>(Date(1'700'000'000)),
                               std::make_shared<SeededRandomSource>(5));
    plain.exportSettings();
    finishBackground();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Tarvello could not save the settings file");
}

TEST_F(SettingsFileCommandsTest, AlfredArchivesAreReadOffTheMainThreadAndMergedIntoTheSettingsOfThen) {
    openPath = folder.file("s.alfredsnippets");
    fileio::writeAtomically(*openPath,
                            makeZip({{"a.json", R"({"alfredsnippet":{"snippet":"A","keyword":"a"}})"}}));
    commands->importAlfredSnippets();
    EXPECT_TRUE(alerts.empty()) << "nothing happens until the reading is done";
    // An edit made while the archive was read is kept.
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    finishBackground();
    ASSERT_EQ(store.settings().snippets.size(), 2u);
    EXPECT_EQ(store.settings().snippets[0].keyword, "mine");
    EXPECT_EQ(alerts.back().first, "Settings imported");
    EXPECT_EQ(alerts.back().second, "Imported: 1 snippet added.");

    fileio::writeAtomically(*openPath, "not a zip");
    commands->importAlfredSnippets();
    finishBackground();
    EXPECT_EQ(alerts.back().first, "Tarvello could not import these snippets");

    // A reading that ends after the commands are gone goes nowhere.
    commands->importAlfredSnippets();
    commands.reset();
    finishBackground();
}

TEST_F(SettingsFileCommandsTest, AnArchiveThatWouldGrowTheSettingsPastWhatTheNextStartReadsIsNotKept) {
    // 55 snippets of 0.9 MB each: a small archive, but 49.5 MB of settings.
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    const std::string before = *fileio::readFile(defaults.path());
    std::vector<ZipItem> items;
    for (int i = 0; i < 55; ++i)
        items.push_back({"s" + std::to_string(i) + ".json",
                         R"({"alfredsnippet":{"snippet":")" + std::string(900'000, 'a' + i % 26) +
                             R"(","keyword":"k)" + std::to_string(i) + "\"}}"});
    openPath = folder.file("big.alfredsnippets");
    fileio::writeAtomically(*openPath, makeZip(items));
    QSignalSpy refused(&store, &SettingsStore::changeRefused);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);

    commands->importAlfredSnippets();
    finishBackground();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString().toStdString(),
              "Tarvello's settings would grow past 32 MB; this change was not kept.");
    EXPECT_TRUE(alerts.empty()) << "no summary of an import that was not kept";
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(store.settings().snippets.size(), 1u);
    EXPECT_EQ(*fileio::readFile(defaults.path()), before);

    // The next start reads every setting.
    DefaultsStore again(defaults.path());
    SettingsStore reloaded(again);
    EXPECT_EQ(reloaded.settings(), store.settings());
}

// An import whose write fails (a full disk) claims nothing: it says why, the settings stay as
// they were, and so does the file.
TEST_F(SettingsFileCommandsTest, AnImportThatCannotBeSavedSaysWhyAndKeepsNothing) {
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    const TarvelloSettings before = store.settings();
    const std::string onDisk = *fileio::readFile(defaults.path());
    nlohmann::json file = {
        {"format", "tarvello-settings"}, {"version", 1}, {"snippets", nlohmann::json::array()}};
    for (int i = 0; i < 20; ++i)
        file["snippets"].push_back({{"keyword", "k" + std::to_string(i)}, {"text", "t"}});
    openPath = folder.file("Tarvello Settings.json");
    fileio::writeAtomically(*openPath, file.dump());
    mode = SettingsFile::Mode::merge;
    QSignalSpy saveFailed(&store, &SettingsStore::saveFailed);

    diskFull = true;
    commands->importSettings();
    finishBackground();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Tarvello could not import these settings");
    EXPECT_EQ(warnings, std::vector<std::string>{alerts[0].first}) << "a failure, not a notice";
    EXPECT_EQ(alerts[0].second, "Tarvello's settings could not be saved: cannot write " + defaults.path() +
                                    ": No space left on device");
    EXPECT_EQ(store.settings(), before);
    EXPECT_EQ(*fileio::readFile(defaults.path()), onDisk);
    EXPECT_EQ(saveFailed.count(), 0) << "said once, by the import";

    // The snippet imports alike.
    openPath = folder.file("r.json");
    fileio::writeAtomically(*openPath, R"([{"text":"hello","keyword":"hi"}])");
    commands->importRaycastSnippets();
    finishBackground();
    EXPECT_EQ(alerts.back().first, "Tarvello could not import these snippets");
    EXPECT_EQ(warnings.back(), alerts.back().first) << "a failure, not a notice";
    EXPECT_NE(alerts.back().second.find("No space left on device"), std::string::npos);
    EXPECT_EQ(store.settings(), before);

    // With room again the same import is kept and summed up.
    diskFull = false;
    openPath = folder.file("Tarvello Settings.json");
    commands->importSettings();
    finishBackground();
    EXPECT_EQ(alerts.back().second, "Imported: 20 snippets added.");
    DefaultsStore again(defaults.path());
    EXPECT_EQ(SettingsStore(again).settings().snippets.size(), 21u);
}

TEST_F(SettingsFileCommandsTest, RaycastLists) {
    openPath = folder.file("r.json");
    fileio::writeAtomically(*openPath, R"([{"text":"hello","keyword":"hi"}])");
    commands->importRaycastSnippets();
    finishBackground();
    EXPECT_EQ(store.settings().snippets.size(), 1u);
    EXPECT_EQ(alerts.back().second, "Imported: 1 snippet added.");
    commands->importRaycastSnippets();
    finishBackground();
    EXPECT_EQ(alerts.back().first, "Nothing to import");
    fileio::writeAtomically(*openPath, "{}");
    commands->importRaycastSnippets();
    finishBackground();
    EXPECT_EQ(alerts.back(),
              std::make_pair(
                  std::string("Tarvello could not import these snippets"),
                  std::string("This is not a Raycast snippets file: it is not a JSON list of snippets.")));
}

TEST_F(SettingsFileCommandsTest, SettingsFilesAreReadParsedAndMergedOffTheMainThreadIntoTheRecordOfThen) {
    openPath = folder.file("Tarvello Settings.json");
    fileio::writeAtomically(*openPath, R"({"format":"tarvello-settings","version":1,
        "snippets":[{"keyword":"sig","text":"Best, Ann"}]})");
    mode = SettingsFile::Mode::merge;
    commands->importSettings();
    EXPECT_EQ(asked.size(), 1u) << "the file is read in the background before the question";
    runBackground();
    main->runAll();
    EXPECT_EQ(asked.back(), "mode for Tarvello Settings.json");
    EXPECT_TRUE(store.settings().snippets.empty()) << "nothing is merged on the main thread";
    runBackground(); // the merge
    // An edit made while the file was merged is merged into again, not overwritten.
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    main->runAll();
    EXPECT_EQ(store.settings().snippets.size(), 1u);
    EXPECT_TRUE(alerts.empty());
    finishBackground();
    ASSERT_EQ(store.settings().snippets.size(), 2u);
    EXPECT_EQ(store.settings().snippets[0].keyword, "mine");
    EXPECT_EQ(store.settings().snippets[1].keyword, "sig");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "Imported: 1 snippet added.");

    // A file that cannot be read says so after the reading, without the question.
    openPath = folder.file("missing.json");
    commands->importSettings();
    finishBackground();
    EXPECT_EQ(
        alerts.back(),
        std::make_pair(std::string("Tarvello could not open the settings file"),
                       std::string("The file is not there any more: it may have been moved or deleted.")));
    EXPECT_EQ(warnings.back(), alerts.back().first) << "a failure, not a notice";
    EXPECT_EQ(asked.back(), "Choose a Tarvello settings file");

    // A reading that ends after the commands are gone goes nowhere.
    openPath = folder.file("Tarvello Settings.json");
    commands->importSettings();
    commands.reset();
    finishBackground();
}

TEST_F(SettingsFileCommandsTest, TheMainThreadStepOfALargeImportSwapsTheRecordInAndLeavesTheWriteToTheStore) {
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    nlohmann::json file = {
        {"format", "tarvello-settings"}, {"version", 1}, {"snippets", nlohmann::json::array()}};
    for (int i = 0; i < 3000; ++i)
        file["snippets"].push_back(
            {{"keyword", "k" + std::to_string(i)}, {"text", "Snippet " + std::to_string(i)}});
    openPath = folder.file("Tarvello Settings.json");
    fileio::writeAtomically(*openPath, file.dump());
    mode = SettingsFile::Mode::merge;
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);

    commands->importSettings();
    do {
        runBackground();
        inMainStep = true;
        main->runAll();
        inMainStep = false;
    } while (!pending.empty());
    EXPECT_EQ(mainThreadWrites, 0) << "the merged record is written off the main thread";
    EXPECT_TRUE(alerts.empty()) << "the summary waits for the write";
    awaitWrites();
    ASSERT_EQ(store.settings().snippets.size(), 3001u);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "Imported: 3000 snippets added.");

    // Once written, the next start reads the import.
    defaults.flush();
    DefaultsStore again(defaults.path());
    EXPECT_EQ(SettingsStore(again).settings(), store.settings());
}

// An export is made and written off the main thread, of the settings as they were when it was
// chosen; a write that fails is said once it has ended, and leaves the file there as it was.
TEST_F(SettingsFileCommandsTest, AnExportIsMadeAndWrittenOffTheMainThreadAndAFailureIsSaidWhenItEnds) {
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "sig", "Signature", "Best, Ann"}}; });
    savePath = folder.file("Tarvello Settings.json");
    commands->exportSettings();
    EXPECT_FALSE(fileio::exists(*savePath)) << "nothing is made or written on the main thread";
    ASSERT_EQ(pending.size(), 1u);
    store.update([](TarvelloSettings& s) { s.snippets.clear(); });
    runBackground();
    EXPECT_EQ(main->runAll(), 0) << "a file written says nothing";
    const std::optional<std::string> exported = fileio::readFile(*savePath);
    ASSERT_TRUE(exported);
    EXPECT_NE(exported->find("\"keyword\": \"sig\""), std::string::npos) << "the settings of then";

    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "new", "New", "Newer"}}; });
    commands->exportSettings();
    {
        fileio::testing::ScopedRenameFailure failure(ENOSPC);
        runBackground();
    }
    EXPECT_TRUE(alerts.empty()) << "said on the main thread";
    EXPECT_EQ(main->runAll(), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Tarvello could not save the settings file");
    EXPECT_EQ(alerts[0].second, SettingsFileCommands::exportFailure(*savePath, paths::homeFolder()));
    EXPECT_EQ(warnings.size(), 1u) << "a failure, not a notice";
    EXPECT_EQ(fileio::readFile(*savePath), exported) << "the file there stays whole";
}

// Exports run off the main thread, so two exports to one file may run side by side: however long
// the first one takes to write, the second is the one left on disk, with the edit made between.
TEST_F(SettingsFileCommandsTest, OfTwoExportsToOneFileTheLaterIsTheOneLeftOnDisk) {
    savePath = folder.file("out.json");
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, finished = 0;
    std::vector<std::thread> threads;
    SettingsFileCommands::Dialogs d;
    d.chooseSaveFile = [this](const std::string&, const std::string&) { return savePath; };
    d.alert = [this](const std::string& title, const std::string& text) { alerts.push_back({title, text}); };
    d.background = [&](std::function<void()> work) { threads.emplace_back(std::move(work)); };
    d.main = main;
    // The first write is slowed on purpose: it waits until another write has ended (or for half
    // a second when none comes), so that it would be the last one renamed into place.
    d.write = [&](const std::string& path, const std::string& bytes) {
        std::unique_lock hold(lock);
        const bool first = ++started == 1;
        changed.notify_all();
        if (first) changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return finished > 0; });
        hold.unlock();
        auto failure = fileio::writeAtomically(path, bytes, 0600);
        hold.lock();
        ++finished;
        changed.notify_all();
        return failure;
    };
    SettingsFileCommands slow(store, std::move(d), "2.0", std::make_shared<FixedClock>(Date(1'700'000'000)),
                              std::make_shared<SeededRandomSource>(5));

    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "first", "First", "one"}}; });
    slow.exportSettings();
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return started > 0; });
    }
    store.update([](TarvelloSettings& s) { s.snippets.push_back({Uuid{}, "second", "Second", "two"}); });
    slow.exportSettings();
    for (std::thread& thread : threads)
        thread.join();
    main->runAll();
    EXPECT_TRUE(alerts.empty());
    const std::optional<std::string> exported = fileio::readFile(*savePath);
    ASSERT_TRUE(exported);
    EXPECT_NE(exported->find("\"keyword\": \"second\""), std::string::npos)
        << "the record of the later export";
}

// Of two exports to one file, the later is left on disk also when its write takes the file first:
// the earlier one, written after it, is passed over. One file however its folder is named: a link
// to the folder, "..", and a bind mount of it (made in a mount namespace of the test's own).
TEST_F(SettingsFileCommandsTest, AnEarlierExportWrittenAfterALaterOneToOneFileIsPassedOverUnderAnyNameOfIt) {
    const std::string real = folder.file("exports");
    ASSERT_FALSE(fileio::createFolders(real, 0700));
    ASSERT_EQ(::symlink(real.c_str(), folder.file("linked").c_str()), 0);
    const std::string bound = folder.file("bound");
    ASSERT_FALSE(fileio::createFolders(bound, 0700));
    const auto exportTwice = [&](const std::string& first, const std::string& second) {
        store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "older", "Older", "one"}}; });
        savePath = first;
        commands->exportSettings();
        store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "newer", "Newer", "two"}}; });
        savePath = second;
        commands->exportSettings();
        ASSERT_EQ(pending.size(), 2u);
        auto work = std::move(pending);
        pending.clear();
        work[1](); // the later export takes the file first
        work[0]();
        main->runAll();
        EXPECT_TRUE(alerts.empty());
        const std::optional<std::string> exported = fileio::readFile(real + "/out.json");
        ASSERT_TRUE(exported);
        EXPECT_NE(exported->find("\"keyword\": \"newer\""), std::string::npos) << "the later export's record";
        EXPECT_EQ(exported->find("\"keyword\": \"older\""), std::string::npos);
    };
    {
        SCOPED_TRACE("one name");
        exportTwice(real + "/out.json", real + "/out.json");
    }
    {
        SCOPED_TRACE("a link to the folder and a path through ..");
        exportTwice(folder.file("linked/out.json"), real + "/../exports/out.json");
    }
    std::string why;
    const bool ran = runInOwnMountNamespace(
        [&] {
            ASSERT_EQ(::mount(real.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            SCOPED_TRACE("a folder and a bind mount of it");
            exportTwice(real + "/out.json", bound + "/out.json");
            exportTwice(bound + "/out.json", real + "/out.json");
        },
        why);
    if (!ran) GTEST_SKIP() << why;
}

// No export replaces a file the program keeps: its settings file, its databases with their
// "-wal" and "-shm", the clipboard history, the index's names, a model's files, nor a new file
// beside them. The export is refused with the reason in the user's language and the file stays
// as it was, whatever name the folder is reached by (a link, a bind mount).
TEST_F(SettingsFileCommandsTest, AnExportOntoAFileOfTheProgramsOwnIsRefusedWithTheReason) {
    const std::string data = folder.file("data");
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    SettingsFileCommands own(store, dialogs(), "2.0", std::make_shared<FixedClock>(Date(1'700'000'000)),
                             std::make_shared<SeededRandomSource>(5));
    if (previous)
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");

    const std::string program = data + "/Tarvello";
    ASSERT_FALSE(fileio::createFolders(program + "/Models/small", 0700));
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "sig", "Signature", "Best, Ann"}}; });
    defaults.flush();
    std::vector<std::string> files = {defaults.path()};
    for (const char* name :
         {"index.db", "index.db-wal", "index.db-shm", "passages.db", "passages.db-wal", "passages.db-shm",
          "semantic.db", "semantic.db-wal", "semantic.db-shm", "clips.json", "index-names.bin",
          "Models/installed.json", "Models/small/config.json"}) {
        files.push_back(program + "/" + name);
        ASSERT_FALSE(fileio::writeAtomically(files.back(), std::string("kept: ") + name, 0600));
    }
    files.push_back(program + "/Tarvello Settings.json"); // a new name beside them
    ASSERT_EQ(::symlink(program.c_str(), folder.file("linked").c_str()), 0);
    files.push_back(folder.file("linked/clips.json"));

    l10n::setLanguage("de");
    const auto refused = [&](const std::string& path, const std::string& shownFolder) {
        SCOPED_TRACE(path);
        const std::optional<std::string> was = fileio::readFile(path);
        alerts.clear();
        savePath = path;
        own.exportSettings();
        finishBackground();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Tarvello konnte die Einstellungsdatei nicht sichern");
        EXPECT_EQ(alerts[0].second, SettingsFileCommands::ownFolderRefusal(shownFolder, paths::homeFolder()));
        EXPECT_NE(alerts[0].second.find("Tarvello"), std::string::npos);
        EXPECT_EQ(fileio::readFile(path), was) << "the file as it was";
        EXPECT_TRUE(fileio::removeUnfinishedWrites(path, 0600).empty()) << "nothing was made beside it";
    };
    for (const std::string& path : files)
        refused(path, paths::parent(path));
    std::string why;
    const bool ran = runInOwnMountNamespace(
        [&] {
            const std::string bound = folder.file("bound");
            ASSERT_FALSE(fileio::createFolders(bound, 0700));
            ASSERT_EQ(::mount(program.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            refused(bound + "/index.db", bound);
            refused(bound + "/Models/small/config.json", bound + "/Models/small");
            // A folder inside the data folder mounted elsewhere: going up from it leaves the
            // program's folders, yet its files are the program's.
            const std::string models = folder.file("models");
            ASSERT_FALSE(fileio::createFolders(models, 0700));
            ASSERT_EQ(::mount((program + "/Models").c_str(), models.c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            refused(models + "/installed.json", models);
            refused(models + "/small/config.json", models + "/small");
        },
        why);
    l10n::setLanguage("en");
    if (!ran) GTEST_SKIP() << why;

    // Beside the program's folders an export is made as ever.
    alerts.clear();
    savePath = data + "/Tarvello Settings.json";
    own.exportSettings();
    finishBackground();
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(fileio::readFile(*savePath));
}

// An export cut short (a kill) leaves its temporary file, part of the record, beside the file
// chosen; the next export to that file removes it, and no file that is not provably such a
// leftover: another name, another user's, another mode, a link, a folder, a file with a second name.
TEST_F(SettingsFileCommandsTest, AnExportRemovesWhatAnExportCutShortLeftBesideTheFileAndNothingElse) {
    savePath = folder.file("out.json");
    const auto make = [](const std::string& path, mode_t mode) {
        ASSERT_FALSE(fileio::writeAtomically(path, "{\"aliases\": [", mode));
    };
    const std::string leftover = *savePath + ".tmp-Ab12Cd";
    make(leftover, 0600);
    const std::string target = folder.file("mine.txt");
    make(target, 0600);
    std::vector<std::string> kept = {*savePath + ".tmp-Ab12C", *savePath + ".tmp-Ab12Cd.bak",
                                     folder.file("other.json.tmp-Ab12Cd"), *savePath + ".tmp-Open44"};
    for (const std::string& path : kept)
        make(path, 0600);
    ::chmod(kept.back().c_str(), 0644);
    kept.push_back(*savePath + ".tmp-Other1");
    make(kept.back(), 0600);
    ASSERT_EQ(::chown(kept.back().c_str(), 65534, 65534), 0);
    kept.push_back(*savePath + ".tmp-Link12");
    ASSERT_EQ(::symlink(target.c_str(), kept.back().c_str()), 0);
    kept.push_back(*savePath + ".tmp-Fold12");
    ASSERT_EQ(::mkdir(kept.back().c_str(), 0700), 0);
    kept.push_back(*savePath + ".tmp-Hard12");
    ASSERT_EQ(::link(target.c_str(), kept.back().c_str()), 0);

    commands->exportSettings();
    finishBackground();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(fileio::exists(leftover));
    for (const std::string& path : kept)
        EXPECT_TRUE(fileio::exists(path)) << path;
    EXPECT_TRUE(fileio::exists(target));
    EXPECT_TRUE(fileio::readFile(*savePath));
}

// A Replace import whose write fails goes back to the settings before it without encoding or
// writing them on the main thread: the defaults store gets them back from its own thread. The
// failure is said once, by the import, and the file stays as it was.
TEST_F(SettingsFileCommandsTest, AnImportThatCannotBeSavedGoesBackWithoutWritingOnTheMainThread) {
    store.update([](TarvelloSettings& s) { s.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    const TarvelloSettings before = store.settings();
    const std::string onDisk = *fileio::readFile(defaults.path());
    nlohmann::json file = {
        {"format", "tarvello-settings"}, {"version", 1}, {"snippets", nlohmann::json::array()}};
    for (int i = 0; i < 20; ++i)
        file["snippets"].push_back({{"keyword", "k" + std::to_string(i)}, {"text", "t"}});
    openPath = folder.file("Tarvello Settings.json");
    fileio::writeAtomically(*openPath, file.dump());
    mode = SettingsFile::Mode::replace;
    QSignalSpy saveFailed(&store, &SettingsStore::saveFailed);

    diskFull = true;
    commands->importSettings();
    do {
        runBackground();
        inMainStep = true;
        main->runAll();
        inMainStep = false;
    } while (!pending.empty());
    defaults.flush(); // the import's write, which fails
    inMainStep = true;
    QCoreApplication::processEvents(); // its end, on the main thread
    inMainStep = false;
    EXPECT_EQ(mainThreadWrites, 0) << "the settings before are written off the main thread";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Tarvello could not import these settings");
    EXPECT_NE(alerts[0].second.find("No space left on device"), std::string::npos) << alerts[0].second;
    EXPECT_EQ(store.settings(), before);

    awaitWrites(); // the settings before, handed back: their write fails too
    EXPECT_EQ(saveFailed.count(), 0) << "said once, by the import";
    EXPECT_EQ(*fileio::readFile(defaults.path()), onDisk);
    const std::optional<DefaultsStore::Text> held = defaults.getText(SettingsStore::defaultsKey);
    ASSERT_TRUE(held);
    EXPECT_EQ(readSettingsText(held->value()).settings, before.clamped()) << "the store holds them again";
}

// While an import is being saved no edit is made beside it: each edit waits until the import's
// write has ended and is then made on the settings as they are. An import that cannot be saved
// (here: every write that holds it fails) leaves the settings in force and the file as they were,
// with only what the edit promises on them, also after a start; one that is saved is exactly the
// import. Each kind of edit, in both modes of the import, and imports started meanwhile.
TEST_F(SettingsFileCommandsTest, AnEditMadeWhileAFailingImportIsSavedWaitsAndTheImportLeavesNoTrace) {
    // What every write that holds the failing import carries: such a write fails.
    const std::string marker = "failing-import";
    const nlohmann::json failingImport = {
        {"format", "tarvello-settings"},
        {"version", 1},
        {"clipboard", {{"maxItems", 500}, {"maxAgeDays", 200}, {"maxBytesPerItem", 5000}}},
        {"folders", {{"indexed", {"/srv/" + marker}}}},
        {"snippets",
         {{{"keyword", marker}, {"text", "imported"}}, {{"keyword", "fresh"}, {"text", "theirs"}}}},
        {"aliases", {{{"keyword", "wiki"}, {"target", "https://" + marker + ".example.org"}}}}};
    const nlohmann::json savedImport = {
        {"format", "tarvello-settings"},
        {"version", 1},
        {"snippets",
         {{{"id", "0F6A4D3E-6B39-4A5B-9C3E-2C1F0B8E7A61"}, {"keyword", "saved"}, {"text", "kept"}}}}};
    const Snippet mine{Uuid::parse("3D2F1C0B-9A8E-4B7D-8C6F-5E4D3C2B1A09").value(), "mine", "Mine", "kept"};
    const Snippet other{Uuid::parse("7B6A5C4D-3E2F-4A1B-9C8D-7E6F5A4B3C2D").value(), "other", "Other", "too"};
    const Snippet added{Uuid::parse("1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D").value(), "fresh", "Fresh", "new"};
    const Snippet huge{Uuid::parse("5C4B3A29-1807-4F6E-8D5C-4B3A29180706").value(), "huge", "Huge",
                       std::string(DefaultsStore::maxFileBytes, 'x')};
    SeededRandomSource ids(11);

    // The scene of one row: its own settings file, store and commands.
    struct Scene {
        DefaultsStore& defaults;
        SettingsStore& store;
        SettingsFileCommands& commands;
        std::function<void(const nlohmann::json& file, SettingsFile::Mode)> startImport;
    };
    struct Row {
        std::string name;
        SettingsFile::Mode mode;
        bool large = false; // a record of more than a megabyte, edited off the main thread
        std::function<void(Scene&)> edit;
        // What the design promises for the edit, on the settings before the import.
        std::function<void(TarvelloSettings&)> promised;
        bool refused = false; // the edit is refused, and says why
    };
    const std::vector<Row> rows = {
        {"a field of the clipboard policy", SettingsFile::Mode::replace, false,
         [](Scene& s) { s.store.update([](TarvelloSettings& t) { t.clipboard.maxItems = 40; }); },
         [](TarvelloSettings& t) { t.clipboard.maxItems = 40; }},
        {"a switch, from a copy of the record", SettingsFile::Mode::replace, false,
         [](Scene& s) {
             TarvelloSettings copy = s.store.settings();
             copy.showMenuBarIcon = !copy.showMenuBarIcon;
             s.store.setSettings(copy);
         },
         [](TarvelloSettings& t) { t.showMenuBarIcon = !t.showMenuBarIcon; }},
        {"the hot key", SettingsFile::Mode::merge, false,
         [](Scene& s) { s.store.update([](TarvelloSettings& t) {
                            t.hotKey = {50, 256};
                        }); },
         [](TarvelloSettings& t) {
             t.hotKey = {50, 256};
         }},
        {"a snippet added with a keyword the import has too", SettingsFile::Mode::replace, false,
         [&](Scene& s) { s.store.update([&](TarvelloSettings& t) { t.snippets.push_back(added); }); },
         [&](TarvelloSettings& t) { t.snippets.push_back(added); }},
        {"a snippet changed", SettingsFile::Mode::replace, false,
         [](Scene& s) {
             s.store.update([](TarvelloSettings& t) {
                 Snippet changed = t.snippets[0];
                 changed.text = "changed meanwhile";
                 t.snippets.set(0, changed);
             });
         },
         [](TarvelloSettings& t) {
             Snippet changed = t.snippets[0];
             changed.text = "changed meanwhile";
             t.snippets.set(0, changed);
         }},
        {"a snippet removed during a merge", SettingsFile::Mode::merge, false,
         [&](Scene& s) {
             s.store.update([&](TarvelloSettings& t) { t.snippets = SharedList<Snippet>{other}; });
         },
         [&](TarvelloSettings& t) { t.snippets = SharedList<Snippet>{other}; }},
        {"a folder to search and a left-out folder", SettingsFile::Mode::merge, false,
         [](Scene& s) {
             s.store.update([](TarvelloSettings& t) {
                 t.roots.push_back("~/Projects");
                 t.excludedPaths = {"~/Projects/build"};
             });
         },
         [](TarvelloSettings& t) {
             t.roots.push_back("~/Projects");
             t.excludedPaths = {"~/Projects/build"};
         }},
        {"an edit of a large record", SettingsFile::Mode::replace, true,
         [](Scene& s) { s.store.update([](TarvelloSettings& t) { t.resultLimit = 17; }); },
         [](TarvelloSettings& t) { t.resultLimit = 17; }},
        {"an edit that pushes the record past its size", SettingsFile::Mode::replace, true,
         [&](Scene& s) { s.store.update([&](TarvelloSettings& t) { t.snippets.push_back(huge); }); },
         [](TarvelloSettings&) {}, true},
        {"a second import that fails too", SettingsFile::Mode::replace, false,
         [&](Scene& s) { s.startImport(failingImport, SettingsFile::Mode::replace); },
         [](TarvelloSettings&) {}},
        {"a second import that is saved", SettingsFile::Mode::replace, false,
         [&](Scene& s) { s.startImport(savedImport, SettingsFile::Mode::replace); },
         [&](TarvelloSettings& t) {
             SeededRandomSource random(1);
             t = SettingsFile::read(savedImport.dump(), t, SettingsFile::Mode::replace,
                                    SettingsPathTest::system(), random)
                     .settings;
         }},
    };

    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string place = folder.file("row" + std::to_string(++n));
        ASSERT_FALSE(fileio::createFolders(place + "/settings", 0700));
        DefaultsStore defaults(
            place + "/settings/defaults.json", nullptr,
            [&](const std::string& path, const std::string& text) -> std::optional<std::string> {
                if (text.find(marker) != std::string::npos)
                    return "cannot write " + path + ": No space left on device";
                return fileio::writeAtomically(path, text, 0600);
            });
        auto store = std::make_unique<SettingsStore>(defaults);
        SettingsFileCommands commands(*store, dialogs(), "2.0",
                                      std::make_shared<FixedClock>(Date(1'700'000'000)),
                                      std::make_shared<SeededRandomSource>(5));
        QSignalSpy refused(store.get(), &SettingsStore::changeRefused);
        QSignalSpy importing(store.get(), &SettingsStore::importingChanged);
        alerts.clear();
        warnings.clear();

        ASSERT_TRUE(store->update([&](TarvelloSettings& t) {
            t.snippets = {mine, other};
            t.clipboard.maxItems = 100;
            t.clipboard.maxAgeDays = 30;
            if (row.large)
                for (int i = 0; i < 2000; ++i)
                    t.snippets.push_back(
                        {Uuid{}, "k" + std::to_string(i), "Large", std::string(600, 'a' + i % 26)});
        }));
        defaults.flush();
        QCoreApplication::processEvents();
        ASSERT_EQ(row.large,
                  defaults.storedBytes(SettingsStore::defaultsKey) >= SettingsStore::writeLaterFrom);
        const TarvelloSettings before = store->settings();
        const std::string onDisk = *fileio::readFile(defaults.path());

        int files = 0;
        const auto startImport = [&](const nlohmann::json& file, SettingsFile::Mode how) {
            openPath = place + "/import" + std::to_string(++files) + ".json";
            ASSERT_FALSE(fileio::writeAtomically(*openPath, file.dump()));
            mode = how;
            commands.importSettings();
            do {
                runBackground();
                main->runAll();
            } while (!pending.empty());
        };
        startImport(failingImport, row.mode);
        ASSERT_TRUE(store->importing()) << "the import is being saved";
        EXPECT_EQ(store->settings(), before) << "an import takes effect once it is in the file";

        Scene scene{defaults, *store, commands, startImport};
        // Until nothing is left: the background work, what it hands to the main thread, this
        // row's writes and their ends.
        const auto settle = [&] {
            for (int i = 0; i < 3; ++i) {
                do
                    runBackground();
                while (main->runAll() > 0 || !pending.empty());
                defaults.flush();
                QCoreApplication::processEvents();
            }
        };
        row.edit(scene);
        settle();
        EXPECT_FALSE(store->importing());

        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts[0].first, "Tarvello could not import these settings");
        EXPECT_NE(alerts[0].second.find("No space left on device"), std::string::npos) << alerts[0].second;
        TarvelloSettings expected = before;
        row.promised(expected);
        EXPECT_EQ(store->settings(), expected);
        EXPECT_EQ(refused.count(), row.refused ? 1 : 0);
        const std::string file = *fileio::readFile(defaults.path());
        EXPECT_EQ(file.find(marker), std::string::npos) << "no part of the failed import is in the file";
        if (expected == before) {
            EXPECT_EQ(file, onDisk) << "the file as it was";
        }
        {
            DefaultsStore again(defaults.path());
            EXPECT_EQ(SettingsStore(again).settings(), expected.clamped()) << "also after a start";
        }
        const std::optional<DefaultsStore::Text> held = defaults.getText(SettingsStore::defaultsKey);
        ASSERT_TRUE(held);
        EXPECT_EQ(readSettingsText(held->value()).settings, expected.clamped())
            << "what the defaults store writes next";
        EXPECT_EQ(importing.count() % 2, 0) << "the window is told the import ended";

        // The next edit writes the settings with it, and still no part of the failed import.
        ASSERT_TRUE(store->update([](TarvelloSettings& t) { t.shortcutsInSearch = !t.shortcutsInSearch; }));
        settle();
        expected.shortcutsInSearch = !expected.shortcutsInSearch;
        EXPECT_EQ(store->settings(), expected);
        store.reset();
        DefaultsStore again(defaults.path());
        EXPECT_EQ(SettingsStore(again).settings(), expected.clamped());
    }
}

// A second import started while one is being saved (its write slow) never holds the main thread:
// it waits for the first one's end without it, is merged then into the record the first left,
// and both are kept.
TEST_F(SettingsFileCommandsTest, ASecondImportStartedWhileOneIsSavedNeverHoldsTheMainThread) {
    const auto importFile = [&](const std::string& name, const std::string& keyword) {
        openPath = folder.file(name);
        const nlohmann::json file = {{"format", "tarvello-settings"},
                                     {"version", 1},
                                     {"snippets", {{{"keyword", keyword}, {"text", "from " + name}}}}};
        ASSERT_FALSE(fileio::writeAtomically(*openPath, file.dump()));
        mode = SettingsFile::Mode::merge;
        commands->importSettings();
        do
            runBackground();
        while (main->runAll() > 0 || !pending.empty());
    };
    holdWrites = true;
    importFile("first.json", "first");
    ASSERT_TRUE(store.importing());
    ASSERT_TRUE(processEventsUntil([&] { return writeHeld.load(); })) << "the first import's write under way";
    importFile("second.json", "second");
    EXPECT_FALSE(heldPastBound) << "the second import returned while the first was being written";
    EXPECT_TRUE(store.importing());
    {
        std::lock_guard lock(holdMutex);
        holdWrites = false;
    }
    holdEnded.notify_all();
    for (int i = 0; i < 20 && (store.importing() || store.settings().snippets.size() < 2); ++i)
        finishBackground();
    ASSERT_EQ(store.settings().snippets.size(), 2u);
    EXPECT_EQ(store.settings().snippets[0].keyword, "first");
    EXPECT_EQ(store.settings().snippets[1].keyword, "second");
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].first, "Settings imported");
    EXPECT_EQ(alerts[1].first, "Settings imported");
}

// Every import says why a file it cannot open or read is not taken, in the user's language, and
// no importer waits on a pipe: a file missing, one this user may not read, a pipe, a folder, and
// one larger than the importer reads.
TEST_F(SettingsFileCommandsTest, EveryImportSaysWhyAFileCannotBeOpenedInTheUsersLanguage) {
    l10n::setLanguage("de");
    const std::string cannotOpenSettings = "Tarvello konnte die Einstellungsdatei nicht öffnen";
    const std::string cannotImportSnippets = "Tarvello konnte diese Schnipsel nicht importieren";
    enum class Import { settings, alfred, raycast };
    const auto sparse = [](const std::string& path, off_t size) {
        ASSERT_FALSE(fileio::writeAtomically(path, "[", 0600));
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
    };
    const std::string missing =
        "Die Datei ist nicht mehr vorhanden: Sie wurde vielleicht verschoben oder gelöscht.";
    const std::string notAllowed = "Sie dürfen die Datei nicht lesen.";
    const std::string pipe =
        "Dies ist keine gewöhnliche Datei, sondern eine Pipe, ein Socket oder ein Gerät.";
    const std::string isFolder = "Dies ist ein Ordner, keine Datei.";
    const struct Importer {
        Import command;
        std::string title;
        off_t tooLarge; // more than it reads
        std::string tooLargeReason;
    } importers[] = {
        {Import::settings, cannotOpenSettings, 33 * 1024 * 1024,
         "Die Datei ist größer als 32 MB und damit zu groß für eine Einstellungsdatei."},
        {Import::alfred, cannotImportSnippets, 80'000'001,
         "Die Datei ist größer als 80 MB und damit zu groß für eine Alfred-Schnipseldatei."},
        {Import::raycast, cannotImportSnippets, 25'000'000,
         "Die Datei ist größer als 20 MB und damit zu groß für eine Raycast-Schnipseldatei."},
    };
    const struct {
        const char* what;
        std::function<void(const std::string& path, const Importer&)> make;
        std::string reason; // the importer's own when empty
    } failures[] = {
        {"missing", [](const std::string&, const Importer&) {}, missing},
        {"unreadable",
         [&](const std::string& p, const Importer&) {
             sparse(p, 10);
             ::chmod(p.c_str(), 0);
         },
         notAllowed},
        {"pipe", [](const std::string& p, const Importer&) { ::mkfifo(p.c_str(), 0600); }, pipe},
        {"folder", [](const std::string& p, const Importer&) { ::mkdir(p.c_str(), 0700); }, isFolder},
        {"too large", [&](const std::string& p, const Importer& i) { sparse(p, i.tooLarge); }, ""},
    };
    int n = 0;
    for (const auto& failure : failures)
        for (const Importer& importer : importers) {
            SCOPED_TRACE(std::string(failure.what) + " " +
                         std::to_string(static_cast<int>(importer.command)));
            openPath = folder.file("case" + std::to_string(++n) + ".json");
            failure.make(*openPath, importer);
            alerts.clear();
            warnings.clear();
            asked.clear();
            switch (importer.command) {
            case Import::settings:
                commands->importSettings();
                break;
            case Import::alfred:
                commands->importAlfredSnippets();
                break;
            case Import::raycast:
                commands->importRaycastSnippets();
                break;
            }
            // Read as an ordinary user would: the superuser's rights would open the unreadable file.
            do {
                ASSERT_TRUE(runWithoutRightsOverride([&] { runBackground(); }));
            } while (main->runAll() > 0 || !pending.empty());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0],
                      std::make_pair(importer.title,
                                     failure.reason.empty() ? importer.tooLargeReason : failure.reason));
            EXPECT_EQ(warnings.size(), 1u) << "a failure, not a notice";
            EXPECT_EQ(asked.size(), 1u) << "only the open dialog: no question for a file that cannot be read";
        }
    l10n::setLanguage("en");
}

// A settings file that cannot be read is refused before the question is asked, in the user's
// language, as are the other reasons a settings file is refused.
TEST_F(SettingsFileCommandsTest, ASettingsFileThatWillBeRefusedIsSaidBeforeTheQuestionInTheUsersLanguage) {
    const struct {
        const char* language;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"de", "{not json",
         "Dies ist keine Tarvello-Einstellungsdatei: Sie konnte nicht als JSON gelesen werden."},
        {"ja", "{not json", "Tarvello の設定ファイルではありません。JSON として読み込めませんでした。"},
        {"zh-Hans", "{not json", "这不是 Tarvello 设置文件：无法作为 JSON 读取。"},
        {"de", R"({"name":"another program"})", "Dies ist keine Tarvello-Einstellungsdatei."},
        {"de", R"({"format":"tarvello-settings","version":7})",
         "Diese Einstellungsdatei stammt von einem neueren Tarvello (Format 7). Aktualisieren Sie Tarvello "
         "und "
         "öffnen Sie sie dann erneut."},
        {"de", R"({"format":"tarvello-settings","version":1,"preferences":{"resultLimit":"x"}})",
         "Diese Einstellungsdatei kann nicht gelesen werden: Der Wert von „preferences.resultLimit“ ist "
         "falsch."},
        {"de", R"({"format":"tarvello-settings","version":1,"version":1})",
         "Diese Einstellungsdatei kann nicht gelesen werden: Der Schlüssel „version“ kommt zweimal vor."},
    };
    openPath = folder.file("Tarvello Settings.json");
    mode = SettingsFile::Mode::replace;
    const TarvelloSettings before = store.settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        l10n::setLanguage(c.language);
        fileio::writeAtomically(*openPath, c.bytes);
        alerts.clear();
        asked.clear();
        commands->importSettings();
        finishBackground();
        EXPECT_EQ(asked, std::vector<std::string>{l10n::tr("Choose a Tarvello settings file")})
            << "no question for a file that will be refused";
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], std::make_pair(l10n::tr("Tarvello could not import these settings"), c.reason));
    }
    l10n::setLanguage("en");
    EXPECT_EQ(store.settings(), before);
}

TEST_F(SettingsFileCommandsTest, FileDialogFiltersAndTheSuggestedNameAreInTheLanguageOfTheProgram) {
    l10n::setLanguage("de");
    commands->importSettings();
    commands->importAlfredSnippets();
    commands->importRaycastSnippets();
    commands->exportSettings();
    l10n::setLanguage("en");
    EXPECT_EQ(filters,
              (std::vector<std::string>{"JSON-Dateien (*.json)", "Alfred-Schnipsel (*.alfredsnippets *.zip)",
                                        "JSON-Dateien (*.json)"}));
    ASSERT_FALSE(asked.empty());
    const std::string& save = asked.back();
    EXPECT_EQ(save.substr(save.find(" | ")), " | Tarvello-Einstellungen.json") << save;
}

} // namespace
} // namespace tarvello::testing
