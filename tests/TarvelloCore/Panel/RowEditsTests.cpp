/*
 * Checks how a result row becomes an edit of the settings: which folder it would exclude, and how
 * the lists of excluded folders and hidden results grow. Two helpers wrap a path in a file row or
 * an application row. The edit functions change the settings in place and return whether an entry
 * was added, so each list test checks both the return values and the final list.
 */
#include "Panel/RowEdits.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

Suggestion fileRow(const std::string& path, bool isDirectory = false) {
    return Suggestion{"f", "t", "", Suggestion::File{FileRecord::make(path, 0, Date(), isDirectory)}};
}

Suggestion appRow(const std::string& path) {
    return Suggestion{"a", "t", "", Suggestion::File{FileRecord::make(path, 0, Date(), false, std::nullopt, FileKind::app)}};
}

// A plain file stands for its parent folder, while a folder or an application stands for its own
// path. A trailing slash is dropped, so one folder has one spelling.
TEST(RowEditsTests, LeaveOutFolderMeansTheFolderItselfForFoldersAndApplications) {
    const std::string home = "/home/ann";
    struct Case {
        Suggestion row;
        std::optional<std::string> folder;
    } cases[] = {
        {fileRow("/a/b/c.txt"), "/a/b"},
        {fileRow("/home/ann/Projects/site", true), "/home/ann/Projects/site"},
        {fileRow("/home/ann/Projects/site/", true), "/home/ann/Projects/site"},
        {appRow("/usr/share/applications/gimp.desktop"), "/usr/share/applications/gimp.desktop"},
        // Never the home folder or the root, whichever way they are reached.
        {fileRow("/home/ann/notes.txt"), std::nullopt},
        {fileRow("/home/ann", true), std::nullopt},
        {fileRow("/home/ann/", true), std::nullopt},
        {fileRow("/vmlinuz"), std::nullopt},
        {fileRow("/", true), std::nullopt},
        {Suggestion{"calc", "2", "", Suggestion::Calculation{"2"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowedits::folderToLeaveOut(c.row, home), c.folder) << c.row.title;
    }
}

TEST(RowEditsTests, LeavingOutAddsEachFolderOnce) {
    TarvelloSettings settings;
    // Cleared first so that the final comparison sees only what this test adds.
    settings.excludedPaths.clear();
    EXPECT_TRUE(rowedits::leaveOutFolder(settings, fileRow("/a/b/c.txt"), "/home/ann"));
    // The second file has the same parent, "/a/b", which is already listed.
    EXPECT_FALSE(rowedits::leaveOutFolder(settings, fileRow("/a/b/d.txt"), "/home/ann"));
    EXPECT_FALSE(rowedits::leaveOutFolder(settings, fileRow("/home/ann/x.txt"), "/home/ann"));
    EXPECT_EQ(settings.excludedPaths, std::vector<std::string>{"/a/b"});
}

TEST(RowEditsTests, HidingAFileTwiceKeepsOneEntryAndOtherRowsChangeNothing) {
    TarvelloSettings settings;
    settings.hiddenResults.clear();
    EXPECT_TRUE(rowedits::hideResult(settings, fileRow("/a/b/c.txt")));
    EXPECT_FALSE(rowedits::hideResult(settings, fileRow("/a/b/c.txt")));
    // A hint carries no file path, so there is nothing to hide.
    EXPECT_FALSE(rowedits::hideResult(settings, Suggestion{"w", "Search", "", Suggestion::Hint{}}));
    EXPECT_EQ(settings.hiddenResults, std::vector<std::string>{"/a/b/c.txt"});
}

} // namespace
} // namespace tarvello
