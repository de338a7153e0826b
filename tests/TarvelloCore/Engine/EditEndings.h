#pragma once
// Edits of the settings whose effect must outlast the program ending right after them: a
// quit before their quiet period is over, or a kill once the settings file holds them. One
// table of the edits, each with what the next start must find, shared by the quit's tests
// (the application, with its settings store and quiet period) and the kill's (the engine in a
// child process).

#include "Clipboard/ClipStore.h"
#include "Engine/IndexCoverage.h"
#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Passages/PassageStore.h"
#include "Settings/TarvelloSettings.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::testing {

// The key of the settings record in the defaults.
inline constexpr const char* settingsKey = "tarvello.settings.v1";

// What every edit starts from: two folders to search, one holding a folder that may be left
// out, a row an external drive's walk left (no drive is mounted in tests), and the passages
// question search once stored for the three documents.
struct EditScene {
    static constexpr const char* driveFolder = "/media/tarvello-test-stick";

    std::string docs, kept, privateFolder, secret, other, elsewhere;
    std::string driveRow = std::string(driveFolder) + "/holiday notes.txt";

    explicit EditScene(const std::string& home)
        : docs(home + "/docs"), kept(docs + "/kept.txt"), privateFolder(docs + "/private"),
          secret(privateFolder + "/plan.txt"), other(home + "/other"), elsewhere(other + "/elsewhere.txt") {
        std::filesystem::create_directories(privateFolder);
        std::filesystem::create_directories(other);
        fileio::writeAtomically(kept, "kiwi");
        fileio::writeAtomically(secret, "mango");
        fileio::writeAtomically(elsewhere, "papaya");
    }

    // The settings the program ran under before an edit.
    TarvelloSettings settings() const {
        TarvelloSettings settings;
        settings.roots = {docs, other};
        settings.indexExternalDrives = true;
        settings.clipboard.enabled = true;
        settings.setupVersion = 1;
        return settings;
    }

    // The drive's row and the passages, stored before the program starts.
    void plant(const std::string& dataFolder) const {
        {
            FileIndex index(dataFolder + "/" + SearchEngine::indexFileName);
            index.upsert(FileRecord::make(driveRow, 5, Date(1'700'000'000)), std::nullopt, {}, false,
                         FileIndex::Contents::unread);
        }
        PassageStore passages(dataFolder + "/" + PassageStore::fileName);
        for (const std::string& path : {kept, secret, elsewhere}) {
            PassageChunk chunk;
            chunk.text = "A passage of " + path;
            chunk.snippet = chunk.text;
            chunk.end = static_cast<std::int64_t>(chunk.text.size());
            passages.upsert(path, Date(1'700'000'000), 5, {chunk}, false);
        }
    }
};

// What the data folder holds after the ending (and after the next start).
struct EditOutcome {
    FileIndex& index;
    std::string dataFolder;
    Date now;

    bool indexed(const std::string& path) { return index.contains(path); }
    // The files whose stored text holds the word.
    std::int64_t contentMatches(const std::string& word) {
        FileIndex::Statement statement = index.prepared("SELECT COUNT(*) FROM fts WHERE fts MATCH ?");
        statement.bind({"content:" + word});
        std::int64_t count = -1;
        while (statement.step())
            count = statement.integer(0);
        return count;
    }
    bool passagesHold(const std::string& path) const {
        const std::string file = dataFolder + "/" + PassageStore::fileName;
        if (!fileio::exists(file)) return false;
        PassageStore store(file);
        return store.fileInfo(path).has_value();
    }
    // The items of the history file; nothing when there is no file.
    std::optional<std::size_t> historyItems() const {
        const std::string file = dataFolder + "/" + ClipStore::fileName;
        if (!fileio::exists(file)) return std::nullopt;
        return ClipStore::load(file, now).items.size();
    }
};

// How many copies every run records into the history before the edit.
inline constexpr std::size_t editHistoryItems = 3;

struct EditCase {
    const char* name;
    std::function<void(const EditScene&, TarvelloSettings&)> before; // from the scene's settings
    std::function<void(const EditScene&, TarvelloSettings&)> edit;
    std::function<void(const EditScene&, EditOutcome&)> expect; // at the next start
    // The history lives only in the memory of the program that ended: a kill loses it.
    bool historyInMemoryOnly = false;
};

inline std::vector<EditCase> editCases() {
    auto same = [](const EditScene&, TarvelloSettings&) {};
    return {
        {"a folder no longer searched", same,
         [](const EditScene& scene, TarvelloSettings& s) { s.roots = {scene.docs}; },
         [](const EditScene& scene, EditOutcome& found) {
             EXPECT_FALSE(found.indexed(scene.elsewhere));
             EXPECT_EQ(found.contentMatches("papaya"), 0);
             EXPECT_FALSE(found.passagesHold(scene.elsewhere));
             EXPECT_TRUE(found.indexed(scene.kept));
             EXPECT_TRUE(found.passagesHold(scene.kept));
         }},
        {"a folder left out", same,
         [](const EditScene& scene, TarvelloSettings& s) { s.excludedPaths = {scene.privateFolder}; },
         [](const EditScene& scene, EditOutcome& found) {
             EXPECT_FALSE(found.indexed(scene.secret));
             EXPECT_FALSE(found.indexed(scene.privateFolder));
             EXPECT_EQ(found.contentMatches("mango"), 0);
             EXPECT_FALSE(found.passagesHold(scene.secret));
             EXPECT_TRUE(found.indexed(scene.kept));
             EXPECT_TRUE(found.passagesHold(scene.kept));
         }},
        {"external drives switched off", same,
         [](const EditScene&, TarvelloSettings& s) { s.indexExternalDrives = false; },
         [](const EditScene& scene, EditOutcome& found) {
             EXPECT_FALSE(found.indexed(scene.driveRow));
             EXPECT_TRUE(found.indexed(scene.kept));
         }},
        {"contents switched off", same,
         [](const EditScene&, TarvelloSettings& s) { s.indexContents = false; },
         [](const EditScene& scene, EditOutcome& found) {
             EXPECT_TRUE(found.indexed(scene.kept));
             EXPECT_EQ(found.contentMatches("kiwi"), 0);
             EXPECT_EQ(found.contentMatches("papaya"), 0);
         }},
        {"contents switched on", [](const EditScene&, TarvelloSettings& s) { s.indexContents = false; },
         [](const EditScene&, TarvelloSettings& s) { s.indexContents = true; },
         [](const EditScene&, EditOutcome& found) {
             for (const char* word : {"kiwi", "mango", "papaya"})
                 EXPECT_EQ(found.contentMatches(word), 1) << word;
         }},
        {"history kept in memory only", same,
         [](const EditScene&, TarvelloSettings& s) { s.clipboard.memoryOnly = true; },
         [](const EditScene&, EditOutcome& found) { EXPECT_EQ(found.historyItems(), std::nullopt); }},
        {"history saved again", [](const EditScene&, TarvelloSettings& s) { s.clipboard.memoryOnly = true; },
         [](const EditScene&, TarvelloSettings& s) { s.clipboard.memoryOnly = false; },
         [](const EditScene&, EditOutcome& found) { EXPECT_EQ(found.historyItems(), editHistoryItems); },
         true},
    };
}

// Writes the settings as the settings store keeps them.
inline void storeSettings(DefaultsStore& defaults, const TarvelloSettings& settings) {
    ASSERT_EQ(defaults.put(settingsKey, nlohmann::json(settings.clamped())), std::nullopt);
}

// The settings the file holds.
inline TarvelloSettings storedSettings(const DefaultsStore& defaults) {
    const std::optional<DefaultsStore::Text> text = defaults.getText(settingsKey);
    if (!text) return TarvelloSettings();
    return readSettingsText(text->value()).settings;
}

// The rows of the index that the settings' plan does not allow, one line each: rows where
// none may be, rows with text where contents are not read, rows unread where they are.
inline std::string disagreements(FileIndex& index, const IndexCoverage::Plan& plan, bool contentsRead) {
    std::string found;
    for (const pathranges::Range& range : plan.removed)
        if (index.holdsRowsIn(range))
            found += "a row in [" + range.from + ", " + range.to.value_or("…") + ")\n";
    for (const pathranges::Range& range : plan.namesOnly)
        for (const std::string& path : index.pathsWithText(range, 5))
            found += "text: " + path + "\n";
    for (const pathranges::Range& range : plan.read)
        for (const std::string& path : index.pathsStoredUnread(range, 5))
            found += "unread: " + path + "\n";
    if (contentsRead)
        for (const auto& [id, path] : index.rowsStoredWhileOff(0, 5))
            found += "stored while contents were off: " + path + "\n";
    return found;
}

// An engine over a data folder, home and defaults of a case's own; `finish` lets every queue
// of the engine end and runs what they handed to the main thread.
class EditEndingTest : public EngineTest {
  protected:
    EngineServices servicesIn(const std::string& dataFolder, const std::string& home,
                              std::shared_ptr<DefaultsStore> store) {
        EngineServices s = services();
        s.dataFolder = dataFolder;
        s.home = home;
        s.defaults = std::move(store);
        return s;
    }

    void finish(SearchEngine& engine) {
        for (int i = 0; i < 3; ++i) {
            engine.indexQueue().drain();
            engine.passagesQueue().drain();
            main->runAll();
        }
    }
};

} // namespace tarvello::testing
