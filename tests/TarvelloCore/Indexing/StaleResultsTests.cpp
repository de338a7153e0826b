/*
 * Checks how search hits are sorted into live, gone and offline when their files may sit on
 * removable drives. Most tests pass in two path checks, one for existence and one for a connected
 * volume, so a machine with chosen drives can be imitated without mounting anything. The helpers
 * build hits and mount tables from plain strings. The last tests use the real file system through
 * a temporary tree, so they also cover the default checks.
 */
#include "Indexing/StaleResults.h"

#include "Platform/MountPoints.h"
#include "Platform/MountWatcher.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace tarvello {
namespace {

// Size, date and score are fixed, so two hits built separately from the same path compare equal.
// The tests rely on this when they compare split.live with a freshly built list.
Hit hitAt(const std::string& path) {
    Hit hit;
    hit.record = FileRecord::make(path, 10, Date(700'000'000));
    hit.score = 1;
    return hit;
}

std::vector<Hit> hitsAt(const std::vector<std::string>& paths) {
    std::vector<Hit> hits;
    for (const auto& path : paths)
        hits.push_back(hitAt(path));
    return hits;
}

// The drives of a fake machine: which drive folders are mounted.
StaleResults::PathCheck mounted(std::set<std::string> drives) {
    // The set is moved into the returned check, which therefore stays usable after this call. The
    // lookup is an exact string match: "/media/ann/Backup" is found, while "/media/ann/Backup/" or
    // a file below it is not.
    return [drives = std::move(drives)](const std::string& folder) { return drives.count(folder) != 0; };
}

TEST(StaleResultsTests, DriveFolderByWhereDrivesAreMounted) {
    struct Case {
        const char* path;
        std::optional<std::string> drive;
    };
    // Folder names are compared whole, so "/mediax" does not count as "/media". Repeated slashes
    // collapse: "//mnt//data///a.c" gives "/mnt/data". Under "/media" the user's own folder only
    // holds drives, so "/media/ann" is none, whereas "USB STICK" is not the user's name and is a
    // drive itself.
    const Case cases[] = {
        {"/media/ann/Backup/Photos/cat.jpg", "/media/ann/Backup"},
        {"/media/ann/Backup", "/media/ann/Backup"},
        {"/media/ann", std::nullopt},
        {"/media", std::nullopt},
        {"/media/USB STICK/notes.txt", "/media/USB STICK"},
        {"/run/media/ann/Travel/trip.pdf", "/run/media/ann/Travel"},
        {"/run/media/ann", std::nullopt},
        {"/run/media", std::nullopt},
        {"/run/user/1000/doc/x", std::nullopt},
        {"/mnt/data/projects/a.c", "/mnt/data"},
        {"/mnt", std::nullopt},
        {"//mnt//data///a.c", "/mnt/data"},
        {"/home/ann/Documents/report.pdf", std::nullopt},
        {"/mediax/ann/Backup/a", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"relative/media/ann/x", std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the trace is what names the failing path.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StaleResults::driveFolder(c.path, "ann"), c.drive);
    }
    // Without a known user, "/media/<name>" is taken as the drive.
    EXPECT_EQ(StaleResults::driveFolder("/media/ann/Backup/a", ""), "/media/ann");
}

TEST(StaleResultsTests, SplitKeepsOrderAndCountsOfflineDrives) {
    const std::set<std::string> existing = {"/home/ann/a.txt", "/media/ann/Backup/b.txt", "/home/ann/d.txt"};
    const auto exists = [&](const std::string& path) { return existing.count(path) != 0; };
    const auto connected = [](const std::string& path) {
        return StaleResults::volumeIsConnected(path, "ann", mounted({"/media/ann/Backup"}));
    };
    // Seven hits go in. Three exist and are live; two are missing from the system disk or the
    // mounted Backup drive and are gone; the Travel and nas hits lie on unmounted drives and are
    // only counted.
    const auto split = StaleResults::split(hitsAt({
                                               "/home/ann/a.txt",
                                               "/home/ann/deleted.txt",
                                               "/media/ann/Backup/b.txt",
                                               "/media/ann/Backup/deleted.txt",
                                               "/run/media/ann/Travel/c.txt",
                                               "/home/ann/d.txt",
                                               "/mnt/nas/e.txt",
                                           }),
                                           exists, connected);
    EXPECT_EQ(split.live, hitsAt({"/home/ann/a.txt", "/media/ann/Backup/b.txt", "/home/ann/d.txt"}));
    EXPECT_EQ(split.gone,
              (std::vector<std::string>{"/home/ann/deleted.txt", "/media/ann/Backup/deleted.txt"}));
    EXPECT_EQ(split.offline, 2);
}

// The file is missing in both halves and only the mount table differs, so the result depends on
// the drive alone.
TEST(StaleResultsTests, SameFileOnAnUnmountedAndAMountedDrive) {
    const auto never = [](const std::string&) { return false; };
    const std::vector<Hit> hits = hitsAt({"/media/ann/Backup/report.pdf"});

    const auto unplugged = StaleResults::split(hits, never, [](const std::string& p) {
        return StaleResults::volumeIsConnected(p, "ann", mounted({}));
    });
    EXPECT_TRUE(unplugged.live.empty());
    EXPECT_TRUE(unplugged.gone.empty()); // kept in the index
    EXPECT_EQ(unplugged.offline, 1);

    const auto plugged = StaleResults::split(hits, never, [](const std::string& p) {
        return StaleResults::volumeIsConnected(p, "ann", mounted({"/media/ann/Backup"}));
    });
    // With the drive mounted, a missing file can no longer be blamed on the drive, so its path is
    // reported as gone.
    EXPECT_EQ(plugged.gone, std::vector<std::string>{"/media/ann/Backup/report.pdf"});
    EXPECT_EQ(plugged.offline, 0);
}

TEST(StaleResultsTests, MountFoldersThemselvesAreOnTheSystemDisk) {
    const auto nothingMounted = mounted({});
    // None of these paths lies inside a drive folder, so they count as connected even with an
    // empty mount table. A missing file there would be gone, not offline.
    for (const char* path : {"/media/ann", "/run/media/ann", "/mnt", "/media", "/home/ann/x"})
        EXPECT_TRUE(StaleResults::volumeIsConnected(path, "ann", nothingMounted)) << path;
    EXPECT_FALSE(StaleResults::volumeIsConnected("/mnt/usb/x", "ann", nothingMounted));
}

TEST(StaleResultsTests, RealFilesWithTheSystemChecks) {
    testing::TempTree tree;
    const std::string kept = tree.file("kept.txt", "x");
    const std::string deleted = tree.file("deleted.txt", "x");
    const std::string link = tree.link("link.txt", kept);
    const std::string dangling = tree.link("dangling.txt", tree.path("nowhere.txt"));
    // Removed only after its path was taken, so the hit names a file that did exist.
    std::filesystem::remove(deleted);
    // A drive of this user that no machine has mounted.
    const std::string unplugged = "/media/" + MountWatcher::userName() + "/tarvello-no-such-drive-4f1c/a.txt";

    // Without explicit checks, split asks the real system. Existence follows links: the link to
    // kept.txt is live, while the dangling one is gone although the link itself is still there.
    const auto split = StaleResults::split(hitsAt({kept, deleted, link, dangling, unplugged}));
    EXPECT_EQ(split.live, hitsAt({kept, link}));
    EXPECT_EQ(split.gone, (std::vector<std::string>{deleted, dangling}));
    EXPECT_EQ(split.offline, 1);
}

TEST(MountPointsTests, RootIsAMountPointAndAPlainFolderIsNot) {
    testing::TempTree tree;
    EXPECT_TRUE(MountPoints::isMountPoint("/"));
    // A plain folder, a file and a missing path all have to answer false rather than throw.
    EXPECT_FALSE(MountPoints::isMountPoint(tree.folder("drive")));
    EXPECT_FALSE(MountPoints::isMountPoint(tree.file("file.txt")));
    EXPECT_FALSE(MountPoints::isMountPoint(tree.path("missing")));
}

} // namespace
} // namespace tarvello
