#include "Support/DefaultsStore.h"

#include "Support/FileIO.h"
#include "Support/FileIOTesting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace tarvello {
namespace {

class DefaultsStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvello-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/config/Tarvello/defaults.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    std::string path_;
};

TEST_F(DefaultsStoreTests, RoundTripOfPlainValues) {
    {
        DefaultsStore store(path_);
        EXPECT_FALSE(store.has("tarvello.contentVersion"));
        EXPECT_EQ(store.setInt("tarvello.contentVersion", 3), std::nullopt);
        EXPECT_EQ(store.setString("tarvello.eventFingerprint", "abc \xC3\xA9"), std::nullopt);
        EXPECT_EQ(store.setBool("tarvello.fullScanPending", true), std::nullopt);
        EXPECT_EQ(store.setDouble("ratio", 0.5), std::nullopt);
        EXPECT_EQ(store.set("tarvello.settings.v1", nlohmann::json{{"resultLimit", 12}, {"roots", {"~"}}}),
                  std::nullopt);
        EXPECT_EQ(store.setInt("gone", 1), std::nullopt);
        EXPECT_EQ(store.remove("gone"), std::nullopt);
    }
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    DefaultsStore reopened(path_);
    EXPECT_EQ(reopened.getInt("tarvello.contentVersion"), 3);
    EXPECT_EQ(reopened.getString("tarvello.eventFingerprint"), "abc \xC3\xA9");
    EXPECT_EQ(reopened.getBool("tarvello.fullScanPending"), true);
    EXPECT_EQ(reopened.getDouble("ratio"), 0.5);
    EXPECT_FALSE(reopened.has("gone"));
    nlohmann::json settings;
    ASSERT_TRUE(reopened.get("tarvello.settings.v1", settings));
    EXPECT_TRUE(settings.is_object());  // an object, not a string holding JSON
    EXPECT_EQ(settings["resultLimit"], 12);
    // Wrong types read as missing.
    EXPECT_EQ(reopened.getInt("tarvello.eventFingerprint"), std::nullopt);
    EXPECT_EQ(reopened.getBool("tarvello.contentVersion"), std::nullopt);
    EXPECT_EQ(reopened.getDouble("tarvello.contentVersion"), 3.0);
}

TEST_F(DefaultsStoreTests, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    const std::pair<std::string, std::string> damaged[] = {
        {"truncated", "{\"tarvello.contentVersion\": 3"},
        {"not an object", "[1, 2, 3]"},
        {"broken UTF-8", "{\"a\": \"\xFF\"}"},
        {"empty", ""},
    };
    for (const auto& [label, contents] : damaged) {
        SCOPED_TRACE(label);
        std::filesystem::remove_all(folder_ + "/config");
        ASSERT_EQ(fileio::createFolders(folder_ + "/config/Tarvello"), std::nullopt);
        ASSERT_EQ(fileio::writeAtomically(path_, contents), std::nullopt);
        DefaultsStore store(path_);
        EXPECT_FALSE(store.has("tarvello.contentVersion"));
        EXPECT_FALSE(fileio::exists(path_));
        EXPECT_EQ(fileio::readFile(path_ + ".damaged"), contents);
        EXPECT_EQ(store.setInt("tarvello.contentVersion", 3), std::nullopt);
        EXPECT_EQ(fileio::readFile(path_ + ".damaged"), contents);
    }
}

TEST_F(DefaultsStoreTests, ReloadPicksUpHandEdits) {
    DefaultsStore store(path_);
    ASSERT_EQ(store.setInt("tarvello.catchUpVersion", 1), std::nullopt);
    ASSERT_EQ(fileio::writeAtomically(path_, "{\"tarvello.catchUpVersion\": 2.0, \"x\": true}"), std::nullopt);
    store.reload();
    EXPECT_EQ(store.getInt("tarvello.catchUpVersion"), 2);
    EXPECT_EQ(store.getBool("x"), true);
}

TEST_F(DefaultsStoreTests, FailedSaveIsReportedAndKeepsValueAndOldFile) {
    DefaultsStore store(path_);
    ASSERT_EQ(store.setInt("tarvello.eventID", 10), std::nullopt);
    {
        fileio::testing::ScopedRenameFailure failure(EIO);
        EXPECT_TRUE(store.setInt("tarvello.eventID", 11).has_value());
    }
    EXPECT_EQ(store.getInt("tarvello.eventID"), 11);
    EXPECT_EQ(DefaultsStore(path_).getInt("tarvello.eventID"), 10);
    EXPECT_TRUE(store.setDouble("bad", std::nan("")).has_value());
}

} // namespace
} // namespace tarvello
