// The inotify watcher on real folders: batches of real changes, new folders
// watched as they appear, the root flag, and the start from a stored identifier.
// Waits are for things to arrive, with generous limits; nothing is timed.

#include "Platform/Linux/InotifyWatcher.h"

#include "Indexing/EventCounter.h"
#include "Support/Paths.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace tarvello {
namespace {

using testing::TempTree;

constexpr double kWait = 20.0; // seconds before giving up on a batch

class BatchLog {
  public:
    void add(const EventBatch& batch) {
        {
            std::lock_guard hold(lock_);
            batches_.push_back(batch);
        }
        changed_.notify_all();
    }
    // Waits until some batch satisfies `wanted`; returns it.
    std::optional<EventBatch> waitFor(const std::function<bool(const EventBatch&)>& wanted) {
        std::unique_lock hold(lock_);
        std::optional<EventBatch> found;
        changed_.wait_for(hold, std::chrono::duration<double>(kWait), [&] {
            for (const auto& batch : batches_)
                if (wanted(batch)) {
                    found = batch;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<EventBatch> all() {
        std::lock_guard hold(lock_);
        return batches_;
    }
    void clear() {
        std::lock_guard hold(lock_);
        batches_.clear();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<EventBatch> batches_;
};

bool holds(const EventBatch& batch, const std::string& path) {
    return std::find(batch.paths.begin(), batch.paths.end(), path) != batch.paths.end();
}

// Points the link at `target` as `ln -sfn` does: a new link renamed over the old one.
void pointAt(const std::string& link, const std::string& target) {
    std::filesystem::create_directory_symlink(target, link + ".new");
    std::filesystem::rename(link + ".new", link);
}

// A new file in the folder, named after `name` and a number of its own.
std::string fileIn(const std::string& folder, const std::string& name) {
    static int n = 0;
    const std::string path = folder + "/" + name + std::to_string(++n) + ".txt";
    std::ofstream(path) << name;
    return path;
}

class InotifyWatcherTest : public ::testing::Test {
  protected:
    TempTree tree;
    BatchLog log;
    std::shared_ptr<EventCounter> counter = std::make_shared<EventCounter>();

    std::unique_ptr<InotifyWatcher> watch(std::vector<std::string> paths, double latency = 0.3,
                                          std::uint64_t since = FileWatcher::sinceNow,
                                          FileWatcher::FolderFilter filter = {}) {
        FileWatcher::Options options;
        options.paths = std::move(paths);
        options.handler = [this](const EventBatch& batch) { log.add(batch); };
        options.since = since;
        options.counter = counter;
        options.latency = latency;
        options.watchFolder = std::move(filter);
        auto watcher = std::make_unique<InotifyWatcher>(std::move(options));
        watcher->start();
        return watcher;
    }
};

TEST(InotifyWatcherFlags, TranslatesTheKernelsNotices) {
    using F = EventBatch::Flag;
    struct Case {
        std::uint32_t mask;
        bool root;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {IN_CREATE, false, F::itemCreated | F::itemIsFile},
        {IN_CREATE | IN_ISDIR, false, F::itemCreated | F::itemIsDir},
        {IN_DELETE, false, F::itemRemoved | F::itemIsFile},
        {IN_MOVED_FROM, false, F::itemRenamed | F::itemIsFile},
        {IN_MOVED_TO | IN_ISDIR, false, F::itemRenamed | F::itemIsDir},
        {IN_MODIFY, false, F::itemModified | F::itemIsFile},
        {IN_CLOSE_WRITE, false, F::itemModified | F::itemIsFile},
        {IN_ATTRIB, false, F::itemMetadata | F::itemIsFile},
        {IN_Q_OVERFLOW, true, F::mustScanSubDirs | F::kernelDropped},
        {IN_DELETE_SELF, true, F::rootChanged},
        {IN_MOVE_SELF, true, F::rootChanged},
        {IN_UNMOUNT, true, F::rootChanged},
        {IN_DELETE_SELF, false, 0},
        {IN_MOVE_SELF, false, 0},
        {IN_UNMOUNT, false, F::mustScanSubDirs},
        {IN_IGNORED, true, 0},
        {IN_OPEN, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InotifyWatcher::flagsFor(c.mask, c.root), c.flags) << std::hex << c.mask;
}

TEST_F(InotifyWatcherTest, ChangesArriveAsOneClassifiedBatch) {
    const std::string root = tree.folder("Root");
    const std::string old = tree.file("Root/old.txt", "first");
    const std::string gone = tree.file("Root/gone.txt");
    auto watcher = watch({root}, 1.0);
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));

    const std::string created = tree.file("Root/new.txt", "hello");
    std::ofstream(old, std::ios::app) << " and more";
    const std::string renamed = root + "/renamed.txt";
    std::filesystem::rename(old, renamed);
    std::filesystem::remove(gone);

    auto batch = log.waitFor([](const EventBatch&) { return true; });
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::set<std::string>(batch->paths.begin(), batch->paths.end()),
              (std::set<std::string>{created, old, renamed, gone}));
    EXPECT_TRUE(batch->rescanPaths.empty());
    EXPECT_FALSE(batch->fullRescan);
    EXPECT_GT(batch->newest, 0u);
    EXPECT_LE(batch->newest, counter->current());
}

TEST_F(InotifyWatcherTest, NewFoldersAreWatchedAsTheyAppear) {
    const std::string root = tree.folder("Root");
    auto watcher = watch({root});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));

    // An empty new folder is a plain change; what is made in it later is seen.
    const std::string folder = tree.folder("Root/Projects");
    auto first = log.waitFor([&](const EventBatch& b) { return holds(b, folder); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->rescanPaths.empty());
    const std::string inner = tree.file("Root/Projects/plan.txt");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, inner); }));

    // A folder that arrives full (moved in) is rescanned, and its folders watched.
    tree.file("Outside/Album/Day/photo.jpg");
    const std::string arrived = root + "/Album";
    std::filesystem::rename(tree.path("Outside/Album"), arrived);
    auto moved = log.waitFor([&](const EventBatch& b) { return holds(b, arrived); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->rescanPaths, (std::vector<std::string>{arrived}));
    const std::string deeper = tree.file("Root/Album/Day/second.jpg");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, deeper); }));
    EXPECT_EQ(watcher->watchedFolderCount(), 4u); // Root, Projects, Album, Day

    // A folder moved away is no longer watched.
    std::filesystem::rename(arrived, tree.path("Outside/Album"));
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) {
        return holds(b, arrived) && std::count(b.paths.begin(), b.paths.end(), arrived) == 1 &&
               b.rescanPaths.empty();
    }));
    EXPECT_EQ(watcher->watchedFolderCount(), 2u);
}

TEST_F(InotifyWatcherTest, FoldersDeeperThanPathMaxAreWatchedToo) {
    const std::string root = tree.folder("Root");
    const std::vector<std::string> chain = testing::deepChain(root, 30, 200, "bottom.txt");
    ASSERT_GT(chain.back().size(), std::size_t(PATH_MAX));
    auto watcher = watch({root});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    EXPECT_EQ(watcher->watchedFolderCount(), 31u);

    // A new folder down there is watched as it appears, and what is made in it is seen.
    const std::string deepest = chain.back();
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 0; level < chain.size() && fd >= 0; ++level) {
        const int child = ::openat(fd, chain[level].substr(chain[level].rfind('/') + 1).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "new", 0755), 0);
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, deepest + "/new"); }));
    const int inner = ::openat(fd, "new", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inner, 0);
    const int file = ::openat(inner, "made.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(inner);
    ::close(fd);
    EXPECT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, deepest + "/new/made.txt"); }));
    EXPECT_EQ(watcher->watchedFolderCount(), 32u);
}

TEST_F(InotifyWatcherTest, DeletingTheRootRaisesTheRootFlag) {
    const std::string root = tree.folder("Drive");
    tree.file("Drive/Music/song.mp3");
    auto watcher = watch({root});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    std::filesystem::remove_all(root);
    auto batch = log.waitFor([](const EventBatch& b) { return b.fullRescan; });
    ASSERT_TRUE(batch);
    EXPECT_TRUE(holds(*batch, root));
}

TEST_F(InotifyWatcherTest, ARootThatGoesAwayAndComesBackIsWatchedAgain) {
    const std::string root = tree.folder("Outer/Root");
    tree.file("Outer/Root/Sub/old.txt");
    auto watcher = watch({root});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    const auto fullRescanOfRoot = [&](const EventBatch& b) { return b.fullRescan && holds(b, root); };

    // Each way of losing the root, and of bringing it back with something in it.
    struct Round {
        const char* what;
        std::function<void()> loseIt, bringItBack;
    };
    const std::vector<Round> rounds = {
        {"deleted and made again", [&] { std::filesystem::remove_all(root); },
         [&] { tree.file("Outer/Root/Sub/new.txt"); }},
        {"its parent deleted, the path made again", [&] { std::filesystem::remove_all(tree.path("Outer")); },
         [&] { tree.file("Outer/Root/Sub/new.txt"); }},
        {"moved away and back", [&] { std::filesystem::rename(root, tree.path("Outer/Elsewhere")); },
         [&] { std::filesystem::rename(tree.path("Outer/Elsewhere"), root); }},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        round.loseIt();
        ASSERT_TRUE(log.waitFor(fullRescanOfRoot)) << "the root's loss is reported";
        log.clear();
        round.bringItBack();
        // The comeback asks for the full rescan that finds what the folder holds now.
        ASSERT_TRUE(log.waitFor(fullRescanOfRoot)) << "the root's return is reported";
        // And from then on its changes arrive, in the root and in its folders.
        const std::string later = tree.file("Outer/Root/later.txt");
        ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, later); }));
        const std::string deeper = tree.file("Outer/Root/Sub/deeper.txt");
        ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, deeper); }));
        EXPECT_EQ(watcher->watchedFolderCount(), 2u); // Root and Sub
        log.clear();
    }
}

TEST_F(InotifyWatcherTest, ARootThatIsALinkIsWatchedWhereItLeadsAfterItChanges) {
    namespace fs = std::filesystem;
    tree.file("Place/other/Sub/old.txt");
    tree.file("Place/other2/Sub/two.txt");
    const std::string root = tree.path("Place/root");
    fs::create_directory_symlink("other", root);
    auto watcher = watch({root});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));

    // Each way the root's path comes to lead to another folder: what is done (after a
    // loss that is reported first, when there is one), where the path leads then and
    // the folder it led to before, if that is still there.
    struct Round {
        const char* what;
        std::function<void()> loseIt, change;
        std::string leadsTo, ledTo;
    };
    const auto pointAt = [&](const char* target) {
        // As `ln -sfn` does: a new link renamed over the old one.
        fs::create_directory_symlink(target, tree.path("Place/root.new"));
        fs::rename(tree.path("Place/root.new"), root);
    };
    const std::vector<Round> rounds = {
        {"re-pointed", {}, [&] { pointAt("other2"); }, tree.path("Place/other2"), tree.path("Place/other")},
        {"removed and made again to lead elsewhere",
         {},
         [&] {
             fs::remove(root);
             fs::create_directory_symlink("other", root);
         },
         tree.path("Place/other"),
         tree.path("Place/other2")},
        {"its target deleted and made again", [&] { fs::remove_all(tree.path("Place/other")); },
         [&] { tree.file("Place/other/Sub/again.txt"); }, tree.path("Place/other"), ""},
        {"replaced by a folder",
         {},
         [&] {
             fs::remove(root);
             tree.file("Place/root/Sub/new.txt");
         },
         root,
         tree.path("Place/other")},
        {"the folder replaced by a link",
         {},
         [&] {
             fs::rename(root, tree.path("Place/former"));
             fs::create_directory_symlink("other2", root);
         },
         tree.path("Place/other2"),
         tree.path("Place/former")},
    };
    int n = 0;
    const auto fileIn = [&n](const std::string& folder, const char* name) {
        const std::string path = folder + "/" + name + std::to_string(++n) + ".txt";
        std::ofstream(path) << name;
        return path;
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        if (round.loseIt) {
            round.loseIt();
            ASSERT_TRUE(
                log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, round.leadsTo); }));
            log.clear();
        }
        round.change();
        // The full rescan that walks the root where it leads now is asked for.
        ASSERT_TRUE(
            log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, round.leadsTo); }));
        log.clear();
        // From then on the changes of the new tree arrive, and none of the old one: the
        // old tree's change is made first, so it would come no later than the new ones.
        const std::string stale = round.ledTo.empty() ? "" : fileIn(round.ledTo, "stale");
        const std::string later = fileIn(round.leadsTo, "later");
        const std::string deeper = fileIn(round.leadsTo + "/Sub", "deeper");
        ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, later); }));
        ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, deeper); }));
        for (const EventBatch& batch : log.all())
            EXPECT_FALSE(!stale.empty() && holds(batch, stale)) << "the old tree is still watched";
        EXPECT_EQ(watcher->watchedFolderCount(), 2u); // the new tree's top and its Sub
        log.clear();
    }
}

TEST_F(InotifyWatcherTest, RootsThatOverlapThroughLinksKeepWhatTheOthersStillWatch) {
    namespace fs = std::filesystem;
    const std::string top = tree.folder("Top");
    const std::string sub = tree.folder("Top/sub");
    const std::string deep = tree.folder("Top/sub/deep");
    const std::string other = tree.folder("Other");
    const std::string first = tree.path("b");
    const std::string second = tree.path("c");
    fs::create_directory_symlink(sub, first);
    fs::create_directory_symlink(sub, second);
    auto watcher = watch({top, first, second});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    EXPECT_EQ(watcher->watchedFolderCount(), 3u); // Top, sub and deep, each once

    // A change in the shared folder arrives once, by its real path.
    const std::string shared = fileIn(deep, "shared");
    auto batch = log.waitFor([&](const EventBatch& b) { return holds(b, shared); });
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::count(batch->paths.begin(), batch->paths.end(), shared), 1);
    log.clear();

    // Each link lets go of the shared folder in turn: the root that holds the folder
    // (and the other link while it still leads there) keeps watching all of it.
    for (const std::string& link : {first, second}) {
        SCOPED_TRACE(link);
        pointAt(link, other);
        ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, sub); }));
        const std::string inOther = fileIn(other, "other");
        const std::string inSub = fileIn(sub, "sub");
        const std::string inDeep = fileIn(deep, "deep");
        for (const std::string& path : {inOther, inSub, inDeep})
            EXPECT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, path); })) << path;
        EXPECT_EQ(watcher->watchedFolderCount(), 4u); // Top, sub, deep and Other
        log.clear();
    }

    // The root that holds the folder is itself let go of: the link into it keeps its
    // tree, and the rest of the old one is watched no more.
    watcher->stop();
    const std::string holder = tree.path("a");
    fs::create_directory_symlink(top, holder);
    pointAt(first, sub);
    auto holderWatcher = watch({holder, first});
    ASSERT_TRUE(holderWatcher->waitUntilWatching(kWait));
    EXPECT_EQ(holderWatcher->watchedFolderCount(), 3u);
    log.clear();
    pointAt(holder, other);
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, top); }));
    const std::string stale = fileIn(top, "stale");
    const std::string kept = fileIn(deep, "kept");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, kept); }));
    for (const EventBatch& b : log.all())
        EXPECT_FALSE(holds(b, stale)) << "the old tree is still watched";
    EXPECT_EQ(holderWatcher->watchedFolderCount(), 3u); // sub, deep and Other
}

TEST_F(InotifyWatcherTest, ALinkRootPointedAtTheWholeDiskAndBackKeepsNoWatchOutsideItsTree) {
    namespace fs = std::filesystem;
    const std::string own = tree.folder("Own/Sub");
    const std::string beside = tree.folder("Beside");
    const std::string root = tree.path("docs");
    fs::create_directory_symlink("Own", root);
    // The disk's folders off the way down to this test's tree are passed over, so that the
    // whole disk costs only the folders on that way and the tree itself.
    const std::string top = tree.root();
    auto watcher = watch({root}, 0.3, FileWatcher::sinceNow, [top](const std::string& folder) {
        return paths::isSameOrUnder(top, folder) || paths::isSameOrUnder(folder, top);
    });
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    EXPECT_EQ(watcher->watchedFolderCount(), 2u);

    pointAt(root, "/");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, "/"); }));
    const std::string seen = fileIn(beside, "seen");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, seen); }));
    EXPECT_GT(watcher->watchedFolderCount(), 4u);
    log.clear();

    pointAt(root, "Own");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, tree.path("Own")); }));
    EXPECT_EQ(watcher->watchedFolderCount(), 2u) << "the whole disk's watches are kept";
    log.clear();
    const std::string stale = fileIn(beside, "stale");
    const std::string later = fileIn(own, "later");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, later); }));
    for (const EventBatch& b : log.all())
        EXPECT_FALSE(holds(b, stale)) << "changes from all over the disk still arrive";
}

TEST_F(InotifyWatcherTest, ALinkRootIntoTheKernelsFoldersIsRefusedAsThePathTypedIs) {
    namespace fs = std::filesystem;
    const std::string plain = tree.folder("Plain");
    tree.folder("Own/Sub");
    // Each of the three, through a link to a folder inside it.
    for (const char* target : {"/proc/self", "/sys/kernel/mm", "/dev"}) {
        SCOPED_TRACE(target);
        const std::string root = tree.path("docs");
        fs::remove(root);
        fs::create_directory_symlink(target, root);
        auto watcher = watch({root, plain});
        ASSERT_TRUE(watcher->waitUntilWatching(kWait));
        EXPECT_EQ(watcher->watchedFolderCount(), 1u); // Plain only
    }

    // A folder of files in memory under /dev: its changes never arrive, and a link
    // re-pointed there lets go of the tree it led to.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    testing::TempTree memory("/dev/shm");
    const std::string inMemory = memory.folder("Docs");
    const std::string root = tree.path("docs");
    pointAt(root, inMemory);
    auto watcher = watch({root, plain});
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    EXPECT_EQ(watcher->watchedFolderCount(), 1u);
    const std::string unseen = fileIn(inMemory, "unseen");
    const std::string sentinel = fileIn(plain, "sentinel");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, sentinel); }));

    pointAt(root, "Own");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, tree.path("Own")); }));
    EXPECT_EQ(watcher->watchedFolderCount(), 3u);
    log.clear();
    pointAt(root, inMemory);
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, tree.path("Own")); }));
    EXPECT_EQ(watcher->watchedFolderCount(), 1u);
    const std::string unseenToo = fileIn(inMemory, "unseen");
    const std::string sentinelToo = fileIn(plain, "sentinel");
    ASSERT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, sentinelToo); }));
    for (const EventBatch& b : log.all()) {
        EXPECT_FALSE(holds(b, unseen));
        EXPECT_FALSE(holds(b, unseenToo));
    }
}

TEST_F(InotifyWatcherTest, AFolderThatCannotBeReadAtStartIsWatchedOnceItCanBe) {
    namespace fs = std::filesystem;
    // Each way a folder can be closed to this user at start: the folder closed, the root
    // given, the folder it leads to, and whether opening the closed folder brings a full
    // rescan of the root (else a rescan of that folder alone).
    struct Round {
        const char* what;
        std::string closed, root, real;
        bool wholeRoot;
    };
    const std::vector<Round> rounds = {
        {"the root's folder", tree.path("One/Root"), tree.path("One/Root"), tree.path("One/Root"), true},
        {"a folder above the root", tree.path("Two/Locked"), tree.path("Two/Locked/Root"),
         tree.path("Two/Locked/Root"), true},
        {"a folder above where the root's link leads", tree.path("Three/Locked"), tree.path("Three/docs"),
         tree.path("Three/Locked/Target"), true},
        {"a folder in the root", tree.path("Four/Root/Inner"), tree.path("Four/Root"), tree.path("Four/Root"),
         false},
    };
    tree.folder("One/Root/Sub");
    tree.folder("Two/Locked/Root/Sub");
    tree.folder("Three/Locked/Target/Sub");
    fs::create_directory_symlink("Locked/Target", tree.path("Three/docs"));
    tree.folder("Four/Root/Inner/Sub");
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        ASSERT_EQ(::chmod(round.closed.c_str(), 0), 0);
        const bool ran = testing::runWithoutRightsOverride([&] {
            const int fd = ::open(round.closed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                GTEST_SKIP() << "running with rights that pass over file modes";
            }
            auto watcher = watch({round.root});
            ASSERT_TRUE(watcher->waitUntilWatching(kWait));
            EXPECT_EQ(watcher->watchedFolderCount(), round.wholeRoot ? 0u : 1u);

            ASSERT_EQ(::chmod(round.closed.c_str(), 0755), 0);
            if (round.wholeRoot) {
                ASSERT_TRUE(
                    log.waitFor([&](const EventBatch& b) { return b.fullRescan && holds(b, round.real); }));
            } else {
                ASSERT_TRUE(log.waitFor([&](const EventBatch& b) {
                    return b.rescanPaths == std::vector<std::string>{round.closed};
                }));
            }
            // From then on its changes arrive, down to its folders.
            const std::string later = fileIn((round.wholeRoot ? round.real : round.closed) + "/Sub", "later");
            EXPECT_TRUE(log.waitFor([&](const EventBatch& b) { return holds(b, later); }));
        });
        ::chmod(round.closed.c_str(), 0755);
        ASSERT_TRUE(ran) << "the rights could not be given up";
        log.clear();
    }
}

TEST_F(InotifyWatcherTest, AStartFromAStoredIdentifierAsksForAFullRescan) {
    const std::string root = tree.folder("Root");
    auto watcher = watch({root}, 0.3, 41);
    auto batch = log.waitFor([](const EventBatch&) { return true; });
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->fullRescan);
    EXPECT_EQ(batch->newest, 42u); // numbering goes on after the stored identifier
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    const std::string later = tree.file("Root/later.txt");
    auto next = log.waitFor([&](const EventBatch& b) { return holds(b, later); });
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->fullRescan);
    EXPECT_GT(next->newest, 42u);
}

TEST_F(InotifyWatcherTest, FoldersTheFilterRefusesAreNotWatched) {
    const std::string root = tree.folder("Root");
    tree.folder("Root/src");
    tree.folder("Root/node_modules/pkg");
    auto watcher = watch({root}, 0.3, FileWatcher::sinceNow, [](const std::string& folder) {
        return folder.find("/node_modules") == std::string::npos;
    });
    ASSERT_TRUE(watcher->waitUntilWatching(kWait));
    EXPECT_EQ(watcher->watchedFolderCount(), 2u);
}

TEST_F(InotifyWatcherTest, NothingToWatchStartsNothing) {
    auto watcher = watch({});
    EXPECT_FALSE(watcher->waitUntilWatching(0.01));
    watcher->stop();
    watcher->stop(); // stopping twice is harmless
    EXPECT_EQ(watcher->watchedFolderCount(), 0u);
}

} // namespace
} // namespace tarvello
