/*
 * Tests the switch that starts the program at login by writing or removing a desktop entry in the
 * config folder's autostart directory. The fixture's tests give LoginItem a temporary config
 * folder and a program path, then look at the file on disk. set() returns whether the item is on
 * afterwards, not whether the call worked, so false is the right answer to set(false), and a
 * failure shows in lastError(). The two tests without the fixture cover the Exec text and the
 * choice of config folder.
 */
#include "Shell/LoginItem.h"

#include "Platform/Linux/DesktopEntry.h"
#include "Platform/Linux/DesktopExec.h"
#include "Support/FileIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tarvello {
namespace {

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // The folder is cleared but not created, so enabling has to make it.
        config = std::filesystem::temp_directory_path() / ("tarvello-login-" + std::to_string(::getpid()));
        std::filesystem::remove_all(config);
    }
    void TearDown() override { std::filesystem::remove_all(config); }
    std::filesystem::path config;
};

TEST_F(LoginItemTest, EnablingWritesTheAutostartFileAndDisablingRemovesIt) {
    LoginItem item(config.string(), "/opt/Tarvello/bin/tarvello");
    EXPECT_EQ(item.filePath(), (config / "autostart" / "tarvello.desktop").string());
    EXPECT_FALSE(item.isEnabled());

    EXPECT_TRUE(item.set(true));
    EXPECT_TRUE(item.isEnabled());
    const auto entry = DesktopEntry::read(item.filePath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Tarvello");
    EXPECT_EQ(entry->exec, "/opt/Tarvello/bin/tarvello");
    EXPECT_TRUE(item.set(true)); // again: still on

    EXPECT_FALSE(item.set(false));
    EXPECT_FALSE(std::filesystem::exists(item.filePath()));
    EXPECT_FALSE(item.set(false)); // nothing to remove is no failure
    EXPECT_FALSE(item.lastError());
}

// A write of the autostart file cut short (a kill, a logout) leaves its temporary file beside it;
// the next switch removes it, and nothing else in the folder.
TEST_F(LoginItemTest, ASwitchRemovesWhatAWriteCutShortLeftAndNothingElse) {
    LoginItem item(config.string(), "/usr/bin/tarvello");
    ASSERT_TRUE(item.set(true));
    // Both leftovers end alike; only the part before ".tmp-" differs. The cleanup must therefore
    // match the autostart file's whole name, not just the suffix.
    const std::string leftover = item.filePath() + ".tmp-Ab12Cd";
    const std::string other = (config / "autostart" / "other.desktop.tmp-Ab12Cd").string();
    // writeAtomically() gives back something only on failure, hence ASSERT_FALSE for a write that
    // must succeed.
    ASSERT_FALSE(fileio::writeAtomically(leftover, "[Desktop Entry]\n", 0644));
    ASSERT_FALSE(fileio::writeAtomically(other, "[Desktop Entry]\n", 0644));
    EXPECT_FALSE(item.set(false));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(LoginItemTest, AHiddenAutostartFileCountsAsOff) {
    LoginItem item(config.string(), "/usr/bin/tarvello");
    std::filesystem::create_directories(config / "autostart");
    ASSERT_FALSE(fileio::writeAtomically(item.filePath(),
                                         "[Desktop Entry]\nType=Application\nExec=/usr/bin/tarvello\nHidden=true\n"));
    // The file exists here, so isEnabled() has to read its content and not merely find it.
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.set(true)); // rewritten without Hidden
}

TEST_F(LoginItemTest, AnAutostartFolderThatCannotBeMadeLeavesItOffWithAReason) {
    // A file where the folder should be: no permission setting lets anyone write under it.
    std::filesystem::create_directories(config);
    ASSERT_FALSE(fileio::writeAtomically((config / "autostart").string(), "not a folder"));
    LoginItem item(config.string(), "/usr/bin/tarvello");
    EXPECT_FALSE(item.set(true));
    EXPECT_TRUE(item.lastError());
    EXPECT_FALSE(LoginItem::approvalNote().empty());
}

TEST(LoginItem, ProgramPathsWithSpecialCharactersSurviveTheExecKey) {
    for (const std::string path : {"/home/ann/My Apps/tarvello", "/opt/t$arvello\\x/\"q\"", "/opt/100%/tarvello"}) {
        SCOPED_TRACE(path);
        // The path passes through two readers, the entry's parser and then the Exec splitter.
        // Getting exactly one argument back shows that a space does not split it, and that quotes,
        // a backslash, a dollar sign or a percent sign, which begins a field code in Exec, come
        // out unchanged.
        const auto entry = DesktopEntry::parse(LoginItem::fileText(path));
        ASSERT_TRUE(entry);
        const auto argv = DesktopExec::arguments(entry->exec);
        ASSERT_TRUE(argv);
        EXPECT_EQ(*argv, (std::vector<std::string>{path}));
    }
}

TEST(LoginItem, ForThisUserFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because changing the variable may invalidate the pointer getenv() returned.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/tarvello-xdg-config", 1);
    // EXPECT, unlike ASSERT, does not leave the test on failure, so the variable is put back
    // either way.
    EXPECT_EQ(LoginItem::forThisUser().filePath(), "/tmp/tarvello-xdg-config/autostart/tarvello.desktop");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tarvello
