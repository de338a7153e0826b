#include "Shell/SettingsFileCommands.h"

#include "Localization/Localization.h"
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
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvello::testing {
namespace {

class SettingsFileCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qtTestApp(); }

    void SetUp() override {
        l10n::setLanguage("en");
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
        commands = std::make_unique<SettingsFileCommands>(store, std::move(d), "2.0",
                                                          std::make_shared<FixedClock>(Date(1'700'000'000)),
                                                          std::make_shared<SeededRandomSource>(5));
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
        if (diskFull) return "cannot write " + path + ": No space left on device";
        return fileio::writeAtomically(path, text, 0600);
    }

    TempFolder folder;
    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> inMainStep = false;
    std::atomic<int> mainThreadWrites = 0;
    std::atomic<bool> diskFull = false;
    DefaultsStore defaults{
        folder.file("defaults.json"), nullptr,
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

// A Replace import whose save fails is said to have failed: with an edit made in the window before
// the failure came back, the window and the file hold the settings before the import with that
// edit made on them, never the import, also once the disk has room again.
TEST_F(SettingsFileCommandsTest, AReplaceSaidToHaveFailedNeverTakesEffectAndTheEditMadeMeanwhileIsKept) {
    SeededRandomSource ids(9);
    store.update([&](TarvelloSettings& s) {
        s.snippets.clear();
        for (int i = 0; i < 20; ++i)
            s.snippets.push_back({Uuid::random(ids), "mine" + std::to_string(i), "Mine", "kept"});
        s.roots = {folder.path()};
    });
    const TarvelloSettings before = store.settings();
    openPath = folder.file("Tarvello Settings.json");
    fileio::writeAtomically(*openPath, R"({"format":"tarvello-settings","version":1,"folders":{"indexed":[]},
        "snippets":[{"keyword":"theirs","text":"imported"}]})");
    mode = SettingsFile::Mode::replace;

    diskFull = true;
    commands->importSettings();
    do {
        runBackground();
        main->runAll();
    } while (!pending.empty());
    ASSERT_EQ(store.settings().snippets.size(), 1u) << "the import is in force while it is written";
    // An edit made in the window before the failure comes back.
    const Snippet added{Uuid::random(ids), "new", "New", "added meanwhile"};
    store.update([&](TarvelloSettings& s) { s.snippets.push_back(added); });
    awaitWrites(); // the import's write fails, and the failure comes back
    awaitWrites();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().first, "Tarvello could not import these settings");
    EXPECT_EQ(warnings.back(), alerts.back().first);

    TarvelloSettings expected = before;
    expected.snippets.push_back(added);
    EXPECT_EQ(store.settings(), expected) << "the settings before the import, with the edit made since";

    // With room again, the next edit writes them, and no part of the import.
    diskFull = false;
    store.update([](TarvelloSettings& s) { s.showMenuBarIcon = !s.showMenuBarIcon; });
    awaitWrites();
    expected.showMenuBarIcon = !expected.showMenuBarIcon;
    EXPECT_EQ(store.settings(), expected);
    DefaultsStore again(defaults.path());
    EXPECT_EQ(SettingsStore(again).settings(), store.settings());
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
