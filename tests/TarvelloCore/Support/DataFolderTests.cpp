/*
 * Checks where the data folder is put and that it ends up private to the user. Each test edits a
 * made-up environment, so the real home is never consulted, and resolves it: the XDG data home
 * first if usable, else the folder under home, and a runtime folder when the chosen place cannot
 * be made. The fallback is also called directly, to test its checks on owner and links.
 */
#include "Support/DataFolder.h"

#include "Support/FileIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

// Gives each test a temporary root of its own. The runtime folder exists from the start, but home
// does not, so resolve has to create the whole path.
class DataFolderTests : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/tarvello-datafolder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(fileio::createFolders(root_ + "/runtime", 0700), std::nullopt);
        environment_.home = root_ + "/home";
        environment_.xdgRuntimeDir = root_ + "/runtime";
        environment_.uid = getuid();
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static mode_t modeOf(const std::string& path) {
        // lstat looks at a link itself, so a link to a private folder would not pass for one.
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    std::string root_;
    datafolder::Environment environment_;
};

TEST_F(DataFolderTests, DataHomeDefaultsUnderHome) {
    std::optional<std::string> folder = datafolder::resolve(environment_);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root_ + "/home/.local/share/Tarvello");
    EXPECT_TRUE(fileio::isDirectory(*folder));
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST_F(DataFolderTests, AnExistingDataFolderOpenToOthersIsMadePrivate) {
    const std::string folder = root_ + "/home/.local/share/Tarvello";
    ASSERT_EQ(fileio::createFolders(folder, 0755), std::nullopt);
    ASSERT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(datafolder::resolve(environment_), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(DataFolderTests, XdgDataHomeWinsAndRelativeValuesAreIgnored) {
    // The trailing slash must not show up doubled in the result.
    environment_.xdgDataHome = root_ + "/data/";
    EXPECT_EQ(datafolder::resolve(environment_), root_ + "/data/Tarvello");
    environment_.xdgDataHome = "relative/data";
    EXPECT_EQ(datafolder::resolve(environment_), root_ + "/home/.local/share/Tarvello");
    EXPECT_EQ(datafolder::resolve(environment_, "llc.tidemarrow.tarvello.beta"),
              root_ + "/home/.local/share/llc.tidemarrow.tarvello.beta");
    // A name that would climb out of the data home gives no folder at all.
    EXPECT_FALSE(datafolder::resolve(environment_, "../escape").has_value());
}

TEST_F(DataFolderTests, FallsBackToAPrivateRuntimeFolder) {
    // A plain file where the data home should be: the data folder cannot be made there.
    ASSERT_EQ(fileio::writeAtomically(root_ + "/blocked", "x"), std::nullopt);
    // The data home is absolute and so is honoured; when it fails, the next choice is the runtime
    // folder, not the one under home.
    environment_.xdgDataHome = root_ + "/blocked";
    std::optional<std::string> folder = datafolder::resolve(environment_);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root_ + "/runtime/Tarvello");
    EXPECT_EQ(modeOf(*folder), 0700u);

    // A folder someone left there with loose permissions is tightened.
    ASSERT_EQ(chmod(folder->c_str(), 0755), 0);
    EXPECT_EQ(datafolder::fallback(environment_), *folder);
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST_F(DataFolderTests, FallbackRefusesForeignOrLinkedFolders) {
    // The folder is created by this process and so belongs to the real uid, which no longer
    // matches the expected one.
    environment_.uid = getuid() + 1; // the folder will belong to someone else
    EXPECT_FALSE(datafolder::fallback(environment_).has_value());

    environment_.uid = getuid();
    // Frees the name for the link below, should the refused call have left a folder there.
    std::filesystem::remove_all(root_ + "/runtime/Tarvello");
    ASSERT_EQ(fileio::createFolders(root_ + "/elsewhere"), std::nullopt);
    // The target belongs to the right user, so the link alone is the reason to refuse.
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/runtime/Tarvello").c_str()), 0);
    EXPECT_FALSE(datafolder::fallback(environment_).has_value());

    environment_.xdgRuntimeDir = std::nullopt;
    EXPECT_FALSE(datafolder::fallback(environment_).has_value());
    // An empty value counts as unset; it must not lead to a path at the file system's root.
    environment_.xdgRuntimeDir = "";
    EXPECT_FALSE(datafolder::fallback(environment_).has_value());
}

TEST_F(DataFolderTests, NothingWithoutAnyFolder) {
    // An empty home must not become a path relative to the working directory.
    environment_.home = "";
    environment_.xdgRuntimeDir = std::nullopt;
    EXPECT_FALSE(datafolder::resolve(environment_).has_value());
}

} // namespace
} // namespace tarvello
