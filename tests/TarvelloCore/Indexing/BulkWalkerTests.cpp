/*
 * Runs the folder walker over real temporary trees and checks which entries it visits, in what
 * order, and which folders it reports as unreadable. Most tests go through a reader that wraps the
 * system one, fails where told and records what was opened. walkAll gathers a walk's two callbacks
 * into a WalkLog, which the tests then search or compare as sorted relative paths. The visitor's
 * answer steers each walk: descend, skip one folder, or stop altogether.
 */
#include "Indexing/BulkWalker.h"

#include "Platform/FolderReader.h"
#include "TarvelloCore/Indexing/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace tarvello {
namespace {

using testing::TempTree;
using Decision = BulkWalker::Decision;

// The system reader with failures on demand, counting what it opens.
class FailingReader final : public FolderReader {
  public:
    std::set<std::string> failOpen;       // open paths that cannot be opened
    std::map<std::string, int> failAfter; // open path → entries listed before the listing breaks
    // Holds successful opens only, in order, so a test can show that a folder was left alone.
    std::vector<std::string> opened;
    int openNow = 0;
    int mostOpen = 0;

    bool open(const std::string& path, const std::optional<FileIdentity>& expected) override {
        // One reader has one current folder, so opening another replaces it and the count must
        // drop before it rises. After a failed open nothing is current.
        close();
        if (failOpen.count(path)) return false;
        if (!inner_->open(path, expected)) return false;
        opened.push_back(path);
        // Set only once the open has succeeded, so close() lowers the count only for folders that
        // raised it.
        current_ = path;
        listed_ = 0;
        mostOpen = std::max(mostOpen, ++openNow);
        return true;
    }
    Next next(FolderItem& item) override {
        auto it = failAfter.find(current_);
        // The limit is tested before the system reader is asked: with a limit of 2, two items pass
        // and the third call fails. A limit equal to the number of entries fails where the end
        // would have been.
        if (it != failAfter.end() && listed_ >= it->second) return Next::failed;
        auto n = inner_->next(item);
        if (n == Next::item) ++listed_;
        return n;
    }
    void close() override {
        // The current path doubles as the open flag, so closing twice counts once.
        if (!current_.empty()) --openNow;
        current_.clear();
        inner_->close();
    }
    void finish() override { inner_->finish(); }
    std::optional<FileIdentity> identity(const std::string& path) override { return inner_->identity(path); }

  private:
    std::unique_ptr<FolderReader> inner_ = makeSystemFolderReader();
    std::string current_;
    int listed_ = 0;
};

struct WalkLog {
    std::vector<BulkWalker::Entry> entries;
    std::vector<std::string> unreadable;

    // Cuts the root and its slash off each path: with the root /t/r, /t/r/a becomes a. The root
    // must therefore be the prefix the entries were reported under, without a trailing slash.
    // Sorting removes the file system's listing order, which tests cannot predict.
    std::vector<std::string> paths(const std::string& root) const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.path.substr(root.size() + 1));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The pointer leads into entries, so it lasts only as long as the log and while nothing is
    // added. A path that was not visited gives null.
    const BulkWalker::Entry* find(const std::string& path) const {
        for (const auto& e : entries)
            if (e.path == path) return &e;
        return nullptr;
    }
};

// Answers descend for every entry, files and links included, so whatever stays unentered is the
// walker's own decision or a failure.
WalkLog walkAll(FolderReader& reader, const std::string& root,
                std::optional<std::string> openPath = std::nullopt, bool* result = nullptr) {
    WalkLog log;
    bool r = BulkWalker::walk(
        reader, root, openPath, [&](const std::string& p) { log.unreadable.push_back(p); },
        [&](const BulkWalker::Entry& e) {
            log.entries.push_back(e);
            return Decision::descend;
        });
    if (result) *result = r;
    return log;
}

TEST(BulkWalkerTests, VisitsEveryEntryWithItsAttributes) {
    TempTree tree;
    tree.file("a.txt", "hello");
    tree.file("sub/b.md", "0123456789");
    tree.file("sub/deeper/c.txt");
    tree.folder("empty");
    // The first slot is the access time, left as it is by UTIME_OMIT. The second is the
    // modification time; 250'000'000 nanoseconds are a quarter second, a fraction a double holds
    // exactly, hence the .25 expected below.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("sub/b.md").c_str(), times, 0), 0);

    FailingReader reader;
    bool result = false;
    auto log = walkAll(reader, tree.root(), std::nullopt, &result);
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.unreadable.empty());
    EXPECT_EQ(log.paths(tree.root()), (std::vector<std::string>{"a.txt", "empty", "sub", "sub/b.md",
                                                                "sub/deeper", "sub/deeper/c.txt"}));

    auto* b = log.find(tree.path("sub/b.md"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "b.md");
    EXPECT_FALSE(b->isDirectory);
    EXPECT_EQ(b->size, 10);
    // Depth counts from 1 for entries directly in the root, so sub/b.md is at 2 and
    // sub/deeper/c.txt at 3.
    EXPECT_EQ(b->depth, 2);
    EXPECT_DOUBLE_EQ(b->modified.secondsSince1970, 1'700'000'000.25);
    auto* sub = log.find(tree.path("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isDirectory);
    // A folder's size is reported as 0, not as the size the file system gives the directory
    // itself.
    EXPECT_EQ(sub->size, 0);
    EXPECT_EQ(sub->depth, 1);
    EXPECT_EQ(log.find(tree.path("sub/deeper/c.txt"))->depth, 3);
    EXPECT_EQ(reader.mostOpen, 1);
}

TEST(BulkWalkerTests, ListsEachFolderWholeBeforeItsSubfoldersAndTheLastListedFirst) {
    TempTree tree;
    for (const char* f : {"x/1", "x/2", "y/1", "z/1", "z/sub/1"})
        tree.file(f);
    tree.file("top1");
    tree.file("top2");

    FailingReader reader;
    auto log = walkAll(reader, tree.root());
    // Entries of one folder arrive together, and the order of folders is the reverse
    // of their listing order below each parent.
    std::vector<std::string> parents;
    // A run of entries with the same parent collapses into one item. Should the walk return to a
    // folder later, its path would appear twice here and the set below would be smaller than the
    // list.
    for (const auto& e : log.entries) {
        std::string parent = e.path.substr(0, e.path.rfind('/'));
        if (parents.empty() || parents.back() != parent) parents.push_back(parent);
    }
    std::set<std::string> unique(parents.begin(), parents.end());
    EXPECT_EQ(unique.size(), parents.size()) << "a folder's entries were split";
    ASSERT_EQ(parents.front(), tree.root());
    std::vector<std::string> topFolders;
    for (const auto& e : log.entries)
        if (e.depth == 1 && e.isDirectory) topFolders.push_back(e.path);
    ASSERT_EQ(topFolders.size(), 3u);
    // The root's own listing is parents[0], so parents[1] is the first folder entered. It must be
    // the one listed last.
    EXPECT_EQ(parents[1], topFolders.back());
    // Every folder is opened once, after its parent.
    EXPECT_EQ(reader.opened.size(), 5u);
}

TEST(BulkWalkerTests, RootThatCannotBeOpenedIsReportedOnceAndTheWalkSucceeds) {
    TempTree tree;
    FailingReader reader;
    bool result = false;
    auto log = walkAll(reader, tree.path("missing"), std::nullopt, &result);
    // An unreadable root is no reason to return false; in these tests only a visitor answering
    // stop does that.
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(log.unreadable, std::vector<std::string>{tree.path("missing")});
}

TEST(BulkWalkerTests, RootThroughALinkIsReportedUnderTheGivenPath) {
    TempTree tree;
    tree.file("real/inner/f.txt");
    tree.link("alias", tree.path("real"));
    FailingReader reader;
    // A link given as the root is followed, unlike links met during the walk, and the paths keep
    // the link's name.
    auto log = walkAll(reader, tree.path("alias"));
    EXPECT_EQ(log.paths(tree.path("alias")), (std::vector<std::string>{"inner", "inner/f.txt"}));

    // Reported under the standardized root while opened through the configured form.
    auto viaOpenPath = walkAll(reader, tree.path("shown"), tree.path("alias/./"));
    EXPECT_EQ(viaOpenPath.paths(tree.path("shown")), (std::vector<std::string>{"inner", "inner/f.txt"}));
}

TEST(BulkWalkerTests, SymbolicLinksAreVisitedButNeverFollowed) {
    TempTree tree;
    TempTree outside;
    outside.file("secret/x.txt");
    tree.file("dir/file.txt");
    tree.link("toDir", tree.path("dir"));
    // The target holds a file, so following this link would add a path to the list below.
    tree.link("toOutside", outside.path("secret"));
    tree.link("dangling", tree.path("nothing"));

    FailingReader reader;
    auto log = walkAll(reader, tree.root());
    EXPECT_EQ(log.paths(tree.root()),
              (std::vector<std::string>{"dangling", "dir", "dir/file.txt", "toDir", "toOutside"}));
    for (const char* name : {"toDir", "toOutside", "dangling"}) {
        auto* e = log.find(tree.path(name));
        ASSERT_NE(e, nullptr) << name;
        EXPECT_TRUE(e->isSymlink) << name;
        EXPECT_FALSE(e->isDirectory) << name;
    }
    // A link left alone is not an unreadable folder, not even the dangling one.
    EXPECT_TRUE(log.unreadable.empty());
}

TEST(BulkWalkerTests, AFolderSwappedForALinkOrAnotherFolderIsNotEntered) {
    TempTree tree;
    TempTree outside;
    outside.file("linked/private.txt");
    outside.file("other/elsewhere.txt");
    tree.file("a/inside.txt");
    tree.file("b/inside.txt");
    tree.file("z.txt");

    WalkLog log;
    // The root has exactly three entries, so the third visit at depth 1 comes after both folders
    // were seen, in whatever order they are listed.
    int topLevel = 0;
    BulkWalker::walk(
        tree.root(), std::nullopt, [&](const std::string& p) { log.unreadable.push_back(p); },
        [&](const BulkWalker::Entry& e) {
            log.entries.push_back(e);
            // Once the root is listed, before its folders are opened: "a" becomes a
            // link to a folder elsewhere and "b" becomes a different folder.
            if (e.depth == 1 && ++topLevel == 3) {
                std::filesystem::rename(tree.path("a"), outside.path("a-old"));
                std::filesystem::create_directory_symlink(outside.path("linked"), tree.path("a"));
                std::filesystem::rename(tree.path("b"), outside.path("b-old"));
                // The new "b" is a real folder under the same name, so only its identity tells it
                // from the one that was listed.
                std::filesystem::rename(outside.path("other"), tree.path("b"));
            }
            return Decision::descend;
        });
    // Both folders stay in the log because they were visited before the swap. Neither private.txt
    // nor elsewhere.txt may appear, and each refused folder is reported as unreadable.
    EXPECT_EQ(log.paths(tree.root()), (std::vector<std::string>{"a", "b", "z.txt"}));
    std::sort(log.unreadable.begin(), log.unreadable.end());
    EXPECT_EQ(log.unreadable, (std::vector<std::string>{tree.path("a"), tree.path("b")}));
}

// Reads Linux's list of this process's descriptors. The iterator's own descriptor is part of each
// count, so two counts remain comparable.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(BulkWalkerTests, TreesDeeperThanPathMaxAreWalkedToTheBottom) {
    TempTree tree;
    tree.file("side/top.txt");
    // 30 folders of 200 characters: the bottom's path is some 6,000 bytes long. A second
    // branch of 70 short folders starts on the third level, deeper than the reader keeps
    // descriptors for, so its way back up to the first branch starts from the root.
    const std::vector<std::string> first = testing::deepChain(tree.root(), 30, 200, "bottom.txt");
    const std::vector<std::string> second = testing::deepChain(first[2], 70, 60, "second.txt");
    // With their slashes, 30 names of 200 characters take 6,030 bytes. The second branch takes 603
    // for its first three levels and 4,270 for 70 names of 60. Both pass Linux's limit of 4,096,
    // so no single system call could take either path whole.
    ASSERT_GT(first.back().size(), std::size_t(PATH_MAX));
    ASSERT_GT(second.back().size(), std::size_t(PATH_MAX));

    FailingReader reader;
    const std::size_t openBefore = openDescriptors();
    bool result = false;
    const WalkLog log = walkAll(reader, tree.root(), std::nullopt, &result);
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.unreadable.empty());
    EXPECT_EQ(openDescriptors(), openBefore); // nothing held once the walk is over
    // Two entries for side and its file, 30 folders and a file on the first branch, 70 folders and
    // a file on the second.
    EXPECT_EQ(log.entries.size(), 2u + 31u + 71u);
    for (const std::string& folder : first)
        EXPECT_NE(log.find(folder), nullptr) << folder.size();
    const BulkWalker::Entry* bottom = log.find(first.back() + "/bottom.txt");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->depth, 31);
    EXPECT_FALSE(bottom->isDirectory);
    const BulkWalker::Entry* deepest = log.find(second.back() + "/second.txt");
    ASSERT_NE(deepest, nullptr);
    // The second branch hangs below level 3, so its file is at 3 + 70 + 1.
    EXPECT_EQ(deepest->depth, 74);
    EXPECT_NE(log.find(tree.path("side/top.txt")), nullptr);
}

TEST(BulkWalkerTests, PackagesAreVisitedButNeverWalkedInto) {
    TempTree tree;
    // Each folder holds something, so entering a package would show in the list. ".bundle" has
    // nothing before its dot, which makes it a hidden folder rather than a package, and it is
    // walked.
    for (const char* p : {"Report.pages/inner.txt", "Photos Library.photoslibrary/db", "Tool.APP/Contents",
                          ".bundle/walked.txt", "plain.folder/walked.txt"})
        tree.file(p);
    tree.file("file.app"); // a file with a package extension is just a file

    FailingReader reader;
    auto log = walkAll(reader, tree.root());
    EXPECT_EQ(log.paths(tree.root()),
              (std::vector<std::string>{".bundle", ".bundle/walked.txt", "Photos Library.photoslibrary",
                                        "Report.pages", "Tool.APP", "file.app", "plain.folder",
                                        "plain.folder/walked.txt"}));
    EXPECT_TRUE(log.find(tree.path("Tool.APP"))->isPackage);
    EXPECT_TRUE(log.find(tree.path("Report.pages"))->isPackage);
    EXPECT_FALSE(log.find(tree.path(".bundle"))->isPackage);
    EXPECT_TRUE(log.find(tree.path(".bundle"))->isHidden);
    EXPECT_FALSE(log.find(tree.path("file.app"))->isPackage);
}

TEST(BulkWalkerTests, PackageNames) {
    // Case is ignored and only the last extension counts. A name needs text on both sides of that
    // dot, so ".bundle" and "name." are no packages, and neither is "app", which has no dot.
    struct Case {
        const char* name;
        bool package;
    } cases[] = {{"Report.pages", true},  {"Tool.APP", true},  {"x.plugin-bundle", true},
                 {"a.b.XCodeProj", true}, {".bundle", false},  {"app", false},
                 {"name.", false},        {"notes.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(BulkWalker::isPackageName(c.name), c.package) << c.name;
    // Pins the size of the list, so adding or dropping an extension means changing this number
    // too.
    EXPECT_EQ(BulkWalker::packageExtensions().size(), 53u);
}

TEST(BulkWalkerTests, SkipLeavesAFolderUnopenedAndStopEndsTheWalkAtOnce) {
    TempTree tree;
    tree.file("skipped/a.txt");
    tree.file("other/b.txt");
    tree.file("other/c.txt");

    FailingReader reader;
    std::vector<std::string> seen;
    bool result = BulkWalker::walk(reader, tree.root(), std::nullopt, {}, [&](const BulkWalker::Entry& e) {
        seen.push_back(e.name);
        return e.name == "skipped" ? Decision::skip : Decision::descend;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(std::count(reader.opened.begin(), reader.opened.end(), tree.path("skipped")), 0);
    // The four are skipped, other, b.txt and c.txt. The skipped folder is itself visited; only its
    // content is left out.
    EXPECT_EQ(seen.size(), 4u);

    FailingReader stopping;
    int visits = 0;
    result = BulkWalker::walk(stopping, tree.root(), std::nullopt, {}, [&](const BulkWalker::Entry&) {
        ++visits;
        return Decision::stop;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(visits, 1);
    // Only the root was opened, and although its listing was cut short the walk still has to close
    // it.
    EXPECT_EQ(stopping.opened.size(), 1u);
    EXPECT_EQ(stopping.openNow, 0);
}

TEST(BulkWalkerTests, UnreadableFolderIsReportedOnceAndTheRestIsWalked) {
    TempTree tree;
    tree.file("locked/hidden-from-us.txt");
    tree.file("open/seen.txt");

    FailingReader reader;
    // The refusal comes from the reader rather than from file permissions, which a privileged user
    // would bypass.
    reader.failOpen.insert(tree.path("locked"));
    bool result = false;
    auto log = walkAll(reader, tree.root(), std::nullopt, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(log.unreadable, std::vector<std::string>{tree.path("locked")});
    // The locked folder still counts as visited, because its parent listed it before the open
    // failed.
    EXPECT_EQ(log.paths(tree.root()), (std::vector<std::string>{"locked", "open", "open/seen.txt"}));
}

TEST(BulkWalkerTests, ListingThatBreaksOffKeepsWhatWasVisitedAndWalksFoldersFoundBeforeIt) {
    TempTree tree;
    tree.file("d1/x.txt");
    tree.file("d2/y.txt");
    tree.file("f.txt");

    // Learn the listing order first, then break off after the second entry.
    FailingReader probe;
    // Listing order belongs to the file system, so this relies on an unchanged folder being listed
    // in the same order twice.
    auto order = walkAll(probe, tree.root());
    std::vector<std::string> topLevel;
    for (const auto& e : order.entries)
        if (e.depth == 1) topLevel.push_back(e.name);
    ASSERT_EQ(topLevel.size(), 3u);

    FailingReader reader;
    reader.failAfter[tree.root()] = 2;
    auto log = walkAll(reader, tree.root());
    // The root is reported although it could be opened and two of its entries were delivered.
    EXPECT_EQ(log.unreadable, std::vector<std::string>{tree.root()});
    std::vector<std::string> expected;
    // Should the order be f.txt, d1, d2, the result is f.txt, d1 and d1/x.txt: d2 was never
    // listed, so nothing below it can be reached.
    for (int i = 0; i < 2; ++i) {
        expected.push_back(topLevel[i]);
        if (topLevel[i] == "d1") expected.push_back("d1/x.txt");
        if (topLevel[i] == "d2") expected.push_back("d2/y.txt");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(log.paths(tree.root()), expected);
}

} // namespace
} // namespace tarvello
