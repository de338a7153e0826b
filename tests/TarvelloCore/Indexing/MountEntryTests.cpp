/*
 * Tests the parser that turns the kernel's mount table into MountEntry values, one for each valid
 * line, and the decoding of the octal escapes used in its paths.
 */
#include "Indexing/MountEntry.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(MountEntry, ParsesTheKernelsTable) {
    // Between the mount options and the lone dash there may be no optional field, one or several;
    // lines one, two and five show each case. The line of plain words and the one with the device
    // number "x:1" are dropped without ending the parse, so six lines give four entries.
    const std::string table =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        "90 27 8:17 / /media/ann/My\\040Disk rw,nosuid,nodev shared:50 master:2 - vfat /dev/sdb1 "
        "rw,uid=1000\n"
        "91 27 0:52 /sub /mnt/back\\134slash ro,relatime - btrfs /dev/sdc2 ro,subvol=/sub\n"
        "not a mount line\n"
        "92 27 0:53 / /run/user/1000 rw - tmpfs tmpfs\n"
        "93 27 x:1 / /bad rw - ext4 /dev/x rw\n";
    const std::vector<MountEntry> mounts = MountEntry::parseTable(table);
    ASSERT_EQ(mounts.size(), 4u);

    EXPECT_EQ(mounts[0].mountID, 27);
    EXPECT_EQ(mounts[0].parentID, 1);
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[0].minor, 0u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fileSystem, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_FALSE(mounts[0].isReadOnly());

    EXPECT_EQ(mounts[1].mountPoint, "/media/ann/My Disk"); // optional fields skipped, escapes decoded
    EXPECT_EQ(mounts[1].fileSystem, "vfat");
    EXPECT_EQ(mounts[1].superOptions, "rw,uid=1000");

    EXPECT_EQ(mounts[2].root, "/sub");
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/back\\slash");
    EXPECT_TRUE(mounts[2].isReadOnly());

    EXPECT_EQ(mounts[3].superOptions, ""); // missing super options are allowed
    EXPECT_EQ(mounts[3].fileSystem, "tmpfs");
}

// An escape needs a backslash and three octal digits: \040 is 4 × 8 = 32, a space. "\04" is too
// short and 9 is not an octal digit, so both stay as written.
TEST(MountEntry, DecodesOnlyWholeOctalEscapes) {
    EXPECT_EQ(MountEntry::unescape("a\\040b\\011c\\012d"), "a b\tc\nd");
    EXPECT_EQ(MountEntry::unescape("end\\04"), "end\\04");
    EXPECT_EQ(MountEntry::unescape("x\\999y"), "x\\999y");
}

} // namespace
} // namespace tarvello
