#include "Platform/Linux/LinuxApplicationFolders.h"

#include "Settings/TarvelloSettings.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Folders = std::vector<std::string>;

TEST(LinuxApplicationFolders, PortableNamesMapToTheXdgApplicationFolders) {
    const LinuxApplicationFolders folders({"/home/ann", "", ""});
    EXPECT_EQ(folders.foldersFor("/System/Applications"),
              (Folders{"/usr/local/share/applications", "/usr/share/applications"}));
    EXPECT_EQ(folders.foldersFor("/Applications"), (Folders{"/var/lib/flatpak/exports/share/applications",
                                                            "/var/lib/snapd/desktop/applications"}));
    EXPECT_EQ(folders.foldersFor("~/Applications"),
              (Folders{"/home/ann/.local/share/applications",
                       "/home/ann/.local/share/flatpak/exports/share/applications"}));
    EXPECT_EQ(folders.foldersFor("/Applications/"), folders.foldersFor("/Applications"));
    // Real folders are not portable names, even when they carry the same words.
    for (const char* root :
         {"/home/ann/Applications", "~/Documents", "/applications", "/Applications/Games", ""})
        EXPECT_FALSE(folders.foldersFor(root)) << root;
}

TEST(LinuxApplicationFolders, FollowsTheXdgVariables) {
    const LinuxApplicationFolders folders(
        {"/home/ann", "/data/ann/", "/opt/share:relative/share::/usr/share/:/var/lib/flatpak/exports/share"});
    EXPECT_EQ(folders.foldersFor("/System/Applications"),
              (Folders{"/opt/share/applications", "/usr/share/applications",
                       "/var/lib/flatpak/exports/share/applications"}));
    EXPECT_EQ(folders.foldersFor("~/Applications")->front(), "/data/ann/applications");
    // A relative XDG_DATA_HOME is invalid and ignored.
    const LinuxApplicationFolders relative({"/home/ann", "data", "relative:also/relative"});
    EXPECT_EQ(relative.foldersFor("~/Applications")->front(), "/home/ann/.local/share/applications");
    EXPECT_EQ(relative.foldersFor("/System/Applications")->back(), "/usr/share/applications");
}

TEST(LinuxApplicationFolders, DefaultRootsResolveWithoutDuplicates) {
    const LinuxApplicationFolders folders({"/home/ann", "", "/usr/share:/var/lib/flatpak/exports/share"});
    EXPECT_EQ(folders.resolveRoots(TarvelloSettings().roots),
              (Folders{"~/Desktop", "~/Documents", "~/Downloads",
                       "/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications",
                       "/usr/share/applications", "/home/ann/.local/share/applications",
                       "/home/ann/.local/share/flatpak/exports/share/applications"}));
    EXPECT_EQ(folders.resolveRoots({"~/Projects", "~/Projects", "/srv"}), (Folders{"~/Projects", "/srv"}));
}

} // namespace
} // namespace tarvello
