#include "Platform/Linux/ProcessExecutable.h"
#include "Platform/Linux/ProcessState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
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

// The command line as the kernel gives it: words each ended by a NUL, an empty word kept. A line
// cut at the limit loses the word it was cut in.
TEST_F(ProcessEntriesTest, TheCommandLineIsItsWordsAndACutWordIsLeftOut) {
    using Words = std::vector<std::string>;
    using namespace std::string_literals;
    write(30, "cmdline", "/usr/bin/python3\0/opt/My App/main.py\0\0--flag\0"s);
    write(31, "cmdline", "");
    write(32, "cmdline", "sh\0-c\0"s + std::string(300 * 1024, 'x') + "\0"s);
    write(33, "cmdline", "one line rewritten by the process");
    EXPECT_EQ(ProcessExecutable::commandLine(30, root), (Words{"/usr/bin/python3", "/opt/My App/main.py", "", "--flag"}));
    EXPECT_EQ(ProcessExecutable::commandLine(31, root), std::nullopt) << "a kernel thread has none";
    EXPECT_EQ(ProcessExecutable::commandLine(32, root), (Words{"sh", "-c"}));
    EXPECT_EQ(ProcessExecutable::commandLine(33, root), Words{"one line rewritten by the process"});
    EXPECT_EQ(ProcessExecutable::commandLine(34, root), std::nullopt) << "no entry";
    const auto own = ProcessExecutable::commandLine(getpid());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->front().ends_with("tarvello_core_tests"));
}

// The start tick is field 22 of "stat", counted after a name that may hold spaces and ")"; this
// process started before now, on the same clock.
TEST_F(ProcessEntriesTest, TheStartTickIsReadAfterTheNameAndComesBeforeNow) {
    write(40, "stat", "40 (my (odd) name) S 1 40 40 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 123456 1000 10\n");
    write(41, "stat", "41 (short) S 1 41 41 0 -1\n");
    write(42, "stat", "42 (bad) S 1 42 42 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 -5 1000 10\n");
    EXPECT_EQ(ProcessState::startTick(40, root), 123456u);
    EXPECT_EQ(ProcessState::startTick(41, root), std::nullopt);
    EXPECT_EQ(ProcessState::startTick(42, root), std::nullopt);
    EXPECT_EQ(ProcessState::startTick(43, root), std::nullopt);
    const auto own = ProcessState::startTick(getpid());
    ASSERT_TRUE(own);
    EXPECT_LE(*own, ProcessState::currentTick());
    const long later = ::fork();
    ASSERT_GE(later, 0);
    if (later == 0) {
        ::pause();
        _exit(0);
    }
    const auto started = ProcessState::startTick(later);
    ::kill(later, SIGKILL);
    ::waitpid(later, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_GE(*started, *own);
    EXPECT_LE(*started, ProcessState::currentTick());
}

} // namespace
} // namespace tarvello
