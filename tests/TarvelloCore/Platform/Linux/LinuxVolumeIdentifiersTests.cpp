#include "Platform/Linux/LinuxVolumeIdentifiers.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarvello {
namespace {

using testing::TempTree;

std::string deviceText(dev_t device) {
    return std::to_string(::major(device)) + ":" + std::to_string(::minor(device));
}

TEST(LinuxVolumeIdentifiers, FallsBackToTheDeviceNumber) {
    TempTree tree;
    struct stat st {};
    ASSERT_EQ(::stat(tree.root().c_str(), &st), 0);
    LinuxVolumeIdentifiers volumes(tree.path("no-by-uuid"), tree.path("no-mountinfo"));
    EXPECT_EQ(volumes.identifier(tree.root()), deviceText(st.st_dev));
    EXPECT_EQ(volumes.identifier(tree.path("missing")), std::nullopt);
}

// Block device nodes need the right to make them; without it the lookup cannot be shown.
TEST(LinuxVolumeIdentifiers, FindsTheUuidOfTheDeviceOrOfTheMountsSource) {
    TempTree tree;
    struct stat st {};
    ASSERT_EQ(::stat(tree.root().c_str(), &st), 0);
    tree.folder("dev/disk/by-uuid");
    if (::mknod(tree.path("dev/sda1").c_str(), S_IFBLK | 0600, st.st_dev) != 0)
        GTEST_SKIP() << "no right to make device nodes";
    std::filesystem::create_symlink("../../sda1", tree.path("dev/disk/by-uuid/4f1c-99aa"));
    LinuxVolumeIdentifiers direct(tree.path("dev/disk/by-uuid"), tree.path("no-mountinfo"));
    EXPECT_EQ(direct.identifier(tree.root()), "4f1c-99aa");

    // A file system that reports a device number of its own (btrfs): the mount
    // table names the block device behind it.
    std::filesystem::remove(tree.path("dev/disk/by-uuid/4f1c-99aa"));
    ASSERT_EQ(::mknod(tree.path("dev/sdb2").c_str(), S_IFBLK | 0600, ::makedev(250, 7)), 0);
    std::filesystem::create_symlink("../../sdb2", tree.path("dev/disk/by-uuid/b7e0-1234"));
    std::ofstream(tree.path("mountinfo"))
        << "40 1 " << deviceText(st.st_dev) << " / /data rw - btrfs " << tree.path("dev/sdb2") << " rw\n";
    LinuxVolumeIdentifiers throughMount(tree.path("dev/disk/by-uuid"), tree.path("mountinfo"));
    EXPECT_EQ(throughMount.identifier(tree.root()), "b7e0-1234");
}

} // namespace
} // namespace tarvello
