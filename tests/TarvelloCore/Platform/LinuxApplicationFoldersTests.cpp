/*
 * Checks how the portable names /Applications, /System/Applications and ~/Applications are turned
 * into the desktop entry folders of a Linux system. Each LinuxApplicationFolders is built from
 * three strings, the home folder and the values of XDG_DATA_HOME and XDG_DATA_DIRS, so no test has
 * to change the process environment. foldersFor translates one name or returns nothing,
 * resolveRoots does so for a list of roots, and describe puts a name into words, asking a function
 * passed in which folders exist.
 */
#include "Platform/Linux/LinuxApplicationFolders.h"

#include "Localization/Localization.h"
#include "Settings/TarvelloSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvello {
namespace {

using Folders = std::vector<std::string>;

TEST(LinuxApplicationFolders, PortableNamesMapToTheXdgApplicationFolders) {
    // Empty strings act as unset variables, so the defaults of the XDG specification apply:
    // ~/.local/share for the user, /usr/local/share and /usr/share for the system.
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
    // Of the five entries in the third string, the relative and the empty one are dropped and
    // "/usr/share/" loses its slash. Three folders remain, in the order given.
    const LinuxApplicationFolders folders(
        {"/home/ann", "/data/ann/", "/opt/share:relative/share::/usr/share/:/var/lib/flatpak/exports/share"});
    EXPECT_EQ(folders.foldersFor("/System/Applications"),
              (Folders{"/opt/share/applications", "/usr/share/applications",
                       "/var/lib/flatpak/exports/share/applications"}));
    EXPECT_EQ(folders.foldersFor("~/Applications")->front(), "/data/ann/applications");
    // A relative XDG_DATA_HOME is invalid and ignored.
    const LinuxApplicationFolders relative({"/home/ann", "data", "relative:also/relative"});
    EXPECT_EQ(relative.foldersFor("~/Applications")->front(), "/home/ann/.local/share/applications");
    // Both entries are relative, so nothing usable is left and the default list steps in.
    EXPECT_EQ(relative.foldersFor("/System/Applications")->back(), "/usr/share/applications");
}

TEST(LinuxApplicationFolders, DefaultRootsResolveWithoutDuplicates) {
    const LinuxApplicationFolders folders({"/home/ann", "", "/usr/share:/var/lib/flatpak/exports/share"});
    // The Flatpak export folder is reached twice, through /Applications and through XDG_DATA_DIRS,
    // and stays only at its first place. Roots that are not portable names pass through unchanged,
    // with their "~" unexpanded.
    EXPECT_EQ(folders.resolveRoots(TarvelloSettings().roots.toVector()),
              (Folders{"~/Desktop", "~/Documents", "~/Downloads",
                       "/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications",
                       "/usr/share/applications", "/home/ann/.local/share/applications",
                       "/home/ann/.local/share/flatpak/exports/share/applications"}));
    EXPECT_EQ(folders.resolveRoots({"~/Projects", "~/Projects", "/srv"}), (Folders{"~/Projects", "/srv"}));
}

// The settings window names what each portable name stands for on this system, never the
// macOS folder it was named after.
TEST(LinuxApplicationFolders, DescribesEachPortableNameAsWhatItStandsForHere) {
    // The expected texts are English, so the language is fixed first.
    l10n::setLanguage("en");
    const LinuxApplicationFolders folders({"/home/ann", "", "/usr/local/share:/usr/share:/opt/share"});
    // /usr/local/share/applications is left out on purpose: the description of
    // /System/Applications must then list two of its three folders. For /Applications the Snap
    // folder alone is enough to avoid the "none" ending.
    const std::set<std::string> existing{"/usr/share/applications", "/opt/share/applications",
                                         "/var/lib/snapd/desktop/applications",
                                         "/home/ann/.local/share/applications"};
    const auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
    EXPECT_EQ(folders.describe("~/Applications", exists),
              "Your applications (~/.local/share/applications and your Flatpak apps)");
    EXPECT_EQ(folders.describe("/System/Applications", exists),
              "System applications (/usr/share/applications, /opt/share/applications)");
    EXPECT_EQ(folders.describe("/Applications/", exists), "Flatpak and Snap applications");
    for (const char* root : {"/home/ann/Applications", "~/Documents", "/Applications/Games", ""})
        EXPECT_FALSE(folders.describe(root, exists)) << root;

    // Where no folder stands behind a name, it says so, and names the folders it looks in.
    const auto none = [](const std::string&) { return false; };
    EXPECT_EQ(folders.describe("/Applications", none),
              "Flatpak and Snap applications \u2014 none on this computer");
    EXPECT_EQ(folders.describe("/System/Applications", none),
              "System applications (/usr/local/share/applications, /usr/share/applications, "
              "/opt/share/applications) \u2014 none on this computer");
    // /data/ann lies outside the home folder, so it is shown in full, while the default folder
    // above is shortened to "~".
    EXPECT_EQ(
        LinuxApplicationFolders({"/home/ann", "/data/ann", ""}).describe("~/Applications", none),
        "Your applications (/data/ann/applications and your Flatpak apps) \u2014 none on this computer");

    l10n::setLanguage("de");
    // Checks that the German text is a different one and still names Flatpak, without tying the
    // test to its exact wording.
    EXPECT_NE(folders.describe("/Applications", none)->find("Flatpak"), std::string::npos);
    EXPECT_NE(folders.describe("/Applications", none),
              "Flatpak and Snap applications \u2014 none on this computer");
    // The language outlasts this test, so it is set back for the tests that run after it in the
    // same process.
    l10n::setLanguage("en");
}

} // namespace
} // namespace tarvello
