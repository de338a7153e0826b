/*
 * Checks the mount table reader on a two-line table in a temporary file, on a path with no file,
 * and on the running system's own table, where only the root mount can be counted on.
 */
#include "Platform/Linux/MountinfoWatcher.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

TEST(MountinfoWatcher, ReadsTheTableItIsGiven) {
    testing::TempTree tree;
    const std::string table =
        tree.file("mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                               "60 27 8:17 / /media/ann/Stick rw - vfat /dev/sdb1 rw\n");
    MountinfoWatcher watcher(table);
    auto mounts = watcher.mounts();
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/ann/Stick");
    EXPECT_TRUE(MountinfoWatcher(tree.path("missing")).mounts().empty());
}

TEST(MountinfoWatcher, TheRunningSystemsTableHoldsTheRoot) {
    auto watcher = MountWatcher::system();
    auto mounts = watcher->mounts();
    EXPECT_TRUE(
        std::any_of(mounts.begin(), mounts.end(), [](const MountEntry& m) { return m.mountPoint == "/"; }));
    // Starting and stopping wait for nothing and can be repeated.
    int calls = 0;
    // The callback refers to calls, which is destroyed before the watcher because it is declared
    // later, so the watcher has to be stopped before the test ends.
    watcher->start([&](const std::vector<MountEntry>&) { ++calls; });
    watcher->start([&](const std::vector<MountEntry>&) { ++calls; });
    watcher->stop();
    watcher->stop();
    EXPECT_FALSE(MountWatcher::userName().empty());
}

} // namespace
} // namespace tarvello
