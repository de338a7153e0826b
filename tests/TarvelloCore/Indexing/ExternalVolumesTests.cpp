/*
 * Checks how mounted volumes are narrowed down to the external drives of one user.
 * MountEntry::parseTable turns mount table text into entries, facts() describes one entry, and
 * eligible() judges such facts by their flags and by the place of the path relative to the folders
 * from mountBases(). connectedDrives() covers a whole table and takes a lister as an argument, so
 * the test can supply the folder names itself.
 */
#include "Indexing/ExternalVolumes.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

// A drive that passes every check apart from that of its path: local, not the root file system,
// browsable, writable and without backups.
VolumeFacts drive(std::string path) {
    return {std::move(path), true, false, true, false, false};
}

TEST(ExternalVolumes, MountBasesOfTheUser) {
    EXPECT_EQ(ExternalVolumes::mountBases("ann"),
              (std::vector<std::string>{"/media/ann", "/run/media/ann", "/mnt"}));
    // A name that is empty or climbs out with ".." adds no folders of its own; "/media/../etc"
    // would lie outside /media.
    EXPECT_EQ(ExternalVolumes::mountBases(""), (std::vector<std::string>{"/mnt"}));
    EXPECT_EQ(ExternalVolumes::mountBases("../etc"), (std::vector<std::string>{"/mnt"}));
}

TEST(ExternalVolumes, EligibleOnlyBelowTheMountFoldersAndWhenUsable) {
    const auto bases = ExternalVolumes::mountBases("ann");
    struct Case {
        VolumeFacts facts;
        bool eligible;
    };
    // Takes the facts by value and changes one flag, so a refused row differs from an otherwise
    // accepted drive in that flag alone.
    auto with = [](VolumeFacts facts, bool VolumeFacts::*field, bool value) {
        facts.*field = value;
        return facts;
    };
    // A base must match up to a path separator: "/media/annie" and "/mntx" begin like a base but
    // are not below it.
    const Case cases[] = {
        {drive("/media/ann/Disk"), true},
        {drive("/run/media/ann/Stick"), true},
        {drive("/mnt/backup-disk"), true},
        {drive("/media/ann"), false},        // the mount folder itself
        {drive("/media/annie/Disk"), false}, // another user's folder
        {drive("/media/bob/Disk"), false},
        {drive("/media/usb"), true}, // mounted straight into /media
        {drive("/media/usb/inner"), false},
        {drive("/mnt"), false},
        {drive("/mntx/Disk"), false},
        {drive("/home/ann/Disk"), false},
        {with(drive("/media/ann/Net"), &VolumeFacts::isLocal, false), false},
        {with(drive("/media/ann/Root"), &VolumeFacts::isRootFileSystem, true), false},
        {with(drive("/media/ann/Tmp"), &VolumeFacts::isBrowsable, false), false},
        {with(drive("/media/ann/Disc"), &VolumeFacts::isReadOnly, true), false},
        {with(drive("/media/ann/TM"), &VolumeFacts::holdsBackups, true), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalVolumes::eligible(c.facts, bases), c.eligible) << c.facts.path;
}

TEST(ExternalVolumes, RecognisesBackupStores) {
    EXPECT_TRUE(ExternalVolumes::looksLikeBackup({"Photos", "Backups.backupdb"}));
    EXPECT_TRUE(ExternalVolumes::looksLikeBackup({".timemachine"}));
    EXPECT_TRUE(ExternalVolumes::looksLikeBackup({"2024-01-01.backup"}));
    EXPECT_TRUE(ExternalVolumes::looksLikeBackup({"latest.previous"}));
    // Case matters, and a bare "Backup" is not enough.
    EXPECT_FALSE(ExternalVolumes::looksLikeBackup({"backups.backupdb", "Backup", "x.Backup"}));
    EXPECT_FALSE(ExternalVolumes::looksLikeBackup({}));
}

TEST(ExternalVolumes, ConnectedDrivesFromTheMountTable) {
    // Lines follow the format of Linux mountinfo: after the device number come the root within the
    // file system, the mount point and its options; after the dash come the type, the source and
    // the options of the file system.
    const std::string table = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                              "60 27 8:17 / /media/ann/Stick rw,nosuid - vfat /dev/sdb1 rw\n"
                              "61 27 8:33 / /media/ann/Backup rw - ext4 /dev/sdc1 rw\n"
                              "62 27 11:0 / /media/ann/CDROM ro - iso9660 /dev/sr0 ro\n"
                              "63 27 0:60 / /mnt/share rw - nfs4 server:/share rw\n"
                              "64 27 254:0 /srv /mnt/bound rw - ext4 /dev/vda rw\n"
                              "65 27 0:61 / /mnt/ram rw - tmpfs tmpfs rw\n"
                              "66 27 8:49 / /run/media/ann/Disk rw - exfat /dev/sdd1 rw\n"
                              "67 27 8:65 / /media/bob/Theirs rw - ext4 /dev/sde1 rw\n"
                              "68 27 8:81 / /home/ann/mounted rw - ext4 /dev/sdf1 rw\n"
                              "69 27 8:97 / /media/ann/Stick rw - ext4 /dev/sdg1 rw\n"
                              "70 27 8:113 / /media/usb rw - vfat /dev/sdh1 rw\n";
    std::vector<std::string> listed;
    auto lister = [&](const std::string& point) {
        listed.push_back(point);
        // Only this mount holds a backup store, which is why it is listed but missing from the
        // result.
        if (point == "/media/ann/Backup") return std::vector<std::string>{"Backups.backupdb"};
        return std::vector<std::string>{"Documents"};
    };
    // The result is sorted by path, not in table order, and /media/ann/Stick appears once although
    // two lines mount there. The disc is left out as read-only, the share as not local.
    EXPECT_EQ(ExternalVolumes::connectedDrives(MountEntry::parseTable(table), "ann", lister),
              (std::vector<std::string>{"/media/ann/Stick", "/media/usb", "/run/media/ann/Disk"}));
    // Only volumes below the mount folders are listed, each once.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"/media/ann/Backup", "/media/ann/CDROM", "/media/ann/Stick",
                                                "/media/usb", "/mnt/bound", "/mnt/ram", "/mnt/share",
                                                "/run/media/ann/Disk"}));
}

TEST(ExternalVolumes, ListsTheTopLevelOfAFolder) {
    testing::TempTree tree;
    // x lies one level further down and must not appear among the names.
    tree.file("Disk/Backups.backupdb/x");
    tree.file("Disk/notes.txt");
    auto names = ExternalVolumes::topLevelNames(tree.path("Disk"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Backups.backupdb", "notes.txt"}));
    EXPECT_TRUE(ExternalVolumes::topLevelNames(tree.path("missing")).empty());
}

TEST(ExternalVolumes, FactsOfAMount) {
    const auto mounts = MountEntry::parseTable("27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                               "60 27 8:17 / /media/ann/Stick rw - vfat /dev/sdb1 ro\n"
                                               "61 27 0:70 / /mnt/remote rw - fuse.sshfs ann@host: rw\n");
    // Read-only is taken from the options after the dash here: the mount is rw, but its file
    // system is ro.
    VolumeFacts stick = ExternalVolumes::facts(mounts[1], mounts, {"DCIM"});
    EXPECT_EQ(stick, (VolumeFacts{"/media/ann/Stick", true, false, true, true, false}));
    EXPECT_FALSE(ExternalVolumes::facts(mounts[2], mounts, {}).isLocal);
    EXPECT_TRUE(ExternalVolumes::facts(mounts[0], mounts, {}).isRootFileSystem);
}

} // namespace
} // namespace tarvello
