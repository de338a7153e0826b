#include "Platform/Linux/IconThemeFiles.h"

#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/WaitingPipeWriter.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using testing::TempTree;
using Folder = IconThemeFiles::Folder;

// Two base folders (the user's first), a theme that inherits another, and hicolor.
struct Themes {
    TempTree tree;
    std::string user = tree.folder("user");
    std::string system = tree.folder("system");
    std::string pixmaps = tree.folder("pixmaps");

    Themes() {
        tree.file("system/Main/index.theme", "[Icon Theme]\nName=Main\nInherits=Parent\n"
                                             "Directories=16x16/apps,32x32/apps,scalable/apps,48x48/mimetypes\n\n"
                                             "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                                             "[32x32/apps]\nSize=32\nType=Threshold\n\n"
                                             "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
                                             "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=40\nMaxSize=512\n");
        tree.file("system/Parent/index.theme",
                  "[Icon Theme]\nName=Parent\nInherits=Main\nDirectories=24x24/apps\n[24x24/apps]\nSize=24\n");
        tree.file("system/hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Fixed\n");
    }
    IconThemeFiles files() const { return IconThemeFiles({user, system}, "Main", {pixmaps}); }
};

TEST(IconThemeFilesTests, DescriptionsAndSizes) {
    const auto theme = IconThemeFiles::parseDescription(
        "# comment\n[Icon Theme]\nInherits = A, B,\nDirectories=a,b,none,../up\nScaledDirectories=c\n"
        "[a]\nSize=16\nType=Fixed\n[b]\nSize=32\nType=Scalable\nMinSize=8\nMaxSize=256\n"
        "[c]\nSize=24\nScale=2\nThreshold=4\n[../up]\nSize=16\n");
    ASSERT_TRUE(theme.has_value());
    EXPECT_EQ(theme->inherits, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(theme->folders.size(), 3u); // "none" has no group, "../up" would leave the theme
    EXPECT_EQ(theme->folders[0].type, Folder::Type::fixed);
    EXPECT_EQ(theme->folders[1].type, Folder::Type::scalable);
    EXPECT_EQ(theme->folders[2].type, Folder::Type::threshold);
    EXPECT_EQ(theme->folders[2].scale, 2);
    EXPECT_FALSE(IconThemeFiles::parseDescription("[Other]\nDirectories=a\n"));

    struct Case {
        const char* what;
        Folder folder;
        int size, scale;
        bool matches;
        int distance;
    } cases[] = {
        {"fixed, same size", {"f", Folder::Type::fixed, 32, 1, 32, 32, 2}, 32, 1, true, 0},
        {"fixed, other size", {"f", Folder::Type::fixed, 32, 1, 32, 32, 2}, 30, 1, false, 2},
        {"threshold within", {"t", Folder::Type::threshold, 32, 1, 32, 32, 2}, 30, 1, true, 0},
        {"threshold beyond", {"t", Folder::Type::threshold, 32, 1, 32, 32, 2}, 24, 1, false, 6},
        {"scalable within", {"s", Folder::Type::scalable, 64, 1, 8, 512, 2}, 30, 1, true, 0},
        {"scalable below", {"s", Folder::Type::scalable, 64, 1, 40, 512, 2}, 30, 1, false, 10},
        {"other scale", {"f", Folder::Type::fixed, 32, 2, 32, 32, 2}, 32, 1, false, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconThemeFiles::matchesSize(c.folder, c.size, c.scale), c.matches) << c.what;
        EXPECT_EQ(IconThemeFiles::sizeDistance(c.folder, c.size, c.scale), c.distance) << c.what;
    }
}

// A description listing tens of thousands of folders: only the first of them are searched, so
// that each lookup looks into a bounded number of folders.
TEST(IconThemeFilesTests, AThemeOfCountlessFoldersIsSearchedInItsFirstOnly) {
    std::string description = "[Icon Theme]\nDirectories=";
    std::string groups;
    constexpr std::size_t listed = 25000;
    for (std::size_t i = 0; i < listed; ++i) {
        description += (i ? ",d" : "d") + std::to_string(i);
        groups += "[d" + std::to_string(i) + "]\nSize=32\n";
    }
    const auto theme = IconThemeFiles::parseDescription(description + "\n" + groups);
    ASSERT_TRUE(theme.has_value());
    ASSERT_EQ(theme->folders.size(), IconThemeFiles::maxFolders);
    EXPECT_EQ(theme->folders.front().path, "d0");
    EXPECT_EQ(theme->folders.back().path, "d" + std::to_string(IconThemeFiles::maxFolders - 1));
}

TEST(IconThemeFilesTests, FindsTheFileOfTheBestSizeAlongTheThemes) {
    Themes t;
    t.tree.file("system/Main/16x16/apps/editor.png");
    t.tree.file("system/Main/scalable/apps/editor.svg");
    // For 30 pixels, the 32-pixel folder matches (within its threshold), in the user's folder first.
    const std::string matching = t.tree.file("user/Main/32x32/apps/editor.png");
    t.tree.file("system/Main/32x32/apps/editor.png");
    t.tree.file("system/Main/16x16/apps/small.png");
    const std::string larger = t.tree.file("system/Main/scalable/apps/small.svg");
    const std::string inherited = t.tree.file("system/Parent/24x24/apps/parent.png");
    const std::string hicolor = t.tree.file("system/hicolor/48x48/apps/app.png");
    const std::string shorter = t.tree.file("system/Main/48x48/mimetypes/application-x.png");
    const std::string pixmap = t.tree.file("pixmaps/old.xpm");
    t.tree.file("system/Main/32x32/apps/folder.png/inside"); // a folder named like an icon

    IconThemeFiles files = t.files();
    EXPECT_EQ(files.find("editor", 30), matching);
    // No folder matches: the nearest (10 from the scalable one, 14 from the 16-pixel one).
    EXPECT_EQ(files.find("small", 30), larger);
    EXPECT_EQ(files.find("parent", 30), inherited); // the loop back to Main ends
    EXPECT_EQ(files.find("app", 30), hicolor);
    EXPECT_EQ(files.find("application-x-zip", 30), shorter);
    EXPECT_EQ(files.find("old", 30), pixmap);
    EXPECT_EQ(files.find("folder", 30), std::nullopt);
    EXPECT_EQ(files.find("missing", 30), std::nullopt);
    for (const char* outside : {"../Main/32x32/apps/editor", "/etc/passwd", ".hidden", ""})
        EXPECT_EQ(files.find(outside, 30), std::nullopt) << outside;
}

// A theme description is read through the program's own open: a pipe in its place is never
// opened, and the next base folder's description counts as if it were missing.
TEST(IconThemeFilesTests, APipeForADescriptionIsNeverOpened) {
    Themes t;
    t.tree.folder("user/Main");
    testing::WaitingPipeWriter writer(t.tree.path("user/Main/index.theme"));
    ASSERT_TRUE(writer.started());
    const std::string editor = t.tree.file("system/Main/32x32/apps/editor.png");
    IconThemeFiles files = t.files();
    EXPECT_EQ(files.find("editor", 30), editor);
    EXPECT_TRUE(writer.stillWaiting());
}

} // namespace
} // namespace tarvello
