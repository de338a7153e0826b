/*
 * Checks how configured paths become a list of user scripts and how a script is run. The table
 * tests work on path strings alone, from path and executable bit to kind, name and invocation. The
 * fixture tests build real files in a fresh temporary folder and compare whole lists from
 * discover, so order counts as much as content. The last two tests pass what was found on to run.
 */
#include "Actions/UserScripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using Kind = UserScript::Kind;

class UserScriptsTests : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvello-scripts-XXXXXX").string();
        // mkdtemp overwrites the X's in the buffer it is given, so the pattern must be a mutable
        // string and holds the folder's real name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Missing parent folders are made on the way. The mode is set outright, so the umask has no
    // say in what counts as executable.
    std::string file(const std::string& relative, bool executable, const std::string& body = "echo hi\n") {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << body;
        fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
        return path.string();
    }
    std::string folder(const std::string& relative) {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path);
        return path.string();
    }
    std::string at(const std::string& relative) const { return (fs::path(root_) / relative).string(); }

    // The home folder lies inside the temporary root, so "~" is looked up in the test's own tree.
    std::vector<UserScript> discover(const std::vector<std::string>& configured) {
        return UserScripts::discover(configured, root_ + "/home");
    }

    std::string root_;
};

TEST(UserScriptKindTests, KindFollowsExtensionAndPermission) {
    struct Case {
        const char* path;
        bool executable;
        std::optional<Kind> kind;
    };
    // A script extension decides without the permission and in either case; a file like tool.py or
    // deploy needs the executable bit; document types such as .txt stay out even with it.
    const Case cases[] = {
        {"/s/a.sh", false, Kind::shell},
        {"/s/a.bash", false, Kind::shell},
        {"/s/a.command", true, Kind::shell},
        {"/s/Deploy.SH", false, Kind::shell},
        {"/s/a.zsh", false, Kind::zsh},
        {"/s/a.applescript", false, Kind::appleScript},
        {"/s/a.scpt", true, Kind::appleScript},
        {"/s/Clean.scptd", false, Kind::appleScript},
        {"/s/tool.py", true, Kind::executable},
        {"/s/tool.py", false, std::nullopt},
        {"/s/deploy", true, Kind::executable},
        {"/s/deploy", false, std::nullopt},
        {"/s/notes.txt", true, std::nullopt},
        {"/s/README.MD", true, std::nullopt},
        {"/s/Thing.app", true, std::nullopt},
        {"/s/x.workflow", true, std::nullopt},
        {"/s/x.rtf", true, std::nullopt},
        {"/s/x.pdf", true, std::nullopt},
        {"/s/x.json", true, std::nullopt},
        {"/s/x.plist", true, std::nullopt},
        {"/s/x.log", true, std::nullopt},
        {"/s.sh/deploy", true, Kind::executable}, // only the last component counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.executable ? " +x" : " -x"));
        EXPECT_EQ(UserScripts::kind(c.path, c.executable), c.kind);
    }
}

TEST(UserScriptKindTests, NameAndInvocation) {
    struct Case {
        UserScript script;
        std::string name;
        Invocation invocation;
    };
    // Only the last extension is dropped, so "a.b.zsh" is named "a.b". Interpreted kinds pass
    // their path to an interpreter, while an executable is itself the program and gets no
    // arguments.
    const Case cases[] = {
        {{"/s/Backup Photos.sh", Kind::shell}, "Backup Photos", {"/bin/bash", {"/s/Backup Photos.sh"}}},
        {{"/s/a.b.zsh", Kind::zsh}, "a.b", {"/bin/zsh", {"/s/a.b.zsh"}}},
        {{"/s/Clean.scptd", Kind::appleScript}, "Clean", {"/usr/bin/osascript", {"/s/Clean.scptd"}}},
        {{"/s/deploy", Kind::executable}, "deploy", {"/s/deploy", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.path);
        EXPECT_EQ(c.script.name(), c.name);
        EXPECT_EQ(c.script.invocation(), c.invocation);
    }
    for (auto kind : {Kind::shell, Kind::zsh, Kind::appleScript, Kind::executable})
        EXPECT_EQ(kindFromName(kindName(kind)), kind);
    EXPECT_EQ(kindName(Kind::appleScript), "appleScript");
    EXPECT_FALSE(kindFromName("python"));
}

TEST_F(UserScriptsTests, FolderGivesItsScriptsInNaturalOrder) {
    file("s/b.sh", false);
    file("s/A.zsh", false);
    file("s/c.txt", true);
    file("s/notes.md", false);
    file("s/.hidden.sh", true);
    file("s/run10.sh", false);
    file("s/run9.sh", false);
    file("s/script 10", true);
    file("s/script 2", true);
    file("s/plain", false); // no extension and not executable
    folder("s/lib");
    file("s/lib/inner.sh", true);

    // Case is ignored in the order, so A.zsh precedes b.sh, and digits compare as numbers, so run9
    // precedes run10. inner.sh is left out because subfolders are not searched.
    const auto scripts = discover({at("s")});
    const std::vector<UserScript> expected{
        {at("s/A.zsh"), Kind::zsh},           {at("s/b.sh"), Kind::shell},
        {at("s/run9.sh"), Kind::shell},       {at("s/run10.sh"), Kind::shell},
        {at("s/script 2"), Kind::executable}, {at("s/script 10"), Kind::executable},
    };
    EXPECT_EQ(scripts, expected);
}

TEST_F(UserScriptsTests, ScriptBundlesLinksAndDirectFiles) {
    folder("s/Clean.scptd/Contents");
    folder("s/Other.bundle");
    const std::string target = file("elsewhere/real.sh", false);
    fs::create_symlink(target, at("s/linked.sh"));
    fs::create_symlink(at("nowhere.sh"), at("s/broken.sh"));
    const std::string direct = file("direct/tool", true);
    const std::string notScript = file("direct/readme.txt", true);

    // Clean.scptd is a folder on disk but counts as one script. It is reached twice here, through
    // s and directly, and must come out once.
    const auto scripts = discover({at("s"), direct, notScript, at("missing"), at("s/Clean.scptd")});
    const std::vector<UserScript> expected{
        {at("s/Clean.scptd"), Kind::appleScript},
        {at("s/linked.sh"), Kind::shell}, // taken under the link's own path
        {direct, Kind::executable},
    };
    EXPECT_EQ(scripts, expected);
    EXPECT_EQ(scripts[0].name(), "Clean");
}

TEST_F(UserScriptsTests, EachPathOnceAtItsFirstPlace) {
    file("s/a.sh", false);
    file("s/b.sh", false);
    // b.sh is named first and keeps that place although a.sh sorts before it. The folder then adds
    // only a.sh, and "s/" must give the same paths as "s", or both scripts would appear again.
    const auto scripts = discover({at("s/b.sh"), at("s"), at("s/"), at("s/a.sh")});
    const std::vector<UserScript> expected{{at("s/b.sh"), Kind::shell}, {at("s/a.sh"), Kind::shell}};
    EXPECT_EQ(scripts, expected);
}

TEST_F(UserScriptsTests, AtMostTwoHundredFromOneFolder) {
    for (int i = 1; i <= 250; ++i)
        file("many/s" + std::to_string(i) + ".sh", false);
    const std::string direct = file("one/last.sh", false);
    const auto scripts = discover({at("many"), direct});
    // The limit holds for one folder and not for the whole list, so the directly named file comes
    // on top of it. Natural order makes the cut fall after s200.
    ASSERT_EQ(scripts.size(), UserScripts::folderLimit + 1);
    EXPECT_EQ(scripts.front().path, at("many/s1.sh"));
    EXPECT_EQ(scripts[UserScripts::folderLimit - 1].path, at("many/s200.sh"));
    EXPECT_EQ(scripts.back().path, direct);
}

TEST_F(UserScriptsTests, TildeMeansTheHomeFolder) {
    file("home/Scripts/go.sh", false);
    file("home/top.sh", false);
    // "~" followed by a name means that user's home; with no such user the entry gives nothing and
    // the others still count.
    const auto scripts = discover({"~/Scripts", "~", "~nosuchuser-tarvello/Scripts"});
    const std::vector<UserScript> expected{{at("home/Scripts/go.sh"), Kind::shell},
                                           {at("home/top.sh"), Kind::shell}};
    EXPECT_EQ(scripts, expected);
}

TEST_F(UserScriptsTests, ShellScriptRunsThroughTheRunner) {
    const std::string path = file("s/hello.sh", false, "echo \"hello $1\"; echo \"$0\" >&2\n");
    const auto scripts = discover({at("s")});
    ASSERT_EQ(scripts.size(), 1u);
    const auto output = UserScripts::run(scripts[0]);
    EXPECT_TRUE(output.succeeded());
    // No arguments are passed, so $1 is empty and the space before it remains. The file is not
    // executable, which does not matter because bash reads it.
    EXPECT_EQ(output.stdout, "hello \n");
    EXPECT_EQ(output.stderr, path + "\n");
}

TEST_F(UserScriptsTests, AppleScriptIsNotAvailableHere) {
    file("s/Clean.applescript", false, "display dialog \"hi\"\n");
    const auto scripts = discover({at("s")});
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].kind, Kind::appleScript);
    const auto output = UserScripts::run(scripts[0]);
    // launchError tells a program that never started from one that ran and failed; the -1 goes
    // with it and is no exit code of the script.
    EXPECT_EQ(output.status, -1);
    EXPECT_FALSE(output.timedOut);
    ASSERT_TRUE(output.launchError);
    const auto summary = ActionRunner::summary(scripts[0].name(), output, UserScripts::runLimit);
    EXPECT_EQ(summary.title, "“Clean” could not start");
    EXPECT_EQ(summary.detail, "AppleScript is not available on this system");
    EXPECT_TRUE(summary.failed);
}

} // namespace
} // namespace tarvello
