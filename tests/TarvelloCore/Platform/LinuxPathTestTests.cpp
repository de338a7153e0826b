/*
 * Checks on real files how LinuxPathTest judges a path: whether it exists, whether it is a
 * program, and whether it lies in an application folder. Before each test the fixture builds a
 * small tree in a temporary folder, and test() returns an object whose "~" is the home folder in
 * that tree. The last test leaves the tree aside and uses the environment of the test process.
 */
#include "Platform/Linux/LinuxPathTest.h"

#include "Support/Paths.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {
namespace {

class LinuxPathTestTests : public ::testing::Test {
  protected:
    void SetUp() override {
        home = root + "/home";
        // Parents stand before their children, because mkdir makes one level at a time.
        for (const char* folder :
             {"/home", "/home/bin", "/home/usb", "/home/Documents", "/home/Projects", "/home/Downloads",
              "/home/.local", "/home/.local/share", "/home/.local/share/applications", "/usr", "/usr/share",
              "/usr/share/applications"})
            ASSERT_EQ(::mkdir((root + folder).c_str(), 0755), 0) << folder;
        write("/home/Documents/report.pdf", "%PDF-1.4\n", 0644);
        write("/home/usb/report.pdf", "%PDF-1.4\n", 0755); // removable drives mark everything executable
        write("/home/bin/backup.sh", "#!/bin/sh\necho hi\n", 0755);
        // The literal is split after \x7f because the "E" of "ELF" would otherwise be read as
        // another hex digit. The length 7 covers that byte, the three letters and the three bytes
        // after them.
        write("/home/bin/tool",
              std::string("\x7f"
                          "ELF\x02\x01\x01",
                          7),
              0700);
        write("/home/bin/notes.sh", "#!/bin/sh\n", 0644); // a script nobody may execute
        write("/home/bin/empty", "", 0755);
        write("/home/Downloads/evil.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", 0644);
        ASSERT_EQ(::symlink((home + "/bin/backup.sh").c_str(), (home + "/bin/link").c_str()), 0);
        ASSERT_EQ(::symlink((home + "/gone").c_str(), (home + "/dangling").c_str()), 0);
    }

    // The stream is a temporary and closes at the end of its statement, so the content is written
    // before chmod. chmod is needed because a newly created file gets no execute permission from
    // ofstream.
    void write(const std::string& relative, const std::string& content, mode_t mode) {
        const std::string file = root + relative;
        std::ofstream(file, std::ios::binary) << content;
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    }

    // One folder is given with "~" and the other with a trailing slash; both forms must work.
    LinuxPathTest test() const {
        return LinuxPathTest(home, {"~/.local/share/applications", root + "/usr/share/applications/"});
    }

    // Has to stay above root, which is initialised from its path: members are initialised in the
    // order of their declaration.
    testing::TempFolder folder;
    const std::string root = folder.path();
    std::string home;
};

TEST_F(LinuxPathTestTests, Exists) {
    const auto paths = test();
    EXPECT_TRUE(paths.exists("~/Documents/report.pdf"));
    EXPECT_TRUE(paths.exists(home + "/Documents/report.pdf"));
    EXPECT_TRUE(paths.exists("~/Projects"));
    EXPECT_TRUE(paths.exists("~/Projects/"));
    EXPECT_TRUE(paths.exists("~"));
    EXPECT_TRUE(paths.exists("~/bin/link"));
    // The link itself is there, but its target was never made, and the target is what counts.
    EXPECT_FALSE(paths.exists("~/dangling"));
    EXPECT_FALSE(paths.exists("~/gone.txt"));
    EXPECT_FALSE(paths.exists(""));
}

// Three of the files have mode 0755: backup.sh, the PDF on the drive and the empty file. Only the
// first is a program, so the execute bit alone does not decide.
TEST_F(LinuxPathTestTests, Programs) {
    const auto paths = test();
    const std::pair<const char*, bool> cases[] = {
        {"~/bin/backup.sh", true},
        {"~/bin/tool", true},
        {"~/bin/link", true},        // links are followed
        {"~/bin/notes.sh", false},   // no execute permission
        {"~/bin/empty", false},      // nothing that could run
        {"~/usb/report.pdf", false}, // executable bit, but a document
        {"~/Documents/report.pdf", false},
        {"~/Projects", false},               // folders are not programs
        {"~/Downloads/evil.desktop", false}, // launchers are judged by where they are
        {"~/gone", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(paths.isProgram(path), expected) << path;
}

// The .desktop files expected to match are never created, so the path alone decides. ".." is
// resolved first: three steps up from ~/.local/share/applications lead to "~", which makes the
// path ~/Downloads/evil.desktop. The "applicationsX" case shows that whole folder names are
// compared, not just leading characters.
TEST_F(LinuxPathTestTests, ApplicationFolders) {
    const auto paths = test();
    const std::pair<std::string, bool> cases[] = {
        {"~/.local/share/applications/mine.desktop", true},
        {home + "/.local/share/applications/kde/sub.desktop", true},
        {root + "/usr/share/applications/firefox.desktop", true},
        {"~/.local/share/applications", false}, // the folder itself
        {"~/.local/share/applicationsX/y.desktop", false},
        {"~/Downloads/evil.desktop", false},
        {"~/.local/share/applications/../../../Downloads/evil.desktop", false},
        {root + "/usr/share/applications/../../../home/Downloads/evil.desktop", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(paths.isInApplicationFolder(path), expected) << path;
}

TEST(LinuxPathTestEnvironment, UsesTheUsersApplicationFolder) {
    const auto paths = LinuxPathTest::fromEnvironment();
    EXPECT_TRUE(paths.isInApplicationFolder(paths::xdgDataHome() + "/applications/example.desktop"));
    EXPECT_FALSE(paths.isInApplicationFolder(paths::homeFolder() + "/example.desktop"));
}

} // namespace
} // namespace tarvello
