/*
 * Checks that of several writes to one file, an older one that runs late is dropped, and that
 * different paths to one file are recognised as such. A caller asks for a turn, then runs its work
 * with it; run returns false without calling the work if a later turn of that file has already
 * run. Which turns belong together depends on the identity of the folder plus the file name, so
 * links, ".." and bind mounts are tested here as well. The bind mount cases need the right to make
 * mounts and are otherwise skipped.
 */
#include "Support/NewestWrite.h"

#include "Support/FileIO.h"
#include "Support/FileIdentity.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Support/OwnMountNamespace.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarvello::testing {
namespace {

class NewestWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The result is an optional error text, so false means the folder was made.
        ASSERT_FALSE(fileio::createFolders(real, 0700));
        ASSERT_FALSE(fileio::createFolders(bound, 0700));
        ASSERT_EQ(::symlink(real.c_str(), folder.file("linked").c_str()), 0);
    }

    // Two writes of one file asked for in turn, the later one run first: the earlier is passed
    // over and never writes.
    void laterRunFirst(const std::string& earlier, const std::string& later) {
        NewestWrite writes;
        // The order of the ask calls decides which write is newer, not the order of the run calls
        // below.
        const NewestWrite::Turn first = writes.ask(earlier);
        const NewestWrite::Turn second = writes.ask(later);
        // If the two names gave different files, both writes would run and the older one would
        // win.
        EXPECT_EQ(first.file, second.file) << "one file";
        std::vector<std::string> made;
        EXPECT_TRUE(writes.run(second, [&] { made.push_back("later"); }));
        EXPECT_FALSE(writes.run(first, [&] { made.push_back("earlier"); }));
        EXPECT_EQ(made, std::vector<std::string>{"later"});
    }

    // Must stay declared before the two paths: members are initialised in this order, and both are
    // built from it.
    TempFolder folder;
    const std::string real = folder.file("exports");
    const std::string bound = folder.file("bound");
};

TEST_F(NewestWriteTest, AnEarlierWriteRunAfterALaterOneOfTheSameFileIsPassedOver) {
    {
        SCOPED_TRACE("one name");
        laterRunFirst(real + "/out.json", real + "/out.json");
    }
    {
        SCOPED_TRACE("a link to the folder, and ..");
        // Both names lead to exports/out.json, one through the link and one by stepping out of the
        // folder and back. No file is ever created there, so they must match without the file
        // existing.
        laterRunFirst(folder.file("linked/out.json"), real + "/../exports/out.json");
    }
    // Writes of other files are not held by each other, nor passed over.
    NewestWrite writes;
    // The older turn runs last here as well, yet it is not dropped, because b's run counts for b's
    // file alone.
    const NewestWrite::Turn a = writes.ask(real + "/a.json");
    const NewestWrite::Turn b = writes.ask(real + "/b.json");
    EXPECT_NE(a.file, b.file);
    int made = 0;
    EXPECT_TRUE(writes.run(b, [&] { ++made; }));
    EXPECT_TRUE(writes.run(a, [&] { ++made; }));
    EXPECT_EQ(made, 2);
    // A file whose folder is not there yet is told by its path.
    laterRunFirst(folder.file("missing/out.json"), folder.file("missing/out.json"));
}

// A folder and a bind mount of it are one folder: their files are told by what the folder is.
TEST_F(NewestWriteTest, AFolderAndABindMountOfItNameOneFile) {
    std::string why;
    const bool ran = runInOwnMountNamespace(
        [&] {
            // A failed ASSERT leaves just this lambda, not the test. The mount ends with the
            // thread, so the fixture later removes ordinary folders.
            ASSERT_EQ(::mount(real.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            EXPECT_EQ(fileidentity::ofFolder(real), fileidentity::ofFolder(bound));
            EXPECT_EQ(fileidentity::fileKey(real + "/out.json"), fileidentity::fileKey(bound + "/out.json"));
            // Tried in both directions, so that neither the folder nor its mount is favoured as
            // the name that counts.
            laterRunFirst(real + "/out.json", bound + "/out.json");
            laterRunFirst(bound + "/out.json", real + "/out.json");
            // A folder inside the bind mount lies inside the folder.
            ASSERT_FALSE(fileio::createFolders(real + "/inner/deeper", 0700));
            // The result is a position in the list given, here the first. The folders were made
            // through the real path and are looked up through the mount.
            EXPECT_EQ(fileidentity::within(bound + "/inner/deeper", {*fileidentity::ofFolder(real)}), 0u);
        },
        why);
    if (!ran) GTEST_SKIP() << why;
}

TEST(FileIdentity, AFolderIsWithinItselfAndItsParentsOnly) {
    TempFolder folder;
    ASSERT_FALSE(fileio::createFolders(folder.file("a/b/c"), 0700));
    ASSERT_FALSE(fileio::createFolders(folder.file("other"), 0700));
    ASSERT_FALSE(fileio::writeAtomically(folder.file("a/file"), "x", 0600));
    // Dereferenced without a check, which relies on the folders having been made above.
    const auto a = *fileidentity::ofFolder(folder.file("a"));
    const auto other = *fileidentity::ofFolder(folder.file("other"));
    // The 1 is the position of a in {other, a}. The next line gets the same answer from two levels
    // further down.
    EXPECT_EQ(fileidentity::within(folder.file("a"), {other, a}), 1u);
    EXPECT_EQ(fileidentity::within(folder.file("a/b/c"), {other, a}), 1u);
    EXPECT_EQ(fileidentity::within(folder.file("other"), {a}), std::nullopt);
    EXPECT_EQ(fileidentity::within(folder.path(), {a}), std::nullopt) << "a parent is not within";
    EXPECT_EQ(fileidentity::within(folder.file("missing"), {a}), std::nullopt);
    EXPECT_EQ(fileidentity::ofFolder(folder.file("a/file")), std::nullopt) << "a file is no folder";
    // Neither path exists as a file; the key comes from the folder, with ".." resolved, and the
    // last name.
    EXPECT_EQ(fileidentity::fileKey(folder.file("a/x")), fileidentity::fileKey(folder.file("a/b/../x")));
    EXPECT_NE(fileidentity::fileKey(folder.file("a/x")), fileidentity::fileKey(folder.file("a/y")));
}

// Every folder below one is listed once, links left alone, a bind mount of a parent below it
// entered only once, and no more than the limit.
TEST(FileIdentity, AFolderAndEveryFolderBelowItAreListedOnce) {
    TempFolder folder;
    const std::string top = folder.file("top");
    ASSERT_FALSE(fileio::createFolders(top + "/a/b", 0700));
    ASSERT_FALSE(fileio::createFolders(top + "/c", 0700));
    ASSERT_FALSE(fileio::createFolders(folder.file("outside"), 0700));
    ASSERT_FALSE(fileio::writeAtomically(top + "/a/file", "x", 0600));
    ASSERT_EQ(::symlink(folder.file("outside").c_str(), (top + "/link").c_str()), 0);
    const auto identity = [&](const std::string& path) { return *fileidentity::ofFolder(path); };
    // Lists are compared sorted, so the order in which folders are found does not matter. It takes
    // its list by value and sorts that copy.
    const auto sorted = [](std::vector<fileidentity::Identity> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    const std::vector<fileidentity::Identity> all =
        sorted({identity(top), identity(top + "/a"), identity(top + "/a/b"), identity(top + "/c")});
    EXPECT_EQ(sorted(fileidentity::ofFolderAndBelow(top, 100)), all) << "the link's target is not listed";
    // Four folders exist, so the limit cuts the list short; which two are returned is left open.
    EXPECT_EQ(fileidentity::ofFolderAndBelow(top, 2).size(), 2u);
    EXPECT_TRUE(fileidentity::ofFolderAndBelow(folder.file("missing"), 100).empty());
    EXPECT_TRUE(fileidentity::ofFolderAndBelow(top + "/a/file", 100).empty()) << "a file is no folder";
    std::string why;
    const bool ran = runInOwnMountNamespace(
        [&] {
            // Puts top over its own subfolder c, so the walk meets top again one level down. The
            // mount is not recursive: going into it would reach the covered c as top/c/c and list
            // a fourth folder.
            ASSERT_EQ(::mount(top.c_str(), (top + "/c").c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            EXPECT_EQ(sorted(fileidentity::ofFolderAndBelow(top, 100)),
                      sorted({identity(top), identity(top + "/a"), identity(top + "/a/b")}))
                << "the top met again below itself is listed once";
        },
        why);
    if (!ran) GTEST_SKIP() << why;
}

} // namespace
} // namespace tarvello::testing
