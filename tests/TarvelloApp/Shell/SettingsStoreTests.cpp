#include "Shell/SettingsStore.h"

#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

TEST_F(SettingsStoreTest, UnreadableRecordGivesDefaultsUntilTheFirstChangeReplacesIt) {
    {
        DefaultsStore seed(path);
        seed.set(SettingsStore::defaultsKey, "not a settings record");
        seed.set("tarvello.contentVersion", 3);
    }
    DefaultsStore defaults(path);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings(), TarvelloSettings());
    EXPECT_EQ(*storedRecord(), "not a settings record") << "kept until the first change";

    store.update([](TarvelloSettings& live) { live.setupVersion = 1; });
    ASSERT_TRUE(storedRecord()->is_object());
    EXPECT_EQ((*storedRecord())["setupVersion"], 1);
    EXPECT_EQ(DefaultsStore(path).getInt("tarvello.contentVersion"), 3) << "other keys are left alone";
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

} // namespace
} // namespace tarvello
