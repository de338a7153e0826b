#include "Platform/Linux/ProcessExecutable.h"
#include "Platform/Linux/ProcessState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// A /proc of the test's own: one folder per process with the entries each case gives.
class ProcessEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarvello-proc-entries-" + std::to_string(getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void write(long pid, const std::string& name, const std::string& content) {
        fs::create_directories(root / std::to_string(pid));
        std::ofstream(root / std::to_string(pid) / name, std::ios::binary) << content;
    }
    void link(long pid, const std::string& target) {
        fs::create_directories(root / std::to_string(pid));
        fs::create_symlink(target, root / std::to_string(pid) / "exe");
    }

    fs::path root;
};

TEST_F(ProcessEntriesTest, TheExecutablesNameComesFromItsLinkElseFromItsCommandName) {
    link(10, "/tmp/.mount_KeePasXyz/usr/bin/keepassxc");
    EXPECT_EQ(ProcessExecutable::name(10, root), "keepassxc");
    link(11, "/usr/bin/gnome-text-editor (deleted)");
    EXPECT_EQ(ProcessExecutable::name(11, root), "gnome-text-editor") << "replaced by an update meanwhile";
    write(12, "comm", "keepassxc\n");
    EXPECT_EQ(ProcessExecutable::name(12, root), "keepassxc") << "another user's process shows only its name";
    EXPECT_EQ(ProcessExecutable::name(13, root), std::nullopt);
    EXPECT_EQ(ProcessExecutable::name(0, root), std::nullopt);
    EXPECT_EQ(ProcessExecutable::name(getpid()), "tarvello_core_tests");
    // As proof of what a process is, only the link counts: its command name is its own claim.
    EXPECT_EQ(ProcessExecutable::fileName(10, root), "keepassxc");
    EXPECT_EQ(ProcessExecutable::fileName(11, root), "gnome-text-editor");
    EXPECT_EQ(ProcessExecutable::fileName(12, root), std::nullopt);
}

TEST_F(ProcessEntriesTest, AProcessRunsUntilItHasEndedEvenWhenNotYetCollected) {
    write(20, "stat", "20 (my (odd) name) S 1 20 20 0 -1\n");
    write(21, "stat", "21 (sleep) Z 1 21 21 0 -1\n");
    write(22, "stat", "22 (gone) X 1 22 22 0 -1\n");
    EXPECT_TRUE(ProcessState::runs(20, root));
    EXPECT_FALSE(ProcessState::runs(21, root)) << "a zombie has ended";
    EXPECT_FALSE(ProcessState::runs(22, root));
    EXPECT_FALSE(ProcessState::runs(23, root)) << "no entry";
    EXPECT_TRUE(ProcessState::runs(getpid()));
}

} // namespace
} // namespace tarvello
