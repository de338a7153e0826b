/*
 * Fills a temporary folder with entries of several kinds, lists it once through the reader and
 * compares each listed item with what lstat reports for the same path afterwards. Because the
 * expected facts come from the live file system, only a few values are pinned as literals. The
 * order matters: entries are made and their permissions and times set before the reader opens the
 * folder, and the locked folder gets its permissions back once the listing is done.
 */
#include "Platform/Linux/LinuxFolderReader.h"

#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace tarvello {
namespace {

// What lstat reports for the path, in the form the reader gives.
FolderItem asStat(const std::string& path) {
    struct stat st {};
    // A fatal assertion needs a function that returns void, so this one only records the failure;
    // st then stays zeroed.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    FolderItem item;
    item.isDirectory = S_ISDIR(st.st_mode);
    item.isSymlink = S_ISLNK(st.st_mode);
    // The test compares this value with exact equality, so a reader that rounds or drops the
    // nanoseconds fails.
    item.modified =
        Date(static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
    item.size = item.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
    item.identity =
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return item;
}

TEST(LinuxFolderReaderTests, EveryKindOfEntryHasTheFactsLstatGives) {
    testing::TempTree tree;
    struct Case {
        const char* name;
        const char* kind;
    };
    const Case cases[] = {{"report.txt", "regular"},
                          {"link to report", "symlink"},
                          {"Folder", "folder"},
                          {".hidden", "hidden"},
                          {"locked.bin", "unreadable"},
                          {"dangling", "symlink"},
                          {"Locked Folder", "unreadable folder"}};
    tree.file("report.txt", "twelve bytes");
    ASSERT_EQ(::symlink("report.txt", tree.path("link to report").c_str()), 0);
    tree.folder("Folder");
    tree.file("Folder/inside.txt", "x");
    tree.file(".hidden", "secret");
    tree.file("locked.bin", "no one reads this");
    ::chmod(tree.path("locked.bin").c_str(), 0);
    ASSERT_EQ(::symlink("nowhere", tree.path("dangling").c_str()), 0);
    tree.folder("Locked Folder");
    ::chmod(tree.path("Locked Folder").c_str(), 0);
    // Times with a fraction of a second, as the index compares them.
    const timeval times[2] = {{1'700'000'000, 250'000}, {1'700'000'123, 456'789}};
    // The first time is the access time and the second the modification time. They differ, so a
    // reader that mixed them up would miss the 1,700,000,123.456789 expected below.
    ASSERT_EQ(::utimes(tree.path("report.txt").c_str(), times), 0);

    LinuxFolderReader reader;
    ASSERT_TRUE(reader.open(tree.root(), std::nullopt));
    std::map<std::string, FolderItem> listed;
    FolderItem item;
    FolderReader::Next next;
    while ((next = reader.next(item)) == FolderReader::Next::item)
        listed[std::string(item.name)] = item;
    EXPECT_EQ(next, FolderReader::Next::end);
    reader.finish();
    ::chmod(tree.path("Locked Folder").c_str(), 0755);

    // Together with the lookup of each name, the equal count rules out extra entries such as "."
    // and "..".
    ASSERT_EQ(listed.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.name);
        ASSERT_TRUE(listed.count(c.name));
        const FolderItem& got = listed[c.name];
        const FolderItem expected = asStat(tree.path(c.name));
        EXPECT_EQ(got.isDirectory, expected.isDirectory);
        EXPECT_EQ(got.isSymlink, expected.isSymlink);
        EXPECT_EQ(got.modified.secondsSince1970, expected.modified.secondsSince1970);
        EXPECT_EQ(got.size, expected.size);
        EXPECT_EQ(got.identity, expected.identity);
    }
    EXPECT_EQ(listed["report.txt"].size, 12);
    // A double near 1.7e9 has steps of about 2.4e-7, so the microseconds survive within this
    // tolerance.
    EXPECT_NEAR(listed["report.txt"].modified.secondsSince1970, 1'700'000'123.456789, 1e-6);
    EXPECT_TRUE(listed["link to report"].isSymlink);
    EXPECT_TRUE(listed["Folder"].isDirectory);
    EXPECT_EQ(listed["Folder"].size, 0);
}

} // namespace
} // namespace tarvello
