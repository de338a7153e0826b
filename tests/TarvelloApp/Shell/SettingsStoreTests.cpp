#include "Shell/SettingsStore.h"

#include "Engine/SearchEngine.h"
#include "Indexing/CatchUpLedger.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/defaults.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // What another reader of the file finds under the key.
    std::optional<nlohmann::json> storedRecord() const {
        DefaultsStore reader(path);
        nlohmann::json value;
        if (!reader.get(SettingsStore::defaultsKey, value)) return std::nullopt;
        return value;
    }

    std::string folder;
    std::string path;
};

TEST_F(SettingsStoreTest, FirstStartUsesDefaultsAndWritesNothing) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings(), TarvelloSettings());
    EXPECT_TRUE(store.unavailable().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SettingsStoreTest, EveryChangeIsSavedAtOnceAsAJsonObject) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);

    TarvelloSettings s = store.settings();
    s.showMenuBarIcon = false;
    store.setSettings(s);
    ASSERT_TRUE(storedRecord());
    EXPECT_TRUE(storedRecord()->is_object());
    EXPECT_EQ((*storedRecord())["showMenuBarIcon"], false);

    store.update([](TarvelloSettings& live) { live.fallbackKeywords = {"ddg"}; });
    EXPECT_EQ((*storedRecord())["fallbackKeywords"], nlohmann::json::array({"ddg"}));
    EXPECT_EQ((*storedRecord())["showMenuBarIcon"], false) << "the stored value is always the latest record";
    EXPECT_EQ(changed.count(), 2);

    // A new store reads it back.
    DefaultsStore again(path);
    SettingsStore reloaded(again);
    EXPECT_EQ(reloaded.settings(), store.settings());
}

TEST_F(SettingsStoreTest, StoredResultLimitIsClampedTheLiveOneIsNot) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    const struct {
        std::int64_t set, stored;
    } cases[] = {{20, 15}, {1, 3}, {-5, 3}, {3, 3}, {15, 15}, {9, 9}};
    for (const auto& c : cases) {
        store.update([&](TarvelloSettings& live) { live.resultLimit = c.set; });
        EXPECT_EQ(store.settings().resultLimit, c.set);
        EXPECT_EQ((*storedRecord())["resultLimit"], c.stored) << c.set;
    }
}

TEST_F(SettingsStoreTest, AChangeTheDefaultsStoreRefusesIsUndoneAndSaid) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    store.update([](TarvelloSettings& live) { live.snippets = {{Uuid{}, "sig", "Signature", "Best"}}; });
    const TarvelloSettings kept = store.settings();
    const std::string before = *fileio::readFile(path);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);
    QSignalSpy refused(&store, &SettingsStore::changeRefused);

    const Snippet huge{Uuid{}, "huge", "Huge", std::string(DefaultsStore::maxFileBytes, 'x')};
    EXPECT_FALSE(store.update([&](TarvelloSettings& live) { live.snippets.push_back(huge); }));
    TarvelloSettings grown = kept;
    grown.snippets.push_back(huge);
    EXPECT_FALSE(store.setSettings(grown));
    EXPECT_EQ(store.settings(), kept);
    EXPECT_EQ(*fileio::readFile(path), before);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(refused.count(), 2);
    EXPECT_EQ(refused.at(0).at(0).toString().toStdString(), DefaultsStore::tooLargeMessage());

    // The next change that fits is kept as usual.
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.showMenuBarIcon = false; }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ((*storedRecord())["showMenuBarIcon"], false);
}

// A write that fails (a full disk) is said with its reason, once until a write succeeds again;
// the change holds for the run and the file stays as it was.
TEST_F(SettingsStoreTest, AFailedWriteIsSaidWithItsReasonAndTheFileStaysWhole) {
    std::atomic<bool> full = false;
    DefaultsStore defaults(path, nullptr,
                           [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                               if (full) return "cannot write " + to + ": No space left on device";
                               return fileio::writeAtomically(to, text, 0600);
                           });
    SettingsStore store(defaults);
    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
    const std::string before = *fileio::readFile(path);
    QSignalSpy failed(&store, &SettingsStore::saveFailed);
    QSignalSpy refused(&store, &SettingsStore::changeRefused);

    full = true;
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 10; }));
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 11; }));
    ASSERT_EQ(failed.count(), 1) << "once, not at every keystroke";
    EXPECT_EQ(failed.at(0).at(0).toString().toStdString(),
              "Tarvello's settings could not be saved: cannot write " + path + ": No space left on device");
    EXPECT_EQ(refused.count(), 0);
    EXPECT_EQ(store.settings().resultLimit, 11);
    EXPECT_EQ(*fileio::readFile(path), before);

    full = false;
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 12; }));
    EXPECT_EQ((*storedRecord())["resultLimit"], 12);
    full = true;
    store.update([](TarvelloSettings& live) { live.resultLimit = 13; });
    EXPECT_EQ(failed.count(), 2) << "said again after a write succeeded";
}

// A record prepared off the main thread is written by the store's writer; when that write fails
// and nothing changed since, the record goes back to what the file holds, and the caller learns why.
TEST_F(SettingsStoreTest, APreparedRecordWhoseWriteFailsIsNotKept) {
    std::atomic<bool> full = false;
    DefaultsStore defaults(path, nullptr,
                           [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                               if (full) return std::string("No space left on device");
                               return fileio::writeAtomically(to, text, 0600);
                           });
    SettingsStore store(defaults);
    store.update([](TarvelloSettings& live) { live.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    const TarvelloSettings before = store.settings();
    TarvelloSettings imported = before;
    imported.snippets.push_back({Uuid{}, "new", "New", "text"});

    std::vector<std::optional<std::string>> done;
    auto waitForDone = [&](std::size_t count) {
        defaults.flush();
        for (int i = 0; i < 1000 && done.size() < count; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(done.size(), count);
    };
    full = true;
    ASSERT_TRUE(
        store.setPrepared(SettingsStore::prepare(imported), [&](const auto& f) { done.push_back(f); }));
    EXPECT_TRUE(store.importing());
    EXPECT_EQ(store.settings(), before) << "in force only once it is in the file";
    waitForDone(1);
    EXPECT_EQ(done[0], "Tarvello's settings could not be saved: No space left on device");
    EXPECT_EQ(store.settings(), before);
    DefaultsStore onDisk(path);
    EXPECT_EQ(SettingsStore(onDisk).settings(), before) << "the file stays as it was";

    full = false;
    ASSERT_TRUE(
        store.setPrepared(SettingsStore::prepare(imported), [&](const auto& f) { done.push_back(f); }));
    waitForDone(2);
    EXPECT_EQ(done[1], std::nullopt);
    EXPECT_EQ(store.settings(), imported);
    DefaultsStore reader(path);
    EXPECT_EQ(SettingsStore(reader).settings(), imported);
}

// An edit made while an import is being saved waits for its write without holding this thread:
// it returns at once and is made once the import has ended. A change of fields is then made on
// the record as it is; a whole record made from the one in force meanwhile is kept when the
// import failed, and refused with the reason when the import was kept (it would undo it).
TEST_F(SettingsStoreTest, AnEditWhileAnImportIsSavedWaitsForItAndNeverUndoesIt) {
    std::atomic<bool> full = false;
    DefaultsStore defaults(path, nullptr,
                           [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                               if (full) return std::string("No space left on device");
                               return fileio::writeAtomically(to, text, 0600);
                           });
    SettingsStore store(defaults);
    QSignalSpy refused(&store, &SettingsStore::changeRefused);
    store.update([](TarvelloSettings& live) { live.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; });
    const TarvelloSettings before = store.settings();
    TarvelloSettings imported = before;
    imported.snippets = {{Uuid{}, "theirs", "Theirs", "imported"}};
    const auto ended = [&] {
        for (int i = 0; i < 1000 && store.importing(); ++i) {
            defaults.flush();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !store.importing();
    };

    // Saved: a field changed meanwhile is changed on the import; a copy made meanwhile is refused.
    ASSERT_TRUE(store.setPrepared(SettingsStore::prepare(imported)));
    TarvelloSettings copy = store.settings();
    copy.showMenuBarIcon = !copy.showMenuBarIcon;
    EXPECT_TRUE(store.setSettings(copy)) << "taken, to be made once the import has ended";
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 11; }));
    EXPECT_EQ(store.settings(), before) << "nothing is made beside the import";
    EXPECT_EQ(refused.count(), 0);
    ASSERT_TRUE(ended());
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString().toStdString(),
              "Imported settings replaced yours meanwhile. Make the change again.");
    TarvelloSettings expected = imported;
    expected.resultLimit = 11;
    EXPECT_EQ(store.settings(), expected);

    // Failed: both are made on the record as it was.
    full = true;
    ASSERT_TRUE(store.setPrepared(SettingsStore::prepare(before)));
    copy = store.settings();
    copy.showMenuBarIcon = !copy.showMenuBarIcon;
    EXPECT_TRUE(store.setSettings(copy));
    EXPECT_TRUE(store.update([](TarvelloSettings& live) { live.shortcutsInSearch = false; }));
    ASSERT_TRUE(ended());
    copy.shortcutsInSearch = false;
    EXPECT_EQ(store.settings(), copy);
    EXPECT_EQ(refused.count(), 1);
    full = false;
    store.update([](TarvelloSettings& live) { live.resultLimit = 12; });
    copy.resultLimit = 12;
    EXPECT_EQ(store.settings(), copy);
    DefaultsStore reader(path);
    EXPECT_EQ(SettingsStore(reader).settings(), copy);
}

// An import whose write fails never reaches the file: the defaults store takes it back itself
// before any other writer of the file writes. What the program's other writers of the defaults
// write meanwhile (the catch-up ledger's marks, the index start's version) holds the settings
// before it, whether the program is killed before the import's end reaches this thread or right
// after an edit refused once it has; and so does the file the program leaves.
TEST_F(SettingsStoreTest, AFailedImportNeverReachesTheFileThroughTheOtherWritersOfTheDefaults) {
    const auto ledger = [](DefaultsStore& defaults) {
        CatchUpLedger marks(defaults);
        ASSERT_TRUE(marks.recordBatch(42, "fingerprint"));
        marks.settle();
    };
    const auto indexStart = [](DefaultsStore& defaults) {
        ASSERT_FALSE(defaults.setInt(SearchEngine::contentVersionKey, SearchEngine::currentContentVersion));
    };
    struct Row {
        std::string name;
        bool endTakenIn = false; // the import's end reached this thread before the other write
        bool refusedEdit = false; // and then an edit the file cannot hold was refused
        std::function<void(DefaultsStore&)> write;
    };
    const std::vector<Row> rows = {
        {"the catch-up ledger, before the import's end is taken in", false, false, ledger},
        {"the index start, before the import's end is taken in", false, false, indexStart},
        {"the catch-up ledger, right after an edit refused", true, true, ledger},
        {"the index start, right after an edit refused", true, true, indexStart},
    };
    const Snippet huge{Uuid{}, "huge", "Huge", std::string(DefaultsStore::maxFileBytes, 'x')};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = folder + "/row" + std::to_string(++n) + ".json";
        std::atomic<bool> full = false;
        DefaultsStore defaults(
            file, nullptr, [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                if (full) return std::string("No space left on device");
                return fileio::writeAtomically(to, text, 0600);
            });
        auto store = std::make_unique<SettingsStore>(defaults);
        ASSERT_TRUE(store->update(
            [](TarvelloSettings& live) { live.snippets = {{Uuid{}, "mine", "Mine", "kept"}}; }));
        const TarvelloSettings before = store->settings();
        TarvelloSettings imported = before;
        imported.snippets = {{Uuid{}, "theirs", "Theirs", "imported"}};

        full = true;
        ASSERT_TRUE(store->setPrepared(SettingsStore::prepare(imported)));
        defaults.flush(); // the import's write, which fails
        full = false;     // room again
        if (row.endTakenIn) {
            QCoreApplication::processEvents();
            ASSERT_FALSE(store->importing());
        }
        if (row.refusedEdit)
            EXPECT_FALSE(store->update([&](TarvelloSettings& live) { live.snippets.push_back(huge); }));
        row.write(defaults);
        {
            DefaultsStore killed(file);
            EXPECT_EQ(SettingsStore(killed).settings(), before) << "a start after a kill now";
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(store->importing());
        EXPECT_EQ(store->settings(), before);
        store.reset();
        defaults.flush();
        DefaultsStore again(file);
        EXPECT_EQ(SettingsStore(again).settings(), before) << "a start after the program ended";
    }
}

TEST_F(SettingsStoreTest, ClipboardLimitsAreClampedAtEveryEdit) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    store.update([](TarvelloSettings& live) {
        live.clipboard.maxItems = 1'000'000'000;
        live.clipboard.maxAgeDays = -1;
        live.clipboard.maxBytesPerItem = 1'000'000'000'000;
    });
    EXPECT_EQ(store.settings().clipboard.maxItems, 1000);
    EXPECT_EQ(store.settings().clipboard.maxAgeDays, 1);
    EXPECT_EQ(store.settings().clipboard.maxBytesPerItem, 16 * 1024 * 1024);
    EXPECT_EQ((*storedRecord())["clipboard"]["maxItems"], 1000);
}

// The copies of the defaults file set aside in its folder.
std::vector<std::string> copiesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-"))
            out.push_back(entry.path());
    return out;
}

TEST_F(SettingsStoreTest, UnreadableRecordGivesDefaultsUntilTheFirstChangeReplacesIt) {
    {
        DefaultsStore seed(path);
        seed.set(SettingsStore::defaultsKey, "not a settings record");
        seed.set("tarvello.contentVersion", 3);
    }
    const std::optional<std::string> original = fileio::readFile(path);
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings(), TarvelloSettings());
    EXPECT_EQ(*storedRecord(), "not a settings record") << "kept until the first change";

    QSignalSpy setAside(&store, &SettingsStore::unreadableSetAside);
    store.update([](TarvelloSettings& live) { live.setupVersion = 1; });
    ASSERT_TRUE(storedRecord()->is_object());
    EXPECT_EQ((*storedRecord())["setupVersion"], 1);
    EXPECT_EQ(DefaultsStore(path).getInt("tarvello.contentVersion"), 3) << "other keys are left alone";
    // A record that is no object is unreadable as a whole: the file as it was is kept first.
    const std::vector<std::string> copies = copiesIn(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileio::readFile(copies[0]), original);
    ASSERT_EQ(setAside.count(), 1);
    EXPECT_EQ(setAside.at(0).at(0).toString().toStdString(), copies[0]);
}

// The unreadable values are left out only once their copy is made: when it cannot be made, the
// change is refused and said, the record and the file stay as they were, and a later change
// tries again.
TEST_F(SettingsStoreTest, AChangeIsRefusedWhileTheFileCannotBeCopiedAside) {
    nlohmann::json record = {{"resultLimit", 8}, {"fallbackKeywords", {"g", 5}}};
    {
        DefaultsStore seed(path);
        seed.set(SettingsStore::defaultsKey, record);
    }
    const std::optional<std::string> original = fileio::readFile(path);
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    const TarvelloSettings before = store.settings();
    QSignalSpy refused(&store, &SettingsStore::changeRefused);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);
    QSignalSpy setAside(&store, &SettingsStore::unreadableSetAside);
    {
        fileio::testing::ScopedRenameFailure full(ENOSPC); // the copy cannot be written
        EXPECT_FALSE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
        TarvelloSettings edited = before;
        edited.resultLimit = 10;
        EXPECT_FALSE(store.setSettings(edited));
        EXPECT_FALSE(store.setPrepared(SettingsStore::prepare(edited)));
    }
    EXPECT_EQ(store.settings(), before);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(refused.count(), 3);
    EXPECT_TRUE(refused.at(0).at(0).toString().contains(QStringLiteral("No space left on device")))
        << refused.at(0).at(0).toString().toStdString();
    EXPECT_EQ(setAside.count(), 0);
    EXPECT_TRUE(copiesIn(folder).empty());
    defaults.flush();
    EXPECT_EQ(fileio::readFile(path), original) << "the unreadable element is still in the file";

    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 11; }));
    ASSERT_EQ(copiesIn(folder).size(), 1u);
    EXPECT_EQ(fileio::readFile(copiesIn(folder)[0]), original);
    EXPECT_EQ((*storedRecord())["resultLimit"], 11);
}

// One element that cannot be read costs only itself: its neighbours are read and written back,
// and before the first write drops it the file as it was is kept beside it, said once.
TEST_F(SettingsStoreTest, UnreadableElementsCostOnlyThemselvesAndTheFileIsKeptBeforeTheyAreDropped) {
    nlohmann::json record = {{"webSearchesVersion", 2}};
    for (int i = 0; i < 5; ++i)
        record["snippets"].push_back({{"id", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F" + std::to_string(i)},
                                      {"keyword", "k" + std::to_string(i)},
                                      {"name", "N"},
                                      {"text", "t"}});
    record["snippets"].push_back({{"keyword", "noid"}, {"name", "No id"}, {"text", "t"}});
    record["aliases"] = {
        {{"id", "11111111-2222-3333-4444-555555555555"}, {"target", "https://a.example"}},
        {{"id", "11111111-2222-3333-4444-555555555556"}, {"keyword", "wk"}, {"target", "https://w.example"}}};
    record["webSearches"] = {{{"keyword", "nourl"}, {"name", "No URL"}},
                             {{"keyword", "sp"}, {"name", "SP"}, {"url", "https://sp.example/?q={query}"}}};
    record["clipboard"] = {{"enabled", true}, {"ignoredBundles", {"org.example.vault", 7}}};
    const std::string original = nlohmann::json{{SettingsStore::defaultsKey, record}}.dump(1);
    ASSERT_FALSE(fileio::writeAtomically(path, original));

    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings().snippets.size(), 5u);
    ASSERT_EQ(store.settings().aliases.size(), 1u);
    EXPECT_EQ(store.settings().aliases[0].keyword, "wk");
    ASSERT_EQ(store.settings().webSearches.size(), 1u);
    EXPECT_EQ(store.settings().webSearches[0].keyword, "sp");
    std::set<std::string> ignored = ClipPolicy::passwordManagers();
    ignored.insert("org.example.vault");
    EXPECT_EQ(store.settings().clipboard.ignoredBundles, ignored) << "the built-in password managers join";
    EXPECT_TRUE(copiesIn(folder).empty()) << "reading writes nothing";

    QSignalSpy setAside(&store, &SettingsStore::unreadableSetAside);
    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
    ASSERT_EQ(setAside.count(), 1);
    const std::vector<std::string> copies = copiesIn(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(setAside.at(0).at(0).toString().toStdString(), copies[0]);
    EXPECT_EQ(fileio::readFile(copies[0]), original) << "the file as it was";
    EXPECT_EQ((*storedRecord())["snippets"].size(), 5u) << "every snippet that could be read is written back";
    EXPECT_EQ((*storedRecord())["clipboard"]["ignoredBundles"], nlohmann::json(ignored));

    // Said once: later writes make no further copy.
    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 10; }));
    EXPECT_EQ(setAside.count(), 1);
    EXPECT_EQ(copiesIn(folder).size(), 1u);
    DefaultsStore again(path);
    SettingsStore reloaded(again);
    QSignalSpy none(&reloaded, &SettingsStore::unreadableSetAside);
    reloaded.update([](TarvelloSettings& live) { live.resultLimit = 11; });
    EXPECT_EQ(none.count(), 0) << "a file read whole needs no copy";
}

TEST_F(SettingsStoreTest, PartialRecordTakesDefaultsForMissingKeys) {
    {
        DefaultsStore seed(path);
        seed.set(SettingsStore::defaultsKey,
                 nlohmann::json{{"resultLimit", 20}, {"hotKey", {{"keyCode", 40}, {"modifiers", 4096}}}});
    }
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings().resultLimit, 20) << "reading does not clamp";
    EXPECT_EQ(store.settings().hotKey, (TarvelloSettings::HotKey{40, 4096}));
    EXPECT_EQ(store.settings().clipboardHotKey, TarvelloSettings().clipboardHotKey);
}

TEST_F(SettingsStoreTest, UnavailableSlotsArePublishedButNeverSaved) {
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    QSignalSpy unavailable(&store, &SettingsStore::unavailableChanged);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);
    store.setUnavailable({0, 1});
    EXPECT_EQ(store.unavailable(), (std::set<int>{0, 1}));
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A record whose stored text passes SettingsStore::writeLaterFrom: thousands of snippets.
TarvelloSettings largeRecord() {
    TarvelloSettings settings;
    for (int i = 0; i < 12'000; ++i)
        settings.snippets.push_back({*Uuid::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),
                                     "kw" + std::to_string(i), "Snippet " + std::to_string(i),
                                     "Best regards, Ann Example, snippet " + std::to_string(i)});
    return settings;
}

// Runs the main thread's events until `done` holds; the bound only catches a hang.
template <typename Done> bool settle(DefaultsStore& defaults, Done done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
        defaults.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// An edit of a large record costs the main thread no write: it returns while the file is still
// being written, in force at once, and a write that fails is still said, with its reason.
TEST_F(SettingsStoreTest, AnEditOfALargeRecordReturnsBeforeItsWriteAndAFailedWriteIsStillSaid) {
    std::atomic<bool> hold = false, full = false;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    DefaultsStore defaults(path, nullptr,
                           [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                               // Bounded, so that a store that waits for its write cannot hang.
                               if (hold) released.wait_for(std::chrono::seconds(10));
                               if (full) return std::string("No space left on device");
                               return fileio::writeAtomically(to, text, 0600);
                           });
    SettingsStore store(defaults);
    ASSERT_TRUE(store.setSettings(largeRecord()));
    ASSERT_GE(defaults.storedBytes(SettingsStore::defaultsKey), SettingsStore::writeLaterFrom);
    QSignalSpy failed(&store, &SettingsStore::saveFailed);
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);

    hold = true;
    full = true;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "returned before the write";
    EXPECT_EQ(store.settings().resultLimit, 9) << "in force at once";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    letGo.set_value();
    ASSERT_TRUE(settle(defaults, [&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString().toStdString(),
              "Tarvello's settings could not be saved: No space left on device");
    EXPECT_EQ(store.settings().resultLimit, 9) << "kept for the run";
    EXPECT_EQ((*storedRecord())["resultLimit"], 8) << "the file stays as it was";

    full = false;
    TarvelloSettings edited = store.settings();
    edited.showMenuBarIcon = false;
    ASSERT_TRUE(store.setSettings(edited));
    defaults.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    DefaultsStore reader(path);
    EXPECT_EQ(SettingsStore(reader).settings(), edited) << "what is written reads back";
}

// An edit of a large record that would take the file past its limit is refused before it is in
// force, and said: the record's size is known as it changes. The edits made right after it are
// kept, also when the program quits at once (before any answer of the store's writer).
TEST_F(SettingsStoreTest, AnEditOfALargeRecordPastTheLimitIsRefusedUpFrontAndTheEditsAfterItSurviveAQuit) {
    {
        DefaultsStore seed(path);
        ASSERT_TRUE(SettingsStore(seed).setSettings(largeRecord()));
    }
    const std::string before = *fileio::readFile(path);
    const Snippet huge{Uuid{}, "huge", "Huge", std::string(DefaultsStore::maxFileBytes, 'x')};
    TarvelloSettings expected;
    {
        DefaultsStore defaults(path);
        SettingsStore store(defaults);
        ASSERT_GE(defaults.storedBytes(SettingsStore::defaultsKey), SettingsStore::writeLaterFrom);
        const TarvelloSettings kept = store.settings();
        QSignalSpy changed(&store, &SettingsStore::settingsChanged);
        QSignalSpy refused(&store, &SettingsStore::changeRefused);

        EXPECT_FALSE(store.update([&](TarvelloSettings& live) { live.snippets.push_back(huge); }));
        ASSERT_EQ(refused.count(), 1) << "refused at once";
        EXPECT_EQ(refused.at(0).at(0).toString().toStdString(), DefaultsStore::tooLargeMessage());
        EXPECT_EQ(store.settings(), kept) << "never in force";
        EXPECT_EQ(changed.count(), 0);
        TarvelloSettings copy = store.settings();
        copy.snippets.set(0, huge);
        EXPECT_FALSE(store.setSettings(copy)) << "a whole record too";
        EXPECT_EQ(refused.count(), 2);
        EXPECT_EQ(*fileio::readFile(path), before);

        // The largest snippet the file can hold is kept, one byte more is refused: the size
        // known is the size written.
        const auto fileWith = [&](const Snippet& added) {
            TarvelloSettings probe = store.settings();
            probe.snippets.push_back(added);
            std::string lines = "  \"" + std::string(SettingsStore::defaultsKey) + "\": ";
            appendStoredSettings(lines, probe, 2);
            return before.size() - defaults.storedBytes(SettingsStore::defaultsKey) + lines.size();
        };
        Snippet largest{Uuid{}, "largest", "Largest", ""};
        largest.text.assign(DefaultsStore::maxFileBytes - fileWith(largest), 'y');
        ASSERT_EQ(fileWith(largest), DefaultsStore::maxFileBytes);
        Snippet tooLarge = largest;
        tooLarge.text += 'y';
        EXPECT_FALSE(store.update([&](TarvelloSettings& live) { live.snippets.push_back(tooLarge); }));
        EXPECT_EQ(refused.count(), 3);
        ASSERT_TRUE(store.update([&](TarvelloSettings& live) { live.snippets.push_back(largest); }));
        ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.snippets.pop_back(); }));
        EXPECT_EQ(store.settings(), kept);

        ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
        copy = store.settings();
        copy.showMenuBarIcon = false;
        ASSERT_TRUE(store.setSettings(copy));
        EXPECT_EQ(refused.count(), 3);
        expected = store.settings();
        // Quit: no event of the store's writer is taken in.
    }
    DefaultsStore reader(path);
    EXPECT_EQ(SettingsStore(reader).settings(), expected.clamped()) << "the edits made after it";
}

// Should the store still refuse a change of a large record handed to its writer (another key
// of the file grew meanwhile), the record goes back to the last one kept: after background
// writes and an import, not to the one read at start; and the edits kept are in the file.
TEST_F(SettingsStoreTest, AnEditOfALargeRecordTheWriterRefusesGoesBackToTheLastOneKept) {
    std::atomic<bool> hold = false;
    std::atomic<bool> holding = false;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    DefaultsStore defaults(path, nullptr,
                           [&](const std::string& to, const std::string& text) -> std::optional<std::string> {
                               if (hold.exchange(false)) {
                                   holding = true;
                                   // Bounded, so that a store that waits for its write cannot hang.
                                   released.wait_for(std::chrono::seconds(10));
                               }
                               return fileio::writeAtomically(to, text, 0600);
                           });
    SettingsStore store(defaults);
    ASSERT_TRUE(store.setSettings(largeRecord()));
    QSignalSpy refused(&store, &SettingsStore::changeRefused);

    const SharedList<Snippet> snippets = store.settings().snippets;
    ASSERT_TRUE(store.update([](TarvelloSettings& live) { live.resultLimit = 9; }));
    TarvelloSettings copy = store.settings();
    copy.showMenuBarIcon = false;
    ASSERT_TRUE(store.setSettings(copy));
    EXPECT_TRUE(store.settings().snippets.sharesWith(snippets)) << "no copy of a list left alone";
    defaults.flush();
    QCoreApplication::processEvents();

    TarvelloSettings imported = store.settings();
    imported.aliases.push_back({Uuid{}, "wiki", "https://wiki.example.org"});
    ASSERT_TRUE(store.setPrepared(SettingsStore::prepare(imported)));
    defaults.flush();
    QCoreApplication::processEvents();
    const TarvelloSettings kept = store.settings();
    ASSERT_EQ(kept.resultLimit, 9);
    ASSERT_FALSE(kept.showMenuBarIcon);
    ASSERT_EQ(kept.aliases.size(), 1u);

    // The writer busy with another key's write; meanwhile the edit passes the check made when
    // it is made, and another key then takes the room it needed.
    hold = true;
    ASSERT_FALSE(defaults.set(DefaultsStore::prepare("other", 1)));
    while (!holding)
        std::this_thread::yield(); // the writer in that write
    ASSERT_TRUE(store.update([](TarvelloSettings& live) {
        Snippet longer = live.snippets[0];
        longer.text += std::string(1000, 'z');
        live.snippets.set(0, longer);
    }));
    const std::size_t room = DefaultsStore::maxFileBytes - fileio::readFile(path)->size();
    ASSERT_FALSE(defaults.set(DefaultsStore::prepare("grown", std::string(room - 500, 'g'))));
    letGo.set_value();
    ASSERT_TRUE(settle(defaults, [&] { return refused.count() == 1; }));
    EXPECT_EQ(refused.at(0).at(0).toString().toStdString(), DefaultsStore::tooLargeMessage());
    EXPECT_EQ(store.settings(), kept);
    DefaultsStore reader(path);
    EXPECT_EQ(SettingsStore(reader).settings(), kept) << "as the file holds it";
}

} // namespace
} // namespace tarvello
