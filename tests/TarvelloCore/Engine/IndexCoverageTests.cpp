/*
 * Turns settings into a plan for the index and checks, path by path, whether rows are removed,
 * kept by name only or kept with contents read. A table pairs each group of settings with sample
 * paths and the standing expected of them. The loop hands the settings, one shared set of inputs
 * and the drive folders to IndexCoverage::make, and a helper reduces the plan's three range lists
 * to one answer per path. Home, application folders and user name are fixed here, so the expected
 * paths hold on any machine.
 */
#include "Engine/IndexCoverage.h"

#include "Platform/ApplicationFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

class FakeApplicationFolders : public ApplicationFolders {
  public:
    std::optional<std::vector<std::string>> foldersFor(std::string_view root) const override {
        if (root == "/Applications")
            return std::vector<std::string>{"/var/lib/flatpak/exports/share/applications"};
        // This root is in the default settings below, which is why /usr/share/applications is read
        // in the first case, while the flatpak folder goes: its root, /Applications, is not listed
        // there.
        if (root == "/System/Applications") return std::vector<std::string>{"/usr/share/applications"};
        if (root == "~/Applications") return std::vector<std::string>{"~/.local/share/applications"};
        return std::nullopt;
    }
};

// Where a path stands under a plan.
enum class Stands { removed, namesOnly, read };

// Removal is looked at first and wins, so a removed path is not checked against the other two
// lists.
Stands standing(const IndexCoverage::Plan& plan, const std::string& path) {
    if (pathranges::contains(plan.removed, path)) return Stands::removed;
    const bool namesOnly = pathranges::contains(plan.namesOnly, path);
    // Also fails when neither list holds the path; without this check the last line would report
    // such a gap in the plan as read.
    EXPECT_NE(namesOnly, pathranges::contains(plan.read, path)) << path << ": read or names only, never both";
    return namesOnly ? Stands::namesOnly : Stands::read;
}

TEST(IndexCoverage, RowsMayStayOnlyUnderWhatTheSettingsIndexAndAreReadWhereContentsAre) {
    FakeApplicationFolders applications;
    ScanConfiguration::Inputs inputs;
    inputs.home = "/home/ann";
    // The inputs keep only a pointer, so the fake has to outlive every plan made from them.
    inputs.applicationFolders = &applications;
    // Neither is looked at: a folder to search that is not there keeps its rows.
    inputs.exists = [](const std::string&) { return false; };
    inputs.drives = {"/media/ann/ignored"};
    const std::vector<std::string> drives = IndexCoverage::driveFolders("ann");

    // The change runs last, so a case that assigns roots replaces all three defaults. Contents are
    // left as TarvelloSettings has them, and the cases expecting read need that to be on.
    auto settingsWith = [](const std::function<void(TarvelloSettings&)>& change) {
        TarvelloSettings settings;
        settings.roots = {"~/Documents", "/srv/projects", "/System/Applications"};
        settings.indexExternalDrives = false;
        change(settings);
        return settings;
    };
    using Expected = std::vector<std::pair<std::string, Stands>>;
    const struct {
        const char* name;
        TarvelloSettings settings;
        Expected expected;
    } cases[] = {
        {"folders to search, as written, and application folders",
         settingsWith([](TarvelloSettings&) {}),
         {{"/home/ann/Documents", Stands::read},
          {"/home/ann/Documents/a.txt", Stands::read},
          {"/home/ann/Documents-old/a.txt", Stands::removed},
          {"/home/ann/Music/a.mp3", Stands::removed},
          {"/home/ann", Stands::removed},
          {"/srv/projects/x/y.md", Stands::read},
          {"/srv/projectsx", Stands::removed},
          {"/usr/share/applications/org.gnome.Maps.desktop", Stands::read},
          {"/var/lib/flatpak/exports/share/applications/x.desktop", Stands::removed},
          {"/media/ann/usb/photo.jpg", Stands::removed},
          {"/mnt/disk/a.txt", Stands::removed}}},
        {"a folder reached through a link keeps the rows under its path as written",
         settingsWith([](TarvelloSettings& s) { s.roots = {"~/link-to-work/../link-to-work"}; }),
         {{"/home/ann/link-to-work/a.txt", Stands::read}, {"/home/ann/Documents/a.txt", Stands::removed}}},
        {"left-out folders, typed loosely, and the home folder's cache and trash",
         settingsWith([](TarvelloSettings& s) {
             s.roots = {"~"};
             // The "./" and the closing slash must drop out before matching. The range then takes
             // private and what lies below it, but not private-not, which merely begins with the
             // same letters.
             s.excludedPaths = {"~/Documents/./private/"};
         }),
         {{"/home/ann/Documents/a.txt", Stands::read},
          {"/home/ann/Documents/private", Stands::removed},
          {"/home/ann/Documents/private/plan.txt", Stands::removed},
          {"/home/ann/Documents/private-not/plan.txt", Stands::read},
          {"/home/ann/.cache/x", Stands::removed},
          {"/home/ann/.local/share/Trash/files/x", Stands::removed}}},
        {"drives on: every drive folder, mounted now or not, by name only",
         settingsWith([](TarvelloSettings& s) {
             s.indexExternalDrives = true;
             // The second root lies inside a drive folder and outranks it: Work/report.pdf is
             // read, while photo.jpg beside Work stays by name only.
             s.roots = {"~/Documents", "/media/ann/usb/Work"};
         }),
         {{"/media/ann/usb/photo.jpg", Stands::namesOnly},
          {"/media/ann/usb/Work/report.pdf", Stands::read},
          {"/run/media/ann/disk/a.txt", Stands::namesOnly},
          {"/media/stick/a.txt", Stands::namesOnly},
          {"/mnt/disk/a.txt", Stands::namesOnly},
          {"/run/media/bob/disk/a.txt", Stands::removed},
          {"/home/ann/Documents/a.txt", Stands::read}}},
        {"contents off: nothing is read anywhere",
         settingsWith([](TarvelloSettings& s) {
             // This lowers the roots themselves to names only but widens nothing: Music, outside
             // every root, is still removed.
             s.indexContents = false;
             s.indexExternalDrives = true;
         }),
         {{"/home/ann/Documents/a.txt", Stands::namesOnly},
          {"/usr/share/applications/org.gnome.Maps.desktop", Stands::namesOnly},
          {"/media/ann/usb/photo.jpg", Stands::namesOnly},
          {"/home/ann/Music/a.mp3", Stands::removed}}},
        {"no folder at all: every row goes",
         settingsWith([](TarvelloSettings& s) { s.roots = {}; }),
         {{"/", Stands::removed}, {"/home/ann/Documents/a.txt", Stands::removed}}},
        {"the whole disk",
         settingsWith([](TarvelloSettings& s) { s.roots = {"/"}; }),
         {{"/", Stands::read}, {"/etc/hosts", Stands::read}, {"/home/ann/Documents/a.txt", Stands::read}}},
    };
    for (const auto& c : cases) {
        // Names the case in failures raised inside the helper too, where only the path would show.
        SCOPED_TRACE(c.name);
        const IndexCoverage::Plan plan = IndexCoverage::make(c.settings, inputs, drives);
        for (const auto& [path, expected] : c.expected)
            EXPECT_EQ(standing(plan, path), expected) << path;
    }
}

} // namespace
} // namespace tarvello
