/*
 * Checks how ScanConfiguration turns the user's settings into the folder lists a scan works from:
 * what to walk, what to read for content, what to list by name only and what to leave out. The
 * tests build settings, mostly with withRoots, and hand them to the fixture's make, which adds a
 * home folder, an existence check, drives and a folder mapping, so no real folder is needed. The
 * fixture's missing and drives feed those inputs, so a test fills them before it calls make.
 */
#include "Engine/ScanConfiguration.h"

#include "Platform/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tarvello {
namespace {

class FakeApplicationFolders : public ApplicationFolders {
  public:
    std::optional<std::vector<std::string>> foldersFor(std::string_view root) const override {
        if (root == "/Applications") return std::vector<std::string>{"/var/lib/flatpak/exports/share/applications"};
        if (root == "/System/Applications") return std::vector<std::string>{"/usr/share/applications"};
        // The answer still begins with "~", so the home folder has to be put in after this mapping
        // as well as before it.
        if (root == "~/Applications") return std::vector<std::string>{"~/.local/share/applications"};
        return std::nullopt;
    }
};

class ScanConfigurationTest : public ::testing::Test {
  protected:
    ScanConfig make(const TarvelloSettings& settings) {
        ScanConfiguration::Inputs inputs;
        inputs.home = "/home/ann";
        // A path exists unless it is listed in missing. The match is exact, so entries are written
        // in expanded form without a trailing slash, and a folder inside a missing one needs an
        // entry of its own.
        inputs.exists = [this](const std::string& path) { return !missing.count(path); };
        inputs.drives = drives;
        inputs.applicationFolders = &applications;
        return ScanConfiguration::make(settings, inputs);
    }

    static TarvelloSettings withRoots(std::vector<std::string> roots, bool drives = false) {
        TarvelloSettings settings;
        settings.roots = std::move(roots);
        settings.indexExternalDrives = drives;
        return settings;
    }

    FakeApplicationFolders applications;
    std::set<std::string> missing;
    std::vector<std::string> drives;
};

TEST_F(ScanConfigurationTest, RootsAreExpandedMissingOnesDroppedAndNestedOnesFolded) {
    missing = {"/home/ann/Gone"};
    // Work lies inside Documents and leaves roots, yet stays in contentRoots. "~/Documents/" and
    // "~/Documents" become equal paths, neither inside the other, so both remain.
    const ScanConfig config =
        make(withRoots({"~/Documents/Work", "~/Documents/", "~/Gone", "/Applications", "~/Documents"}));
    EXPECT_EQ(config.roots, (std::vector<std::string>{"/home/ann/Documents",
                                                       "/var/lib/flatpak/exports/share/applications",
                                                       "/home/ann/Documents"}))
        << "the same folder twice stays twice; a folder inside another goes";
    EXPECT_EQ(config.appOnlyRoots, (std::set<std::string>{"/var/lib/flatpak/exports/share/applications"}));
    EXPECT_EQ(config.contentRoots,
              (std::vector<std::string>{"/home/ann/Documents/Work", "/home/ann/Documents", "/home/ann/Documents"}));
    EXPECT_TRUE(config.namesOnlyRoots.empty());
}

TEST_F(ScanConfigurationTest, ChosenFoldersThatAreNotThereAreAwaitedUnlessARootHoldsThem) {
    // Missing: a folder of its own, one inside a folder to search that is there, one inside
    // a missing one, and the user's application folder inside the home folder.
    missing = {"/home/ann/Gone", "/home/ann/Gone/Inner", "/home/ann/Documents/Later", "/media/ann/Drive/docs",
               "/home/ann/.local/share/applications"};
    const TarvelloSettings settings = withRoots({"~/Gone", "~/Documents", "~/Documents/Later", "~/Gone/Inner",
                                                 "/media/ann/Drive/docs", "~", "~/Applications", "~/Gone"});
    // The fixture's missing set reaches awaitedRoots only through the configuration that make
    // returns; these inputs do not carry it.
    ScanConfiguration::Inputs inputs;
    inputs.home = "/home/ann";
    inputs.applicationFolders = &applications;
    EXPECT_EQ(ScanConfiguration::awaitedRoots(settings, inputs, make(settings)),
              (std::vector<std::string>{"/media/ann/Drive/docs", "/home/ann/.local/share/applications"}))
        << "the home folder holds the others; an application folder is never folded into it";

    // Without "~" nothing that exists holds these three. Inner is not folded into Gone, because
    // Gone is missing too.
    const TarvelloSettings apart = withRoots({"~/Gone", "~/Documents/Later", "~/Gone/Inner"});
    EXPECT_EQ(
        ScanConfiguration::awaitedRoots(apart, inputs, make(apart)),
        (std::vector<std::string>{"/home/ann/Gone", "/home/ann/Documents/Later", "/home/ann/Gone/Inner"}))
        << "each is watched for until it is there";
}

TEST_F(ScanConfigurationTest, ApplicationFoldersAreNeverFoldedIntoTheHomeFolder) {
    const ScanConfig config = make(withRoots({"~", "~/Applications"}));
    EXPECT_EQ(config.roots, (std::vector<std::string>{"/home/ann", "/home/ann/.local/share/applications"}));
    EXPECT_EQ(config.appOnlyRoots, (std::set<std::string>{"/home/ann/.local/share/applications"}));
    EXPECT_EQ(config.excludedPaths,
              (std::vector<std::string>{"/home/ann/.cache", "/home/ann/.local/share/Trash"}))
        << "the home folder leaves out its cache and trash";
}

TEST_F(ScanConfigurationTest, ExclusionsTakeTheFormOfWalkedPaths) {
    TarvelloSettings settings = withRoots({"~/Documents"});
    // One entry each for a trailing slash, a ".." step and a bare "~": "a/../Old" has to come out
    // as "Old".
    settings.excludedPaths = {"~/Documents/Private/", "/home/ann/Documents/a/../Old", "~"};
    EXPECT_EQ(make(settings).excludedPaths,
              (std::vector<std::string>{"/home/ann/Documents/Private", "/home/ann/Documents/Old", "/home/ann"}));
}

TEST_F(ScanConfigurationTest, DrivesAreNamesOnlyUnlessChosenAndSwallowChosenFoldersOnThem) {
    drives = {"/media/ann/Disk", "/media/ann/Stick"};
    // Photos lies on Disk, so Disk replaces it as a root and is listed by name only. Stick is both
    // chosen and a drive: it appears once and stays out of namesOnlyRoots.
    const ScanConfig config = make(withRoots({"/media/ann/Disk/Photos", "/media/ann/Stick"}, true));
    EXPECT_EQ(config.roots, (std::vector<std::string>{"/media/ann/Stick", "/media/ann/Disk"}));
    EXPECT_EQ(config.namesOnlyRoots, (std::set<std::string>{"/media/ann/Disk"}));
    EXPECT_EQ(config.contentRoots, (std::vector<std::string>{"/media/ann/Disk/Photos", "/media/ann/Stick"}))
        << "a chosen folder on a drive is still read for content";

    // drives is still filled here, so only the setting keeps Disk out, and Photos becomes a root
    // itself.
    const ScanConfig off = make(withRoots({"/media/ann/Disk/Photos"}, false));
    EXPECT_EQ(off.roots, (std::vector<std::string>{"/media/ann/Disk/Photos"}));
    EXPECT_TRUE(off.namesOnlyRoots.empty());
}

} // namespace
} // namespace tarvello
