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

#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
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
    fileio::writeAtomically(*openPath, R"({"name":"another program"})");
    commands->importSettings(); // Cancel in the question
    finishBackground();
    EXPECT_TRUE(alerts.empty());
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
    EXPECT_EQ(alerts.back(), std::make_pair(std::string("Tarvello could not open the settings file"),
                                            std::string("The file could not be read.")));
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
