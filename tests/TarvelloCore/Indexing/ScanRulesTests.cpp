/*
 * Pins down which paths may enter the index, using small trees on disk and made-up paths. The tree
 * tests lay out files, set up a ScanConfig and walk it through one helper, which passes each entry
 * to ScanRules::judge and returns the matching decision to BulkWalker, so a verdict settles both
 * what is listed and what is entered. Results are compared as whole sorted lists, so an extra path
 * fails a test just as a lost one does. Other tests ask the rules directly about single paths.
 * Trees and configurations are local to each test, so the tests can run in any order.
 */
#include "Indexing/ScanRules.h"

#include "Indexing/ScanConfig.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tarvello {
namespace {

using testing::TempTree;

// The smallest entry these tests count as an application; variants below add a line or change the
// type to lose that standing.
const char* const applicationEntry = "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n";

// Walks `root` as the scanner does and returns what enters the index, relative to the root.
std::vector<std::string> indexed(const std::string& root, const ScanConfig& config) {
    // Only the verdict "index" adds a path. A folder judged "walkThrough" is entered without being
    // listed, which is why "kde/b.desktop" can appear in a result without "kde".
    std::vector<std::string> out;
    // Decided once for the folder the walk starts at, not for each entry. A walk from a parent of
    // an application folder therefore runs under the ordinary rules, even inside that folder.
    bool appOnly = config.isAppOnly(root);
    BulkWalker::walk(root, std::nullopt, {}, [&](const BulkWalker::Entry& e) {
        auto verdict = ScanRules::judge(e, config, appOnly);
        if (verdict == ScanRules::Verdict::index) out.push_back(e.path.substr(root.size() + 1));
        return ScanRules::decision(verdict);
    });
    // The order of a walk is not part of the rules, so the paths are sorted bytewise: capitals
    // come before small letters, "Work2" before "Workshop".
    std::sort(out.begin(), out.end());
    return out;
}

using Paths = std::vector<std::string>;

TEST(ScanRulesTests, DefaultConfiguration) {
    ScanConfig config({"/home/a"});
    EXPECT_EQ(config.roots, Paths{"/home/a"});
    // The count catches a name added to or dropped from the defaults; the two lookups after it
    // show that the set holds exact spellings.
    EXPECT_EQ(config.excludedNames.size(), 14u);
    EXPECT_TRUE(config.excludedNames.count("node_modules"));
    EXPECT_TRUE(config.excludedNames.count("DerivedData"));
    EXPECT_EQ(config.buildOutputNames, (std::set<std::string>{"build", "dist", "target", "out"}));
    EXPECT_TRUE(config.excludedPaths.empty());
    EXPECT_FALSE(config.includeHidden);
    EXPECT_TRUE(config.appOnlyRoots.empty() && config.namesOnlyRoots.empty() && config.contentRoots.empty());
}

TEST(ScanRulesTests, LinksEnterOnlyWhenTheyAreApplications) {
    TempTree tree;
    tree.file("target/real.txt");
    tree.file("store/tool.desktop", applicationEntry);
    tree.link("apps/tool.desktop", tree.path("store/tool.desktop"));
    tree.link("apps/broken.desktop", tree.path("nowhere.desktop"));
    tree.link("apps/to-file", tree.path("target/real.txt"));
    tree.link("to-file", tree.path("target/real.txt"));
    tree.link("to-folder", tree.path("target"));
    tree.link("tool.desktop", tree.path("store/tool.desktop")); // outside the application folder
    ScanConfig config({tree.root(), tree.path("apps")});
    config.appOnlyRoots = {tree.path("apps")};
    // Walked from the top, "apps" is an ordinary folder and is listed itself. Of the links only
    // "apps/tool.desktop" is kept: the broken one, those to a plain file or a folder, and the one
    // lying outside "apps" are all dropped.
    EXPECT_EQ(indexed(tree.root(), config), (Paths{"apps", "apps/tool.desktop", "store", "store/tool.desktop",
                                                   "target", "target/real.txt"}));
    // The same folder walked as a root of its own; paths are now relative to it, and the root is
    // not among its own entries.
    EXPECT_EQ(indexed(tree.path("apps"), config), (Paths{"tool.desktop"}));
}

TEST(ScanRulesTests, OnlyDesktopFilesInAnApplicationFolderAreApplications) {
    TempTree tree;
    const std::string installed = tree.file("apps/tool.desktop", applicationEntry);
    const std::string nested = tree.file("apps/kde/tool.desktop", applicationEntry);
    const std::string downloaded = tree.file("Downloads/tool.desktop", applicationEntry);
    const std::string lookalike = tree.file("apps-old/tool.desktop", applicationEntry);
    // A valid type is not enough: the entry lies in the right folder, but "Hidden=true" takes it
    // out.
    const std::string hiddenEntry =
        tree.file("apps/hidden.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    ScanConfig config({tree.root(), tree.path("apps")});
    config.appOnlyRoots = {tree.path("apps")};
    EXPECT_TRUE(ScanRules::isApplication(installed, config));
    EXPECT_TRUE(ScanRules::isApplication(nested, config));
    EXPECT_FALSE(ScanRules::isApplication(downloaded, config));
    EXPECT_FALSE(ScanRules::isApplication(lookalike, config)) << "a name that only starts like the folder";
    EXPECT_FALSE(ScanRules::isApplication(hiddenEntry, config));
    EXPECT_FALSE(ScanRules::isApplication(tree.path("apps"), config)) << "the folder itself";
    // Outside the application folders a ".desktop" file is an ordinary file of the walk.
    EXPECT_EQ(indexed(tree.path("Downloads"), ScanConfig({tree.path("Downloads")})), Paths{"tool.desktop"});
}

TEST(ScanRulesTests, HiddenItemsOnlyWhenWanted) {
    TempTree tree;
    tree.file(".env", "KEY=1");
    tree.file(".config/settings.ini");
    tree.file("visible.txt");
    ScanConfig config({tree.root()});
    // The hidden folder is skipped as a whole, so "settings.ini" is missing too although its own
    // name is not hidden.
    EXPECT_EQ(indexed(tree.root(), config), Paths{"visible.txt"});
    config.includeHidden = true;
    EXPECT_EQ(indexed(tree.root(), config),
              (Paths{".config", ".config/settings.ini", ".env", "visible.txt"}));
}

TEST(ScanRulesTests, BuildOutputIsLeftOutOnlyInsideAProject) {
    TempTree tree;
    tree.file("project/CMakeLists.txt");
    tree.file("project/build/out.o");
    tree.file("xcode/App.xcodeproj/project.pbxproj");
    tree.file("xcode/dist/app.zip");
    tree.file("notes/build/plan.txt"); // no marker: an ordinary folder named build
    tree.file("notes/makefile");       // markers compare exactly
    tree.file("project2/build");       // a file named build is not a folder
    tree.file("project2/package.json");
    // "project/build" and "xcode/dist" vanish with their contents because a marker lies beside
    // them. "App.xcodeproj" serves as such a marker and is listed itself, but the file inside it
    // is not.
    auto got = indexed(tree.root(), ScanConfig({tree.root()}));
    EXPECT_EQ(got, (Paths{"notes", "notes/build", "notes/build/plan.txt", "notes/makefile", "project",
                          "project/CMakeLists.txt", "project2", "project2/build", "project2/package.json",
                          "xcode", "xcode/App.xcodeproj"}));
}

TEST(ScanRulesTests, ExcludedNamesAndPathsSpareSiblingNames) {
    TempTree tree;
    tree.file("code/node_modules/lib/index.js");
    // Differs from the excluded name only in case, and is kept: excluded names compare exactly.
    tree.file("code/Node_Modules/kept.js");
    tree.file("code/main.js");
    tree.file("Work/plan.txt");
    tree.file("Workshop/tools.txt");
    tree.file("Work2/x.txt");
    ScanConfig config({tree.root()});
    // An excluded path covers the folder and what lies below it, not names that merely begin the
    // same way, such as "Workshop" and "Work2".
    config.excludedPaths = {tree.path("Work")};
    EXPECT_EQ(indexed(tree.root(), config),
              (Paths{"Work2", "Work2/x.txt", "Workshop", "Workshop/tools.txt", "code", "code/Node_Modules",
                     "code/Node_Modules/kept.js", "code/main.js"}));
}

TEST(ScanRulesTests, ApplicationOnlyRootReachesThreeLevelsAndIndexesOnlyApplications) {
    TempTree tree;
    tree.file("a.desktop", applicationEntry);
    tree.file("kde/b.desktop", applicationEntry);
    tree.file("one/two/c.desktop", applicationEntry);
    tree.file("one/two/three/d.desktop", applicationEntry); // inside a folder at depth 3: not entered
    tree.file("hidden-app.desktop", "[Desktop Entry]\nType=Application\nNoDisplay=true\n");
    tree.file("link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\n");
    tree.file("mimeinfo.cache");
    // Close enough to the top to be reached by depth alone, yet missing from the result: the walk
    // does not enter this folder.
    tree.file("Tool.APP/x.desktop", applicationEntry);
    // The ending compares exactly, so capitals keep this file out.
    tree.file("upper.DESKTOP", applicationEntry);
    ScanConfig config({tree.root()});
    config.appOnlyRoots = {tree.root()};
    // Folders passed through, "kde", "one" and "one/two", are not listed. Depth counts from the
    // root: "one" is 1, "two" is 2 and "three" is 3, where the walk stops, so "c.desktop" is the
    // deepest one found.
    EXPECT_EQ(indexed(tree.root(), config), (Paths{"a.desktop", "kde/b.desktop", "one/two/c.desktop"}));
}

TEST(ScanRulesTests, JudgeWithoutTheFileSystem) {
    ScanConfig config({"/r"});
    config.excludedPaths = {"/r/Work"};
    // Builds by hand what a walk would deliver. The depth is taken as given and not worked out
    // from the path, so a caller has to pass one that suits its case.
    auto entry = [](std::string path, bool dir, int depth) {
        BulkWalker::Entry e;
        e.path = path;
        e.name = path.substr(path.rfind('/') + 1);
        e.isDirectory = dir;
        e.isHidden = e.name[0] == '.';
        e.depth = depth;
        return e;
    };
    using V = ScanRules::Verdict;
    EXPECT_EQ(ScanRules::judge(entry("/r/Work", true, 1), config, false), V::skip);
    // An entry below an excluded folder is refused on its own path too, without relying on the
    // walk having skipped the folder.
    EXPECT_EQ(ScanRules::judge(entry("/r/Work/a", false, 2), config, false), V::skip);
    EXPECT_EQ(ScanRules::judge(entry("/r/Workshop", true, 1), config, false), V::index);
    // The last argument switches to the rules of an application-only root: a folder at depth 2 is
    // passed through, one at depth 3 is skipped, and a plain file is skipped at once.
    EXPECT_EQ(ScanRules::judge(entry("/r/folder", true, 2), config, true), V::walkThrough);
    EXPECT_EQ(ScanRules::judge(entry("/r/a/b/folder", true, 3), config, true), V::skip);
    EXPECT_EQ(ScanRules::judge(entry("/r/file.txt", false, 1), config, true), V::skip);
    EXPECT_EQ(ScanRules::decision(V::walkThrough), BulkWalker::Decision::descend);
    // Both verdicts that let a folder through lead to the same decision, since the walker need not
    // know whether the entry was listed.
    EXPECT_EQ(ScanRules::decision(V::index), BulkWalker::Decision::descend);
    EXPECT_EQ(ScanRules::decision(V::skip), BulkWalker::Decision::skip);
}

TEST(ScanRulesTests, InsideProject) {
    TempTree tree;
    tree.file("rust/Cargo.toml");
    tree.folder("ios/App.xcworkspace");
    tree.file("plain/readme.txt");
    EXPECT_TRUE(ScanRules::insideProject(tree.path("rust")));
    // The marker here is a folder matched by its ending, where "Cargo.toml" is a file matched by
    // its whole name.
    EXPECT_TRUE(ScanRules::insideProject(tree.path("ios")));
    EXPECT_FALSE(ScanRules::insideProject(tree.path("plain")));
    // A folder that does not exist is no project, and asking about it is no error.
    EXPECT_FALSE(ScanRules::insideProject(tree.path("missing")));
    EXPECT_EQ(ScanRules::projectMarkers().size(), 13u);
    EXPECT_TRUE(ScanRules::isProjectMarker("Thing.xcodeproj"));
    EXPECT_FALSE(ScanRules::isProjectMarker("Thing.XCODEPROJ"));
}

TEST(ScanRulesTests, NeverIndexedJudgesEveryComponent) {
    ScanConfig config({"/home/a"});
    config.excludedPaths = {"/home/a/Work"};
    struct Case {
        const char* path;
        bool never;
    } cases[] = {
        {"/home/a/doc.txt", false},
        {"/home/a/code/node_modules/x.js", true},
        {"/home/a/Work", true},
        {"/home/a/Work/plan.txt", true},
        {"/home/a/Workshop/plan.txt", false},
        {"/home/.hidden-root/a/file.txt", true},
        {"/home/a/./file.txt", false}, // "." alone is not hidden
        {"/home/a/../file.txt", true},
        {"//home//a//x", false},
    };
    // The whole path is judged, so a hidden name above the root counts as well. ".." is refused
    // like a hidden name, while the empty components of "//home//a//x" are passed over.
    for (const auto& c : cases)
        EXPECT_EQ(ScanRules::neverIndexed(c.path, config), c.never) << c.path;
    // Lifts the rule on hidden names only; ".git" stays out all the same.
    config.includeHidden = true;
    EXPECT_FALSE(ScanRules::neverIndexed("/home/.hidden-root/a/file.txt", config));
    EXPECT_TRUE(ScanRules::neverIndexed("/home/a/.git/config", config));
}

TEST(ScanRulesTests, NeverIndexedJudgesOnlyWhatLiesBelowAnApplicationFolder) {
    // Application folders live inside hidden folders; changes there must still count.
    ScanConfig config({"/home/a/.local/share/applications", "/home/a/.hidden-root"});
    config.appOnlyRoots = {"/home/a/.local/share/applications"};
    struct Case {
        const char* path;
        bool never;
    } cases[] = {
        {"/home/a/.local/share/applications/editor.desktop", false},
        {"/home/a/.local/share/applications/kde/editor.desktop", false},
        {"/home/a/.local/share/applications/.hidden/editor.desktop", true},
        {"/home/a/.local/share/applications/node_modules/x.desktop", true},
        {"/home/a/.local/share/applications-old/editor.desktop", true},
        {"/home/a/.hidden-root/notes.txt", true}, // any other root is judged whole
    };
    // Under an application root the part up to the root is passed over, so ".local" does no harm,
    // while ".hidden" and "node_modules" below it still count. "applications-old" is not below the
    // root and is judged from its first component.
    for (const auto& c : cases)
        EXPECT_EQ(ScanRules::neverIndexed(c.path, config), c.never) << c.path;
}

TEST(ScanRulesTests, ReadsContentUnderContentRootsOfANamesOnlyRoot) {
    ScanConfig config({"/media/u/Disk", "/home/a"});
    config.namesOnlyRoots = {"/media/u/Disk"};
    // A folder chosen inside a names-only root turns reading back on for itself and what lies
    // below it. "Papers" is covered, "PapersOld" is not, and "Disk2" is outside the names-only
    // root altogether.
    config.contentRoots = {"/media/u/Disk/Papers"};
    struct Case {
        const char* path;
        bool reads;
    } cases[] = {
        {"/media/u/Disk/Papers/a.txt", true},
        {"/media/u/Disk/Papers", true},
        {"/media/u/Disk/b.txt", false},
        {"/media/u/Disk", false},
        {"/media/u/Disk2/c.txt", true},
        {"/media/u/Disk/PapersOld/d", false},
        {"/home/a/c.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.readsContent(c.path), c.reads) << c.path;
    EXPECT_TRUE(ScanRules::isOnDisk("/home/a/c.txt"));
    // A path that does not exist also answers true, so the answer says nothing about whether the
    // file is there.
    EXPECT_TRUE(ScanRules::isOnDisk("/no/such/file"));
}

TEST(ScanRulesTests, AppOnlyRootsCompareExactly) {
    ScanConfig config({"/usr/share/applications"});
    config.appOnlyRoots = {"/usr/share/applications"};
    EXPECT_TRUE(config.isAppOnly("/usr/share/applications"));
    // No tidying takes place here: a root must be passed in the very form it has in the
    // configuration, without a trailing slash.
    EXPECT_FALSE(config.isAppOnly("/usr/share/applications/"));
    EXPECT_FALSE(config.isAppOnly("/usr/share"));
}

} // namespace
} // namespace tarvello
