/*
 * Exercises whole-file writes, reads, folder creation and moving a damaged file aside on real
 * files under /tmp. The fixture gives each test a new folder and removes it afterwards, so tests
 * share no files and can count what a write leaves behind. Writes and folder creation return an
 * optional error text, where std::nullopt means success. Reads return the contents, so there
 * std::nullopt means nothing was read, and an empty file gives an empty string instead.
 */
#include "Support/FileIO.h"

#include "Support/FileIOTesting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace tarvello {
namespace {

class FileIOTests : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. The name is copied into folder_ after the call, once it
        // is final.
        char pattern[] = "/tmp/tarvello-fileio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // Drops the file type bits and keeps the permissions together with setuid, setgid and
        // sticky, so an unexpected special bit fails a comparison too.
        return info.st_mode & 07777;
    }
    std::size_t entryCount() {
        std::size_t n = 0;
        // The iterator leaves out "." and ".." and does not go into subfolders, so a folder with
        // one file counts as 1.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_))
            ++n;
        return n;
    }

    std::string folder_;
};

TEST_F(FileIOTests, WriteReadAndMode) {
    const std::string path = folder_ + "/data.json";
    EXPECT_FALSE(fileio::readFile(path).has_value());
    // The length is given because a plain literal would end at the zero byte and test three bytes
    // instead of seven.
    ASSERT_EQ(fileio::writeAtomically(path, std::string("one\0two", 7)), std::nullopt);
    EXPECT_EQ(fileio::readFile(path), std::string("one\0two", 7));
    EXPECT_EQ(modeOf(path), 0600u);
    // Replaces the file with an empty one. The mode passed here must win over the 0600 the first
    // write left, and the empty result must still read as a file that exists.
    ASSERT_EQ(fileio::writeAtomically(path, "", 0644), std::nullopt);
    EXPECT_EQ(fileio::readFile(path), "");
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(entryCount(), 1u); // no temporary file left behind
}

TEST_F(FileIOTests, ReadRegularFileStartReadsOnlyRegularFilesUpToTheLimit) {
    const std::string path = folder_ + "/big.txt";
    std::string big(200'000, 'x');
    // A letter at each thousandth byte makes a lost, repeated or swapped chunk show up in the
    // comparison. Offset 27,000, for example, holds 'b', as 27 % 26 is 1.
    for (std::size_t i = 0; i < big.size(); i += 1000)
        big[i] = static_cast<char>('a' + (i / 1000) % 26);
    ASSERT_EQ(fileio::writeAtomically(path, big), std::nullopt);
    EXPECT_EQ(fileio::readRegularFileStart(path, 1'000'000), big); // read to its end across chunks
    // The last byte taken, at offset 150,000, is one of the letters ('u', as 150 % 26 is 20), so a
    // limit that is off by one on either side gives a different text.
    EXPECT_EQ(fileio::readRegularFileStart(path, 150'001), big.substr(0, 150'001));
    // A limit of 0 on a readable file is an empty result, not a failure.
    EXPECT_EQ(fileio::readRegularFileStart(path, 0), "");
    ASSERT_EQ(fileio::writeAtomically(folder_ + "/empty", ""), std::nullopt);
    EXPECT_EQ(fileio::readRegularFileStart(folder_ + "/empty", 10), "");

    // A pipe with no writer would block a plain open; it, a folder and a missing name give nothing.
    ASSERT_EQ(::mkfifo((folder_ + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(fileio::readRegularFileStart(folder_ + "/pipe", 10), std::nullopt);
    EXPECT_EQ(fileio::readRegularFileStart(folder_, 10), std::nullopt);
    EXPECT_EQ(fileio::readRegularFileStart(folder_ + "/missing", 10), std::nullopt);

    // The same test, for a file a tool is to read by its path.
    EXPECT_TRUE(fileio::isReadableRegularFile(path));
    EXPECT_TRUE(fileio::isReadableRegularFile(folder_ + "/empty"));
    EXPECT_FALSE(fileio::isReadableRegularFile(folder_ + "/pipe"));
    EXPECT_FALSE(fileio::isReadableRegularFile(folder_));
    EXPECT_FALSE(fileio::isReadableRegularFile(folder_ + "/missing"));
}

TEST_F(FileIOTests, FailedRenameKeepsTheOldFileWhole) {
    const std::string path = folder_ + "/settings.json";
    ASSERT_EQ(fileio::writeAtomically(path, "old contents"), std::nullopt);
    {
        // The inner block ends this object's life before the checks below, which look at the
        // folder after the failed write has cleaned up.
        fileio::testing::ScopedRenameFailure failure(ENOSPC);
        std::optional<std::string> error = fileio::writeAtomically(path, "new contents");
        ASSERT_TRUE(error.has_value());
        // The error text must name the file that was to be written, not just the reason.
        EXPECT_NE(error->find(path), std::string::npos);
    }
    EXPECT_EQ(fileio::readFile(path), "old contents");
    // One entry means the temporary file of the failed write was removed as well.
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(FileIOTests, WriteIntoMissingFolderFails) {
    const std::string path = folder_ + "/missing/file";
    EXPECT_TRUE(fileio::writeAtomically(path, "x").has_value());
    EXPECT_FALSE(fileio::exists(path));
}

TEST_F(FileIOTests, CreateFoldersAndSetAside) {
    const std::string deep = folder_ + "/a/b/c";
    ASSERT_EQ(fileio::createFolders(deep, 0700), std::nullopt);
    EXPECT_TRUE(fileio::isDirectory(deep));
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(fileio::createFolders(deep), std::nullopt); // already there

    ASSERT_EQ(fileio::writeAtomically(folder_ + "/plain", "x"), std::nullopt);
    // A plain file stands where a parent folder is needed, so this must report an error and cannot
    // count as already there.
    EXPECT_TRUE(fileio::createFolders(folder_ + "/plain/sub").has_value());

    const std::string damaged = folder_ + "/history.json";
    // This is 2024-05-01 09:30:00 UTC, which gives the 20240501T093000Z in the names below.
    const Date when(1714555800);
    EXPECT_EQ(fileio::setAside(damaged, when), std::nullopt); // nothing there
    ASSERT_EQ(fileio::writeAtomically(damaged, "first", 0644), std::nullopt);
    EXPECT_EQ(fileio::setAside(damaged, when), damaged + ".damaged-20240501T093000Z");
    ASSERT_EQ(fileio::writeAtomically(damaged, "second", 0644), std::nullopt);
    // A different label makes a different name, so no counter is needed although the time is the
    // same.
    EXPECT_EQ(fileio::setAside(damaged, when, ".bad"), damaged + ".bad-20240501T093000Z");
    ASSERT_EQ(fileio::writeAtomically(damaged, "third", 0644), std::nullopt);
    // The name for this label and second is taken by "first", so "-2" is added. Overwriting it
    // would lose the earlier damaged copy, which the two reads below rule out.
    EXPECT_EQ(fileio::setAside(damaged, when), damaged + ".damaged-20240501T093000Z-2");
    EXPECT_FALSE(fileio::exists(damaged));
    EXPECT_EQ(fileio::readFile(damaged + ".damaged-20240501T093000Z"), "first");
    EXPECT_EQ(fileio::readFile(damaged + ".damaged-20240501T093000Z-2"), "third");
    // The file was written with 0644, so setting it aside also took away the access of group and
    // others.
    EXPECT_EQ(modeOf(damaged + ".damaged-20240501T093000Z-2"), 0600u);

    // A folder in the file's place is moved aside whole, private to the user.
    ASSERT_EQ(fileio::createFolders(damaged + "/inside", 0755), std::nullopt);
    // Sets the folder's own mode outright, so the 0700 checked below can come from setAside alone.
    ASSERT_EQ(chmod(damaged.c_str(), 0755), 0);
    // One second later the name is free again, so it carries no counter.
    EXPECT_EQ(fileio::setAside(damaged, when.adding(1)), damaged + ".damaged-20240501T093001Z");
    EXPECT_EQ(modeOf(damaged + ".damaged-20240501T093001Z"), 0700u);
    EXPECT_TRUE(fileio::isDirectory(damaged + ".damaged-20240501T093001Z/inside"));
}

TEST_F(FileIOTests, PrivateFolderIsMadeOrTightened) {
    const std::string made = folder_ + "/new/private";
    ASSERT_EQ(fileio::createPrivateFolder(made), std::nullopt);
    EXPECT_EQ(modeOf(made), 0700u);
    // Each mode opens the folder in another way, down to 0701, where others may merely pass
    // through. An existing folder must be brought back to 0700 from each, not accepted as it is.
    for (mode_t open : {0755u, 0750u, 0701u, 0777u}) {
        ASSERT_EQ(chmod(made.c_str(), open), 0);
        ASSERT_EQ(fileio::createPrivateFolder(made), std::nullopt);
        EXPECT_EQ(modeOf(made), 0700u) << std::oct << open;
    }
    EXPECT_EQ(modeOf(folder_ + "/new"), 0700u); // parents made on the way are private too
    ASSERT_EQ(fileio::writeAtomically(folder_ + "/file", "x"), std::nullopt);
    EXPECT_TRUE(fileio::createPrivateFolder(folder_ + "/file").has_value());
}

} // namespace
} // namespace tarvello
