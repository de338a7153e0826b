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
    IconThemeFiles files() const {
        return IconThemeFiles({user, system}, "Main", {pixmaps}, {"png", "svg", "xpm"});
    }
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

// As a usual desktop installs an application's icon: PNGs of a few sizes beside one SVG in
// hicolor's scalable folder, and a picture in the pixmap folder. The SVG is chosen only where
// the program can draw it; otherwise the PNG of the nearest size, a larger one before any
// smaller.
TEST(IconThemeFilesTests, ChoosesAmongTheFormatsTheProgramCanDraw) {
    TempTree tree;
    const std::string icons = tree.folder("icons");
    const std::string pixmaps = tree.folder("pixmaps");
    tree.file("icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\n"
              "Directories=24x24/apps,48x48/apps,256x256/apps,16x16/apps,scalable/apps\n"
              "[16x16/apps]\nSize=16\nType=Threshold\n"
              "[24x24/apps]\nSize=24\nType=Threshold\n"
              "[48x48/apps]\nSize=48\nType=Threshold\n"
              "[256x256/apps]\nSize=256\nType=Threshold\n"
              "[scalable/apps]\nSize=128\nMinSize=1\nMaxSize=512\nType=Scalable\n");
    const std::string small = tree.file("icons/hicolor/16x16/apps/editor.png");
    const std::string medium = tree.file("icons/hicolor/48x48/apps/editor.png");
    tree.file("icons/hicolor/256x256/apps/editor.png");
    const std::string vector = tree.file("icons/hicolor/scalable/apps/editor.svg");
    const std::string onlySmall = tree.file("icons/hicolor/16x16/apps/tiny.png");
    tree.file("icons/hicolor/24x24/apps/viewer.png");
    const std::string viewerLarger = tree.file("icons/hicolor/48x48/apps/viewer.png");
    const std::string onlyVector = tree.file("icons/hicolor/scalable/apps/term.svg");
    tree.file("icons/hicolor/scalable/apps/monitor.svg");
    const std::string monitorPixmap = tree.file("pixmaps/monitor.png");

    struct Case {
        const char* what;
        bool svg;
        std::string name;
        int size;
        std::optional<std::string> expected;
    } cases[] = {
        {"SVG drawn: it fits any size", true, "editor", 30, vector},
        {"SVG drawn, a PNG made for the size comes first", true, "editor", 16, small},
        {"no SVG: the nearest larger PNG", false, "editor", 30, medium},
        {"a larger PNG before a nearer smaller one", false, "viewer", 30, viewerLarger},
        {"no SVG: the PNG made for the size", false, "editor", 16, small},
        {"no SVG, nothing larger: the nearest smaller", false, "tiny", 30, onlySmall},
        {"no SVG: an SVG-only icon is not found", false, "term", 30, std::nullopt},
        {"SVG drawn: an SVG-only icon", true, "term", 30, onlyVector},
        {"no SVG: the pixmap folder's picture", false, "monitor", 30, monitorPixmap},
    };
    for (const Case& c : cases) {
        IconThemeFiles files({icons}, "hicolor", {pixmaps},
                             c.svg ? std::vector<std::string>{"png", "svg", "xpm"}
                                   : std::vector<std::string>{"png", "xpm"});
        EXPECT_EQ(files.find(c.name, c.size), c.expected) << c.what;
    }
}

// The user's theme inherits through forty themes; "hicolor" is still searched, and searched
// last even where the chain names it early.
TEST(IconThemeFilesTests, HicolorComesLastAfterALongChain) {
    TempTree tree;
    const std::string icons = tree.folder("icons");
    constexpr int depth = 40;
    for (int i = 0; i < depth; ++i) {
        const std::string name = "Chain" + std::to_string(i);
        std::string inherits = "Chain" + std::to_string(i + 1);
        if (i == 2) inherits = "hicolor," + inherits;
        if (i == depth - 1) inherits = "Chain0"; // and back to the start
        tree.file("icons/" + name + "/index.theme", "[Icon Theme]\nName=" + name + "\nInherits=" + inherits +
                                                        "\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n");
    }
    tree.file("icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n");
    const std::string fallback = tree.file("icons/hicolor/32x32/apps/only-in-hicolor.png");
    tree.file("icons/hicolor/32x32/apps/everywhere.png");
    const std::string deep =
        tree.file("icons/Chain" + std::to_string(depth - 1) + "/32x32/apps/everywhere.png");

    IconThemeFiles files({icons}, "Chain0", {});
    EXPECT_EQ(files.find("only-in-hicolor", 30), fallback);
    EXPECT_EQ(files.find("everywhere", 30), deep);
    EXPECT_EQ(files.find("nowhere", 30), std::nullopt);

    // Past the most themes one lookup reads, the chain is given up; hicolor is still searched.
    const std::size_t longer = IconThemeFiles::maxThemes + 10;
    for (std::size_t i = 0; i < longer; ++i) {
        const std::string name = "Long" + std::to_string(i);
        tree.file("icons/" + name + "/index.theme", "[Icon Theme]\nName=" + name + "\nInherits=Long" +
                                                          std::to_string(i + 1) +
                                                          "\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n");
    }
    tree.file("icons/Long" + std::to_string(longer - 1) + "/32x32/apps/too-far.png");
    IconThemeFiles far({icons}, "Long0", {});
    EXPECT_EQ(far.find("too-far", 30), std::nullopt);
    EXPECT_EQ(far.find("only-in-hicolor", 30), fallback);
}

// An application's own picture in the pixmap folder comes before a shorter name's icon.
TEST(IconThemeFilesTests, TheFullNameInThePixmapFoldersComesBeforeAShorterName) {
    Themes t;
    t.tree.file("system/Main/32x32/apps/org.example.png");
    const std::string own = t.tree.file("pixmaps/org.example-viewer.png");
    IconThemeFiles files = t.files();
    EXPECT_EQ(files.find("org.example-viewer", 30), own);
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
