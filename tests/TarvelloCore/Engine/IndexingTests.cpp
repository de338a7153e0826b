// The engine's indexing end to end: a real index in a temporary data folder, real folders
// walked by the real scanner, and (where events matter) the real file watcher.

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Indexing/CatchUpLedger.h"
#include "Indexing/ExtractionGuard.h"
#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "TarvelloCore/Engine/EngineTestSupport.h"
#include "TarvelloCore/Indexing/DocumentFixtures.h"
#include "TarvelloCore/Indexing/ProcessProbe.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/OwnMountNamespace.h"
#include "TarvelloCore/Support/WaitingPipeWriter.h"
#include "TarvelloCore/Support/WithoutRightsOverride.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// Shared ground for the tests: each puts folders under a temporary home, makes a SearchEngine over
// them, lets its queued work finish with settle() and asks the index which paths it holds. Tests
// that set realWatcher do so before the engine is made; their changes arrive from another thread,
// so they poll with eventually(). The others drive the engine by hand: they take scheduled work
// from the recording timers and run it, hand over events themselves, or edit the settings.
class IndexingTest : public EngineTest {
  protected:
    // A folder under the temporary home with some files in it.
    std::string folder(const std::string& name, const std::vector<std::string>& fileNames = {}) {
        // Missing parents are made too, so "a/sub" or ".local/share/applications" needs one call,
        // and a folder that already exists is kept with what it holds. Tests also call this to
        // make a removed folder afresh under the same path.
        const std::string path = files.file(name);
        fs::create_directories(path);
        // The contents repeat the file's name, so a word of the name is found in the text as well.
        for (const std::string& file : fileNames)
            fileio::writeAtomically(path + "/" + file, "some words about " + file);
        return path;
    }

    // Roots may be absolute or start with "~/"; both forms are used below, while the checks ask
    // for absolute paths. Drives stay off unless a test turns them on, as the one about mount
    // changes does.
    TarvelloSettings settingsFor(std::vector<std::string> roots) {
        TarvelloSettings settings;
        settings.roots = std::move(roots);
        settings.indexExternalDrives = false;
        return settings;
    }

    // Looks for the exact path as the index spells it: a file under a link root is asked for by
    // the link's path, not by the path the link leads to. The lock is needed because the engine
    // uses the same reader from other threads.
    static bool indexed(SearchEngine& engine, const std::string& path) {
        std::lock_guard lock(engine.readerLock());
        return engine.reader().contains(path);
    }

    // Points the link at `target` as `ln -sfn` does: a new link renamed over the old one.
    static void pointAt(const std::string& link, const std::string& target) {
        // A symlink cannot be created over an existing name, so the new one is made beside it
        // first. The rename then swaps it in with no moment at which the link is missing, and
        // frees the ".new" name for the next call.
        fs::create_directory_symlink(target, link + ".new");
        fs::rename(link + ".new", link);
    }

    // Waits (for events that arrive on the watcher's thread) until `done` holds.
    template <class Test> bool eventually(SearchEngine& engine, Test done) {
        // 400 rounds with a pause of 25 ms make about 10 seconds, plus the time spent settling.
        // Settling comes before the test in each round, so that batches already delivered are in
        // the index when `done` looks.
        for (int i = 0; i < 400; ++i) {
            settle(engine);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Running out of time is reported, not failed here, so the caller can choose: ASSERT where
        // later steps build on the change, EXPECT where they do not.
        return false;
    }
};

// The files exist before the start, so the walk alone has to bring them in. The root is given as
// "~/docs" and the rows are checked under the full path.
TEST_F(IndexingTest, FirstStartWalksFillsTheIndexAndRecordsThePosition) {
    const std::string docs = folder("docs", {"alpha.txt", "beta.md"});
    auto engine = makeEngine();
    engine->start(settingsFor({"~/docs"}));
    settle(*engine);

    EXPECT_TRUE(indexed(*engine, docs + "/alpha.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/beta.md"));
    // The number is written out on purpose of the check: raising the content version means
    // changing it here and in the test that starts from version 2.
    EXPECT_EQ(defaults->getInt(SearchEngine::contentVersionKey), 3);
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey)) << "the complete walk settles the ledger";
    // The stored fingerprint must equal the one the engine computes for its present settings,
    // since a later start can only tell from it whether the recorded position still applies.
    EXPECT_EQ(defaults->getString(CatchUpLedger::fingerprintKey), engine->currentFingerprint());
    EXPECT_NE(engine->status().find("items indexed"), std::string::npos) << engine->status();
}

// Follows one file through its life with the engine running. Each step waits for the one before
// it, so a failure points at the kind of event that was missed.
TEST_F(IndexingTest, CreatedRenamedAndDeletedFilesReachTheIndexThroughEvents) {
    realWatcher = true;
    const std::string docs = folder("docs", {"keep.txt"});
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/keep.txt"));

    fileio::writeAtomically(docs + "/fresh.txt", "new");
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/fresh.txt"); }));

    fs::rename(docs + "/fresh.txt", docs + "/renamed.txt");
    // Both halves are awaited together: a rename has to add the new path and drop the old one, and
    // the two may reach the index at different moments.
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, docs + "/renamed.txt") && !indexed(*engine, docs + "/fresh.txt");
    }));

    fs::remove(docs + "/renamed.txt");
    ASSERT_TRUE(eventually(*engine, [&] { return !indexed(*engine, docs + "/renamed.txt"); }));
    // The neighbour that was left alone still has its row, so the removal took one file and not
    // the folder's contents.
    EXPECT_TRUE(indexed(*engine, docs + "/keep.txt"));
    engine->stopIndexing();
}

TEST_F(IndexingTest, ARootDeletedAndMadeAgainIsIndexedAsItIsNow) {
    realWatcher = true;
    const std::string docs = folder("docs", {"old.txt"});
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/old.txt"));

    // The folder made next has the same path but is a different directory, so a watch held on the
    // removed one cannot report on it. The engine has to notice the path coming back, drop the old
    // rows and walk again.
    fs::remove_all(docs);
    folder("docs", {"new.txt"});
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, docs + "/new.txt") && !indexed(*engine, docs + "/old.txt");
    }));
    // The new folder is watched: what is made in it later is found too.
    fileio::writeAtomically(docs + "/later.txt", "made later");
    EXPECT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/later.txt"); }));
    engine->stopIndexing();
}

TEST_F(IndexingTest, ARootThatIsALinkIsIndexedWhereItLeadsAfterItChanges) {
    realWatcher = true;
    folder("other", {"first.txt"});
    folder("other2", {"second.txt"});
    const std::string root = files.file("root");
    // The target is relative, so it is resolved from the folder the link lies in and leads to the
    // "other" made above. The rows are expected under the link's own path, as in root/first.txt.
    fs::create_directory_symlink("other", root);
    auto engine = makeEngine();
    engine->start(settingsFor({root}));
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, root + "/first.txt"));

    // Re-pointed as `ln -sfn` does: the other folder's files are found under the root,
    // and those of the folder it led to before are gone.
    fs::create_directory_symlink("other2", files.file("root.new"));
    fs::rename(files.file("root.new"), root);
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, root + "/second.txt") && !indexed(*engine, root + "/first.txt");
    }));

    // Replaced by a folder of its own, with new files.
    fs::remove(root);
    // The path changes its kind here, from a link to a real folder. Rows that came through the
    // link must go, although the files they stood for still exist in "other2".
    folder("root", {"own.txt"});
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, root + "/own.txt") && !indexed(*engine, root + "/second.txt");
    }));
    // The new folder is watched: what is made in it later is found too.
    fileio::writeAtomically(root + "/later.txt", "made later");
    EXPECT_TRUE(eventually(*engine, [&] { return indexed(*engine, root + "/later.txt"); }));
    engine->stopIndexing();
}

TEST_F(IndexingTest, AFolderReachedThroughTwoRootsIsKeptUnderEachAndStaysWatched) {
    realWatcher = true;
    const std::string a = folder("a", {"top.txt"});
    const std::string sub = folder("a/sub", {"both.txt"});
    const std::string c = folder("c", {"elsewhere.txt"});
    const std::string b = files.file("b");
    // One directory on disk now has two paths, a/sub and b. A file in it needs a row under each,
    // so both.txt is expected twice, and a single change has to be applied to both rows.
    fs::create_directory_symlink(sub, b);
    auto engine = makeEngine();
    engine->start(settingsFor({a, b}));
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, sub + "/both.txt"));
    ASSERT_TRUE(indexed(*engine, b + "/both.txt"));

    // Changes in the shared folder reach its rows under both roots.
    fileio::writeAtomically(sub + "/new.txt", "new");
    EXPECT_TRUE(eventually(
        *engine, [&] { return indexed(*engine, sub + "/new.txt") && indexed(*engine, b + "/new.txt"); }));
    fs::remove(sub + "/both.txt");
    EXPECT_TRUE(eventually(
        *engine, [&] { return !indexed(*engine, sub + "/both.txt") && !indexed(*engine, b + "/both.txt"); }));
    folder("outside/Album", {"photo.txt"});
    // Moving a folder in changes only the entry "Album"; photo.txt was inside beforehand and
    // causes no event of its own. Its rows can only come from walking the folder, once for each
    // root that reaches it.
    fs::rename(files.file("outside/Album"), sub + "/Album");
    EXPECT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, sub + "/Album/photo.txt") && indexed(*engine, b + "/Album/photo.txt");
    })) << "a folder moved in full is walked under both";

    // The link re-pointed: its rows follow it, and the folder the other root holds is still watched.
    pointAt(b, c);
    // The wait covers the new rows and the loss of the old ones, so what follows looks at the
    // state after the link's change was fully handled.
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, b + "/elsewhere.txt") && !indexed(*engine, b + "/new.txt");
    }));
    // Root b gave up this directory but root a still covers it. Dropping the rows or the watch by
    // directory instead of by root would lose new.txt here, or the files made next.
    EXPECT_TRUE(indexed(*engine, sub + "/new.txt"));
    fileio::writeAtomically(sub + "/later.txt", "made later");
    // Album was added by the walk of a moved folder, so this checks that the walk also set up
    // watching below sub, and that this outlived the link's change.
    fileio::writeAtomically(sub + "/Album/deeper.txt", "made later");
    EXPECT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, sub + "/later.txt") && indexed(*engine, sub + "/Album/deeper.txt");
    }));
    engine->stopIndexing();
}

TEST_F(IndexingTest, ALinkRootIntoTheKernelsFoldersIsRefusedAsThePathTypedIs) {
    realWatcher = true;
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    // The folder lies below /dev but is an ordinary writable one, so its files could be indexed if
    // the root were judged by the link's own harmless-looking path.
    TempTree memory("/dev/shm");
    const std::string inMemory = memory.folder("Docs");
    memory.file("Docs/in-memory.txt", "words");
    const std::string own = folder("own", {"own.txt"});
    const std::string docs = files.file("docs");
    fs::create_directory_symlink(inMemory, docs);
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/in-memory.txt"));
    // Neither spelling may appear: not the path through the link, and not the path it leads to.
    EXPECT_FALSE(indexed(*engine, inMemory + "/in-memory.txt"));

    // Pointing the link at an ordinary folder first shows that this root is followed at all. It
    // also puts a row in the index whose removal can be awaited in the next step.
    pointAt(docs, own);
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/own.txt"); }));
    // Pointed there again: what it held is no longer under it, and nothing there is taken.
    pointAt(docs, inMemory);
    // Once own.txt is gone, the second change of the link has been handled. Only then does the
    // absence of in-memory.txt mean that it was refused and not merely late.
    EXPECT_TRUE(eventually(*engine, [&] { return !indexed(*engine, docs + "/own.txt"); }));
    EXPECT_FALSE(indexed(*engine, docs + "/in-memory.txt"));
    engine->stopIndexing();
}

TEST_F(IndexingTest, ARootThatCannotBeReadAtStartIsIndexedOnceItCanBe) {
    realWatcher = true;
    const std::string docs = folder("docs", {"old.txt"});
    // With mode 0 the folder can be neither listed nor entered by its owner, though it is still
    // there and its path can be looked up.
    ASSERT_EQ(::chmod(docs.c_str(), 0), 0);
    // File modes do not hold back a process with root's rights, so the body runs with those given
    // up. The result says whether that worked; it is checked at the end, apart from the
    // expectations inside.
    const bool ran = runWithoutRightsOverride([&] {
        // Tries the modes out: if the closed folder opens all the same, the test would prove
        // nothing and is skipped. The return leaves only this lambda, and the mode is still put
        // back after it.
        const int fd = ::open(docs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            GTEST_SKIP() << "running with rights that pass over file modes";
        }
        auto engine = makeEngine();
        engine->start(settingsFor({docs}));
        settle(*engine);
        EXPECT_FALSE(indexed(*engine, docs + "/old.txt"));

        // Opening the folder up creates nothing in it, so no event names old.txt. The change of
        // rights itself must lead to a scan, and to a watch that then reports later.txt.
        ASSERT_EQ(::chmod(docs.c_str(), 0755), 0);
        EXPECT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/old.txt"); }));
        fileio::writeAtomically(docs + "/later.txt", "made later");
        EXPECT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/later.txt"); }));
        engine->stopIndexing();
    });
    ::chmod(docs.c_str(), 0755);
    EXPECT_TRUE(ran) << "the rights could not be given up";
}

TEST_F(IndexingTest, AFolderToSearchThatAppearsWhileRunningIsWatchedAndScanned) {
    realWatcher = true;
    // Each way a chosen folder can be out of reach at start, and how it comes: the roots it
    // gives, what is done before the start, and what makes it appear.
    struct Way {
        // One case of the table. `what` labels failures, `before` runs ahead of the engine's start
        // and `appear` while it is running. Each root must end up holding first.txt, the file the
        // checks look for.
        const char* what;
        std::vector<std::string> roots;
        std::function<void()> before, appear;
    };
    // The paths are named outside the table because its lambdas capture them by reference and run
    // later; they must outlive it.
    const std::string made = files.file("made");
    const std::string renamed = files.file("renamed");
    const std::string linked = files.file("linked");
    const std::string closedParent = files.file("deep/x");
    const std::string link = files.file("lk");
    const std::string closedOnTheWay = files.file("p1");
    const std::vector<Way> ways = {
        {"made",
         {made},
         [] {},
         [&] {
             // The file follows the folder at once, perhaps before a watch on the new folder is in
             // place. A watch alone could miss it, so the folder has to be scanned when it
             // appears.
             fs::create_directory(made);
             fileio::writeAtomically(made + "/first.txt", "made first");
         }},
        {"renamed into place",
         {renamed},
         [&] { folder("staging", {"first.txt"}); },
         [&] { fs::rename(files.file("staging"), renamed); }},
        {"linked into place",
         {linked},
         [&] { folder("linkTarget", {"first.txt"}); },
         [&] { fs::create_directory_symlink("linkTarget", linked); }},
        // Two folders to search share the closed folder above them.
        {"below a folder that could not be read",
         {files.file("deep/x/y"), files.file("deep/x/z")},
         [&] {
             // The two roots themselves stay open; it is x above them that is closed. From outside
             // it cannot even be told whether y and z exist, so the engine has to wait on x, and
             // opening it must bring both.
             folder("deep/x/y", {"first.txt"});
             folder("deep/x/z", {"first.txt"});
             ASSERT_EQ(::chmod(closedParent.c_str(), 0), 0);
         },
         [&] { ASSERT_EQ(::chmod(closedParent.c_str(), 0755), 0); }},
        {"a link whose way passes a folder that could not be read",
         {link},
         [&] {
             // The link lies in an open folder and can be read, but following it fails at p1. What
             // has to be waited for is therefore a folder that appears nowhere in the root's own
             // path.
             folder("p1/p2/target", {"first.txt"});
             fs::create_directory_symlink("p1/p2/target", link);
             ASSERT_EQ(::chmod(closedOnTheWay.c_str(), 0), 0);
         },
         [&] { ASSERT_EQ(::chmod(closedOnTheWay.c_str(), 0755), 0); }},
    };
    // One engine serves the whole table: it starts with six roots, one for each way and two for
    // the shared closed folder. Every `before` has to run ahead of that start.
    std::vector<std::string> roots;
    for (const Way& way : ways) {
        way.before();
        roots.insert(roots.end(), way.roots.begin(), way.roots.end());
    }
    const bool ran = runWithoutRightsOverride([&] {
        // As in the test above, a closed folder that can be opened means the modes are not
        // enforced, and the cases with chmod would prove nothing.
        const int fd = ::open(closedParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            GTEST_SKIP() << "running with rights that pass over file modes";
        }
        auto engine = makeEngine();
        engine->start(settingsFor(roots));
        settle(*engine);
        // One way after the other, each on the engine the ways before it left.
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            // Checked just before the change, so a later success is owed to this way's own
            // `appear` and not to one that ran earlier.
            for (const std::string& root : way.roots)
                EXPECT_FALSE(indexed(*engine, root + "/first.txt"));
            way.appear();
            EXPECT_TRUE(eventually(*engine, [&] {
                // Every root of the way has to arrive. For the folder closed above y and z,
                // bringing only one of them is a failure.
                return std::all_of(way.roots.begin(), way.roots.end(), [&](const std::string& root) {
                    return indexed(*engine, root + "/first.txt");
                });
            }));
            // From then on it is watched: what is made in it is found as it is made.
            for (const std::string& root : way.roots)
                fileio::writeAtomically(root + "/later.txt", "made later");
            EXPECT_TRUE(eventually(*engine, [&] {
                return std::all_of(way.roots.begin(), way.roots.end(), [&](const std::string& root) {
                    return indexed(*engine, root + "/later.txt");
                });
            }));
        }
        engine->stopIndexing();
    });
    ::chmod(closedParent.c_str(), 0755);
    ::chmod(closedOnTheWay.c_str(), 0755);
    EXPECT_TRUE(ran) << "the rights could not be given up";
}

TEST_F(IndexingTest, AFolderToSearchThatAMountFillsIsWatchedAndScanned) {
    realWatcher = true;
    // A folder to search that is a mount point, and one that holds one, both empty at start
    // (their drive not mounted); external drives are off.
    const std::string point = folder("point");
    const std::string holder = folder("holder");
    const std::string inner = folder("holder/inner");
    const std::string drive = folder("drive", {"first.txt"});
    const std::string other = folder("other", {"second.txt"});
    std::string why;
    // Mounts made in a mount namespace of its own are not seen by the rest of the system. Where
    // that cannot be set up, the body is not run and `why` carries the reason for the skip.
    const bool ran = runInOwnMountNamespace(
        [&] {
            auto engine = makeEngine();
            engine->start(settingsFor({point, holder}));
            settle(*engine);
            // A bind mount shows the contents of "drive" at "point" without creating anything
            // there, so no event names first.txt. The engine has to learn of the mount itself and
            // scan what it covers.
            ASSERT_EQ(::mount(drive.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0);
            // This mount lies inside a root instead of being one. It has to be followed although
            // external drives are off, since it fills a folder the user chose to search.
            ASSERT_EQ(::mount(other.c_str(), inner.c_str(), nullptr, MS_BIND, nullptr), 0);
            EXPECT_TRUE(eventually(*engine, [&] {
                return indexed(*engine, point + "/first.txt") && indexed(*engine, inner + "/second.txt");
            }));
            // From then on what is made on the mounted drives is found as it is made.
            fileio::writeAtomically(point + "/later.txt", "made later");
            fileio::writeAtomically(inner + "/later.txt", "made later");
            EXPECT_TRUE(eventually(*engine, [&] {
                return indexed(*engine, point + "/later.txt") && indexed(*engine, inner + "/later.txt");
            }));

            // Unmounted and mounted again: watched again as well.
            ASSERT_EQ(::umount2(point.c_str(), 0), 0);
            // Work caused by the unmount is finished before the next mount. Otherwise the two
            // changes could be seen as one, and the second mount would not be tested as a new one.
            settle(*engine);
            ASSERT_EQ(::mount(drive.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0);
            settle(*engine);
            // Written only after the second mount has settled, so a scan at mount time cannot have
            // found it and it takes a live watch.
            fileio::writeAtomically(point + "/again.txt", "made after the second mount");
            EXPECT_TRUE(eventually(*engine, [&] { return indexed(*engine, point + "/again.txt"); }));
            engine->stopIndexing();
            ::umount2(point.c_str(), MNT_DETACH);
            ::umount2(inner.c_str(), MNT_DETACH);
        },
        why);
    if (!ran) GTEST_SKIP() << "cannot mount here: " << why;
}

TEST_F(IndexingTest, ARestartCatchesUpWithChangesMadeWhileStopped) {
    realWatcher = true;
    const std::string docs = folder("docs", {"old.txt", "gone.txt"});
    {
        auto engine = makeEngine();
        engine->start(settingsFor({docs}));
        settle(*engine);
        ASSERT_TRUE(indexed(*engine, docs + "/gone.txt"));
        engine->stopIndexing();
    }
    // No engine exists at this moment, so no event for these two changes will ever be delivered.
    // The second start has to find them by itself, the added file as well as the missing one.
    fs::remove(docs + "/gone.txt");
    fileio::writeAtomically(docs + "/added.txt", "while nobody watched");

    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    ASSERT_TRUE(eventually(*engine, [&] {
        return indexed(*engine, docs + "/added.txt") && !indexed(*engine, docs + "/gone.txt");
    }));
    EXPECT_TRUE(indexed(*engine, docs + "/old.txt"));
    engine->stopIndexing();
}

// "~/Applications" stands for the user's XDG application folder, inside the hidden ".local".
class UserApplicationFolder : public ApplicationFolders {
  public:
    explicit UserApplicationFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::vector<std::string>> foldersFor(std::string_view root) const override {
        // There are three kinds of answer: a list of folders for the application root, an empty
        // list for any other portable name, which has no folder here, and nullopt for a root that
        // is an ordinary folder. The exact name is tested first so that the general test cannot
        // claim it.
        if (root == "~/Applications") return std::vector<std::string>{folder_};
        if (isPortableName(root)) return std::vector<std::string>{};
        return std::nullopt;
    }

  private:
    std::string folder_;
};

TEST_F(IndexingTest, ApplicationsFollowChangesAndAreShownAndFoundByTheirName) {
    realWatcher = true;
    const std::string apps = folder(".local/share/applications");
    const std::string downloads = folder("Downloads");
    EngineServices s = services();
    s.applicationFolders = std::make_shared<UserApplicationFolder>(apps);
    s.appNames = std::make_shared<DesktopAppDisplayNames>("");
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    TarvelloSettings settings = settingsFor({"~/Applications", "~/Downloads"});
    settings.fallbackKeywords = {};
    engine->start(settings);
    settle(*engine);

    const std::string entry = "[Desktop Entry]\nType=Application\nName=Fake Fox Browser\n"
                              "Comment=Browse the World Wide Web\nExec=true\n";
    // Both launchers have the same file name and the same text. Only the folder differs, so any
    // difference in how they are shown comes from where they lie.
    const std::string app = apps + "/firefox-fake.desktop";
    const std::string stray = downloads + "/firefox-fake.desktop";
    fileio::writeAtomically(app, entry);
    fileio::writeAtomically(stray, entry);
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, app) && indexed(*engine, stray); }));

    // Typed words of the shown name find the application, shown as the desktop shows it.
    const std::vector<Suggestion> rows = engine->prepareSearch("fox browser", settings, std::nullopt)();
    // Keeps path and visible text of the file rows, as "title | subtitle", so that one comparison
    // checks both. Rows with another payload are passed over.
    std::vector<std::pair<std::string, std::string>> shown;
    for (const Suggestion& row : rows)
        if (const auto* file = std::get_if<Suggestion::File>(&row.payload))
            shown.emplace_back(file->record.path, row.title + " | " + row.subtitle);
    // Stops the test when nothing was found, since front() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(),
              std::make_pair(app, std::string("Fake Fox Browser | Browse the World Wide Web")));
    // A downloaded launcher is an ordinary file: found (if at all) by its text, never shown as
    // the application it claims to be.
    for (const auto& [path, text] : shown) {
        // A condition and not a demand: the search may leave the downloaded copy out, but if it is
        // listed, it must be under its file name and path.
        if (path == stray) {
            EXPECT_EQ(text, "firefox-fake.desktop | ~/Downloads/firefox-fake.desktop");
        }
    }

    fs::remove(app);
    ASSERT_TRUE(eventually(*engine, [&] { return !indexed(*engine, app); }));
    engine->stopIndexing();
}

// The command-line search reads the names the engine saved: written once they are loaded,
// again once enough changes have settled, and when the engine goes.
TEST_F(IndexingTest, TheNamesAreSavedForTheCommandLineOnceEnoughChangesSettle) {
    const std::string docs = folder("docs", {"alpha.txt", "amber.txt"});
    // Reads the names from the file on disk, as another process would, and not from the engine's
    // memory. A file that cannot be read counts as not having the word.
    auto savedHas = [&](const std::string& word) {
        auto saved = nameindexfile::read(data.file(nameindexfile::fileName), data.file("index.db"),
                                         std::numeric_limits<std::int64_t>::max());
        return saved && !saved->names->search(word, 5, true, true, Date(kNow)).empty();
    };
    // Does by hand what the timer would do: takes the waiting look and runs it. Calling this
    // repeatedly works only because each look schedules the next, which the assertion checks.
    auto look = [&](SearchEngine& engine) {
        std::function<void()> work = takeWork(namesCheck());
        ASSERT_TRUE(work) << "a look is always scheduled";
        work();
        settle(engine);
    };

    EngineServices withSmallBatches = services();
    // Two changes are enough to write the file again. The walk of alpha.txt and amber.txt reaches
    // that; beta.txt alone makes one and does not; bravo.txt makes the second, and both names are
    // written.
    withSmallBatches.namesFileChanges = 2;
    auto engine = SearchEngine::create(ClipPolicy(), std::move(withSmallBatches));
    engine->start(settingsFor({docs}));
    settle(*engine);
    ASSERT_TRUE(fs::exists(data.file(nameindexfile::fileName))) << "saved once loaded";
    EXPECT_FALSE(savedHas("alpha")) << "the first walk came after the load";

    // A look compares with the one before it. The first still sees the walk's changes as new and
    // waits; the second finds nothing changed since and writes. That is why looks come in pairs
    // below.
    look(*engine);
    EXPECT_FALSE(savedHas("alpha")) << "the names changed since the last look";
    look(*engine);
    EXPECT_TRUE(savedHas("alpha")) << "settled";

    addFile(*engine, "beta.txt");
    look(*engine);
    look(*engine);
    EXPECT_FALSE(savedHas("beta")) << "one change is not enough to write the file again";
    addFile(*engine, "bravo.txt");
    look(*engine);
    look(*engine);
    EXPECT_TRUE(savedHas("bravo"));

    // One change is below the limit of two and no look follows, so only the engine's end can bring
    // this name into the file.
    addFile(*engine, "cedar.txt");
    engine.reset();
    EXPECT_TRUE(savedHas("cedar")) << "saved when the engine went";

    // The next start finds its names in that file and does not write them again.
    struct stat before {};
    // The names alone could not show a needless write, because a file written again from the same
    // index would hold the same ones. The inode number tells whether another file has taken its
    // place.
    ASSERT_EQ(::stat(data.file(nameindexfile::fileName).c_str(), &before), 0);
    auto restarted = makeEngine();
    restarted->start(settingsFor({docs}));
    settle(*restarted);
    struct stat after {};
    ASSERT_EQ(::stat(data.file(nameindexfile::fileName).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged file is not written again at a start";
    EXPECT_TRUE(savedHas("cedar"));
}

// A name removed leaves the names file at the next look once the names settled, however few
// changes there were: a folder taken out of the settings, and a file deleted.
TEST_F(IndexingTest, RemovedNamesLeaveTheNamesFileSoonAfter) {
    const std::string docs = folder("docs", {"alpha.txt", "wombatdiary.txt"});
    const std::string secret = folder("secret", {"quokkaplan.txt", "quokkalist.txt"});
    // Searches the raw bytes and not the parsed names, so a removed name left behind anywhere in
    // the file would still be found. A missing file reads as empty text, which the checks for
    // present names below rule out.
    auto savedBytes = [&] { return fileio::readFile(data.file(nameindexfile::fileName)).value_or(""); };
    auto look = [&](SearchEngine& engine) {
        std::function<void()> work = takeWork(namesCheck());
        ASSERT_TRUE(work) << "a look is always scheduled";
        work();
        settle(engine);
    };
    const TarvelloSettings both = settingsFor({docs, secret});
    {
        // The first engine exists only to leave a names file with everything in it, so that the
        // second starts from a file that really holds the names to be removed.
        auto first = makeEngine();
        first->start(both);
        settle(*first);
    } // the names are saved when the engine goes
    auto engine = makeEngine();
    engine->start(both);
    settle(*engine);
    ASSERT_NE(savedBytes().find("quokkaplan"), std::string::npos);
    ASSERT_NE(savedBytes().find("wombatdiary"), std::string::npos);

    const TarvelloSettings docsOnly = settingsFor({docs});
    // Taking out this folder removes only a few names, and the number of changes that triggers a
    // write was not lowered here. The file must be written again because names were removed, not
    // because there were many.
    engine->settingsChanged(both, docsOnly);
    settle(*engine);
    ASSERT_FALSE(indexed(*engine, secret + "/quokkaplan.txt"));
    look(*engine);
    look(*engine);
    EXPECT_EQ(savedBytes().find("quokka"), std::string::npos) << "the names of the folder taken out";

    fs::remove(docs + "/wombatdiary.txt");
    // This test does not use the real watcher, so deleting the file on disk does not reach the
    // index. The row is removed directly, on the index queue, where the writer is used.
    engine->indexQueue().sync([&] { engine->writer().remove(docs + "/wombatdiary.txt"); });
    look(*engine);
    look(*engine);
    EXPECT_EQ(savedBytes().find("wombatdiary"), std::string::npos) << "the name of the file deleted";
    // Guards against passing with an empty or missing file: the name that was not removed is still
    // there.
    EXPECT_NE(savedBytes().find("alpha"), std::string::npos);
}

// A walk's log is cut back when the walk ends, and a log that later writes left large is cut
// back at the next regular look (every few seconds), so that an idle index keeps no large
// log on disk until the program quits.
TEST_F(IndexingTest, AnIdleIndexKeepsNoLargeLog) {
    // Thousands of rows make the walk write a sizeable log, so there is something to cut back when
    // it ends.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("note " + std::to_string(i) + ".txt");
    const std::string docs = folder("docs", names);
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    std::int64_t log = -1;
    // The writer belongs to the index queue; sync() runs the question there and waits, so `log` is
    // set when the next line reads it.
    engine->indexQueue().sync([&] { log = engine->writer().logBytes(); });
    EXPECT_LE(log, SearchEngine::idleLogBytes) << "after the walk";

    // 8 MB written outside a walk: less than SQLite copies on its own, so the log keeps it.
    engine->indexQueue().sync([&] {
        FileIndex& writer = engine->writer();
        writer.execute("CREATE TABLE IF NOT EXISTS bulk(data BLOB)");
        for (int i = 0; i < 8; ++i)
            writer.execute("INSERT INTO bulk VALUES(randomblob(1000000))");
        log = writer.logBytes();
    });
    // Eight blobs of 1,000,000 bytes are 8,000,000 bytes before SQLite adds its own page and frame
    // data, so the log has to be larger than that. Without this check the last one could pass on a
    // log that was small already.
    ASSERT_GT(log, 8'000'000);
    // The look that saves the names also sees to the log; there is no separate timer to take here.
    std::function<void()> look = takeWork(namesCheck());
    ASSERT_TRUE(look) << "a look is always scheduled";
    look();
    settle(*engine);
    engine->indexQueue().sync([&] { log = engine->writer().logBytes(); });
    EXPECT_LE(log, SearchEngine::idleLogBytes) << "at the next look";
}

TEST_F(IndexingTest, AFailedEventBatchIsFollowedSoonByTheFullWalkItOwes) {
    const std::string docs = folder("docs", {"a.txt"});
    EngineServices s = services();
    // Keeps the handler the engine gives its watcher, so the test can play the watcher itself and
    // decide when a batch arrives and what position it carries.
    FileWatcher::Handler deliver;
    s.makeWatcher = [&](FileWatcher::Options options) -> std::unique_ptr<FileWatcher> {
        deliver = options.handler;
        return std::make_unique<SilentWatcher>();
    };
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    engine->start(settingsFor({docs}));
    settle(*engine);
    ASSERT_TRUE(deliver);
    // The ledger has to be clean at this point, or the pending mark expected after the failed
    // batch could be left over from the start.
    ASSERT_FALSE(defaults->has(CatchUpLedger::pendingKey));

    // The index takes no new rows for a while (as with a full disk).
    engine->indexQueue().sync([&] {
        // A temporary trigger belongs to the writer's own connection and makes an insert into
        // `files` fail with an error while reading still works. The index stays usable and only
        // this batch is lost.
        engine->writer().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON files "
                                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    });
    const std::string added = docs + "/added.txt";
    fileio::writeAtomically(added, "new words");
    EventBatch batch;
    batch.paths = {added};
    // The position the batch would advance to. It must not be recorded as done, because a later
    // start would then pass over the lost file.
    batch.newest = 7;
    deliver(batch);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, added));
    EXPECT_TRUE(defaults->has(CatchUpLedger::pendingKey)) << "the position must not move past the batch";
    // The timer only records what it was asked for, so the 30 seconds are checked without waiting
    // for them, and the walk runs when the test takes it.
    EXPECT_EQ(failedBatchWalk().scheduled, 1);
    EXPECT_EQ(failedBatchWalk().delay, std::chrono::seconds(30));

    // A second failure while the walk waits does not push the walk back.
    batch.newest = 8;
    deliver(batch);
    settle(*engine);
    EXPECT_EQ(failedBatchWalk().scheduled, 1);

    // The obstacle has to go before the walk runs, since the walk inserts into the same table and
    // would be refused as well.
    engine->indexQueue().sync([&] { engine->writer().execute("DROP TRIGGER refuse"); });
    std::function<void()> walk = takeWork(failedBatchWalk());
    ASSERT_TRUE(walk);
    walk();
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, added)) << "the walk finds what the batch lost";
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey)) << "the complete walk settles the ledger";

    // Once it has run, a later failure schedules a walk again.
    engine->indexQueue().sync([&] {
        engine->writer().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON files "
                                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    });
    // A new file is needed: the trigger refuses inserts only, and added.txt already has its row
    // from the walk.
    fileio::writeAtomically(docs + "/later.txt", "more");
    batch.paths = {docs + "/later.txt"};
    batch.newest = 9;
    deliver(batch);
    settle(*engine);
    EXPECT_EQ(failedBatchWalk().scheduled, 2);
    engine->stopIndexing();
    EXPECT_FALSE(takeWork(failedBatchWalk())) << "stopping drops the waiting walk";
}

TEST_F(IndexingTest, AnIndexOfAnOlderContentVersionIsEmptiedAndWalkedAgain) {
    const std::string docs = folder("docs", {"a.txt"});
    // Stored before the engine is made, so the start meets an index that claims to be one version
    // behind.
    defaults->setInt(SearchEngine::contentVersionKey, 2);
    auto engine = makeEngine();
    const std::string stale = addFile(*engine, "stale.txt"); // a row no walk would remove
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, stale));
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    // The new version is recorded once the index is filled again; otherwise the next start would
    // empty it once more.
    EXPECT_EQ(defaults->getInt(SearchEngine::contentVersionKey), 3);
}

TEST_F(IndexingTest, EmptyingALargeIndexMergesItsFullText) {
    const std::string docs = folder("docs", {"a.txt"});
    defaults->setInt(SearchEngine::contentVersionKey, 2);
    auto engine = makeEngine();
    // Counts the blocks in which SQLite's FTS5 keeps its index. Deleting rows does not shrink this
    // by itself, as deletions are first recorded as further entries, so a clear drop means that a
    // merge took place.
    auto pages = [&] {
        std::int64_t count = -1;
        engine->indexQueue().sync([&] {
            FileIndex::Statement statement = engine->writer().prepared("SELECT count(*) FROM fts_data");
            while (statement.step())
                count = statement.integer(0);
        });
        return count;
    };
    engine->indexQueue().sync([&] {
        engine->writer().beginBatch();
        // Exactly as many rows as must be removed before a merge is due. They are written in one
        // batch, and their paths do not exist on disk, so the walk cannot bring them back.
        for (std::int64_t i = 0; i < SearchEngine::mergeAfterRemovedRows; ++i) {
            engine->writer().upsert(
                FileRecord::make("/old/note " + std::to_string(i) + ".txt", 1, Date(kNow)),
                "minutes of meeting " + std::to_string(i));
        }
        engine->writer().commitBatch();
    });
    const std::int64_t full = pages();

    engine->start(settingsFor({docs})); // an older content version: every row goes
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    // The count of removals starts again at a merge, so zero shows that it ran after the last row
    // went.
    engine->indexQueue().sync([&] { EXPECT_EQ(engine->writer().removedSinceMerge(), 0); });
    // Less than a tenth may remain: with 500 blocks before, 49 would pass and 50 would not, as 50
    // * 10 is not below 500.
    EXPECT_LT(pages() * 10, full) << "the removed rows' entries are gone from the full-text index";
}

TEST_F(IndexingTest, ExcludingAFolderTypedLooselyRemovesItsRowsForGood) {
    const std::string docs = folder("docs", {"open.txt"});
    folder("docs/private", {"secret-plan.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({"~/docs"});
    engine->start(before);
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/private/secret-plan.txt"));

    TarvelloSettings after = before;
    // Taken apart by text, "." falls away, "other/.." cancels out and the last slash is dropped,
    // which leaves "~/docs/private". There is no docs/other on disk, so asking the file system to
    // resolve the path would fail.
    after.excludedPaths = {"~/docs/./other/../private/"};
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/private/secret-plan.txt"));
    // The folder has a row of its own besides those of its files, and that goes too.
    EXPECT_FALSE(indexed(*engine, docs + "/private"));
    EXPECT_TRUE(indexed(*engine, docs + "/open.txt"));

    engine->rebuild(after); // a walk from nothing leaves it out too
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/private/secret-plan.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/open.txt"));
}

TEST_F(IndexingTest, RemovingANestedRootKeepsTheFilesTheOuterRootCovers) {
    const std::string docs = folder("docs", {"outer.txt"});
    folder("docs/work", {"inner.txt"});
    const std::string other = folder("other", {"elsewhere.txt"});
    auto engine = makeEngine();
    // The file inner.txt lies under two of these roots but has one path and so one row. Dropping
    // "~/docs/work" must take away only what no remaining root covers.
    const TarvelloSettings before = settingsFor({"~/docs", "~/docs/work", "~/other"});
    engine->start(before);
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/work/inner.txt"));

    const TarvelloSettings after = settingsFor({"~/docs"});
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/work/inner.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/outer.txt"));
    EXPECT_FALSE(indexed(*engine, other + "/elsewhere.txt")) << "a dropped root on its own is removed";
}

// Rows taken out of the index leave it behind the stored position: before they go, the file
// owes a walk, so a start after a crash walks even if the settings file still names the old
// folders (a large settings record is written in the background, perhaps not yet).
TEST_F(IndexingTest, RowsTakenOutOweAWalkInTheFileBeforeTheyGo) {
    const std::string docs = folder("docs", {"kept.txt"});
    const std::string other = folder("other", {"elsewhere.txt"});
    const TarvelloSettings before = settingsFor({"~/docs", "~/other"});
    auto engine = makeEngine();
    engine->start(before);
    settle(*engine);
    // The first engine leaves rows in the index and a settled ledger, so a mark found later was
    // made by one of the edits below.
    ASSERT_FALSE(defaults->has(CatchUpLedger::pendingKey));
    engine.reset();

    struct Case {
        const char* name;
        TarvelloSettings after;
    };
    TarvelloSettings excluded = before;
    excluded.excludedPaths = {"~/docs"};
    TarvelloSettings namesOnly = before;
    namesOnly.indexContents = false;
    const std::vector<Case> cases = {
        {"a folder no longer searched", settingsFor({"~/docs"})},
        {"a folder left out", excluded},
        {"contents no longer read", namesOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the mark left by the one before would let this one pass
        // without doing anything.
        defaults->remove(CatchUpLedger::pendingKey);
        // An edit that reaches an engine whose indexing has not started yet: nothing else
        // would owe the walk.
        auto edited = makeEngine();
        edited->settingsChanged(before, c.after);
        settle(*edited);
        // Opens the stored file anew instead of asking the shared object, whose memory could hold
        // a mark that has not been written yet. Only what is in the file would survive a crash.
        EXPECT_EQ(DefaultsStore(defaults->path()).has(CatchUpLedger::pendingKey), true)
            << "the walk is owed in the file";
    }
}

TEST_F(IndexingTest, APausedScanIsRetriedLaterWithTheCurrentSettingsOnly) {
    const std::string first = folder("first", {"first.txt"});
    const std::string second = folder("second", {"second.txt"});
    EnergyState hot;
    hot.thermal = EnergyState::Thermal::critical;
    // Set ahead of the start, so the very first walk is held back.
    energy->set(hot);

    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({first});
    engine->start(before);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));
    EXPECT_EQ(engine->status(), "Indexing paused: the computer is running very hot.");
    EXPECT_EQ(energyRetry().delay, std::chrono::minutes(10));
    // Taken out and kept, this stands for a timer that has already fired when the settings change
    // and can no longer be called off.
    std::function<void()> staleRetry = takeWork(energyRetry());
    ASSERT_TRUE(staleRetry);

    // The user swaps the folder while the retry waits; the new start is held back too.
    const TarvelloSettings after = settingsFor({second});
    engine->settingsChanged(before, after);
    settle(*engine);
    // The computer is cool again before the old retry runs. If it were still hot, the heat would
    // hold the walk back and the test could not tell that the retry was ignored.
    energy->set(EnergyState());

    staleRetry(); // the old retry fires anyway: it must not walk the dropped folder
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));

    // The start held back by the settings change left a retry of its own, which the outdated one
    // must not have used up.
    std::function<void()> retry = takeWork(energyRetry());
    ASSERT_TRUE(retry);
    retry();
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, second + "/second.txt"));
    EXPECT_FALSE(indexed(*engine, first + "/first.txt"));
}

TEST_F(IndexingTest, OnLowBatteryOnlyApplicationsAreIndexedAndTheStatusSaysWhy) {
    const std::string docs = folder("docs", {"doc.txt"});
    EnergyState low;
    low.onBattery = true;
    // 10 percent on battery is below the limit of 20 that the status names.
    low.batteryPercent = 10;
    energy->set(low);
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, docs + "/doc.txt"));
    // A result of 0 from rfind with position 0 means that the status begins with this sentence;
    // what follows it is left open.
    EXPECT_EQ(engine->status().rfind("Indexing paused to save battery: below 20 percent. ", 0), 0u)
        << engine->status();
    EXPECT_TRUE(defaults->has(CatchUpLedger::pendingKey)) << "no position is recorded for a partial walk";
    EXPECT_TRUE(takeWork(energyRetry()));
}

// A full data disk at start is no damaged index: the program starts over a stand-in that
// holds the applications, says why, and opens the index once there is room.
TEST_F(IndexingTest, AFullDiskAtStartWaitsForRoomWithTheApplicationsFound) {
    const std::string apps = folder(".local/share/applications");
    const std::string app = apps + "/fox.desktop";
    fileio::writeAtomically(app, "[Desktop Entry]\nType=Application\nName=Fake Fox Browser\nExec=true\n");
    const std::string docs = folder("docs", {"harbour report.txt"});
    const std::string report = docs + "/harbour report.txt";
    TarvelloSettings settings = settingsFor({"~/Applications", docs});
    settings.fallbackKeywords = {};
    // Free space as the engine is told it, beginning at 1 GiB. It is shared by the lambdas and
    // atomic because the test changes it while an engine that may ask from another thread is
    // alive.
    auto free = std::make_shared<std::atomic<std::uint64_t>>(1ull << 30);
    auto make = [&] {
        EngineServices s = services();
        s.applicationFolders = std::make_shared<UserApplicationFolder>(apps);
        s.appNames = std::make_shared<DesktopAppDisplayNames>("");
        s.freeBytes = [free](const std::string&) { return std::optional<std::uint64_t>(free->load()); };
        return SearchEngine::create(ClipPolicy(), std::move(s));
    };
    {
        auto engine = make();
        // This first run fills a real index file, so the later start meets an existing index that
        // it must keep and not treat as damaged.
        engine->start(settings);
        settle(*engine);
        ASSERT_TRUE(indexed(*engine, report));
    }

    // The disk is full and SQLite cannot make the index's shared memory (a folder in its
    // place fails the opening as the full disk does).
    free->store(1u << 20);
    // SQLite names this file after the database with "-shm" added and removes it when the last
    // connection closes. The first engine therefore has to be gone before a folder can take the
    // name.
    const std::string shm = data.file(std::string(SearchEngine::indexFileName) + "-shm");
    fs::create_directory(shm);
    std::shared_ptr<SearchEngine> engine;
    ASSERT_NO_THROW(engine = make());
    EXPECT_TRUE(engine->indexWaitsForRoom());
    engine->start(settings);
    settle(*engine);
    const std::string line = "Indexing paused: the disk is full. Free some space and Tarvello will carry on.";
    EXPECT_EQ(engine->status(), line);
    EXPECT_TRUE(indexed(*engine, app)) << "the applications are found meanwhile";
    EXPECT_FALSE(indexed(*engine, report));
    const std::vector<Suggestion> rows = engine->prepareSearch("fox browser", settings, std::nullopt)();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().title, "Fake Fox Browser");
    EXPECT_EQ(roomCheck().delay, std::chrono::seconds(30));

    // Still full at the next look: still waiting, and looked at again.
    std::function<void()> look = takeWork(roomCheck());
    ASSERT_TRUE(look);
    // Nothing has changed yet, so this look must leave the engine waiting and schedule another
    // one.
    look();
    settle(*engine);
    EXPECT_TRUE(engine->indexWaitsForRoom());
    look = takeWork(roomCheck());
    ASSERT_TRUE(look);

    // Room again: the index opens and is brought up to date, with what changed meanwhile.
    const std::string notes = docs + "/tide notes.txt";
    fileio::writeAtomically(notes, "written while the disk was full");
    // Both obstacles are cleared before the look runs: the folder that blocks the opening and the
    // reported lack of space. Either one left in place could keep the index shut.
    fs::remove(shm);
    free->store(1ull << 30);
    look();
    settle(*engine);
    // Settled a second time for work that is queued only while the first round is finishing.
    settle(*engine);
    EXPECT_FALSE(engine->indexWaitsForRoom());
    EXPECT_TRUE(indexed(*engine, report));
    EXPECT_TRUE(indexed(*engine, notes)) << engine->status();
    EXPECT_TRUE(indexed(*engine, app));
    EXPECT_NE(engine->status(), line);
    // With the index open there is nothing left to wait for, so no further look may be scheduled.
    EXPECT_FALSE(takeWork(roomCheck()));
}

TEST_F(IndexingTest, ChangesOutsideTheIndexRestartNothing) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({docs});
    engine->start(before);
    settle(*engine);
    // A restart of indexing makes a new watcher, so an unchanged count shows that none took place.
    const int made = watchersMade;

    TarvelloSettings after = before;
    after.resultLimit = before.resultLimit + 5;
    after.questionSearch = !before.questionSearch;
    engine->settingsChanged(before, after);
    EXPECT_EQ(watchersMade, made);
    // The running scan was not told to stop either.
    EXPECT_FALSE(engine->cancelScan().isSet());

    // The two settings hold the same folders in a different order. One of them does not exist on
    // disk, which makes no difference to the comparison.
    TarvelloSettings reordered = settingsFor({docs, files.path() + "/none"});
    TarvelloSettings swapped = settingsFor({files.path() + "/none", docs});
    engine->settingsChanged(reordered, swapped);
    EXPECT_EQ(watchersMade, made) << "reordering the roots changes nothing";
}

TEST_F(IndexingTest, AnEditBeforeIndexingEverStartedStartsNothing) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    // The change of roots would restart an engine that was indexing. Before the first start it
    // must leave both the watcher and the index alone.
    engine->settingsChanged(settingsFor({}), settingsFor({docs}));
    settle(*engine);
    EXPECT_EQ(watchersMade, 0);
    EXPECT_FALSE(indexed(*engine, docs + "/a.txt"));

    engine->start(settingsFor({docs})); // setup finished
    settle(*engine);
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
}

TEST_F(IndexingTest, SwitchingContentIndexingEmptiesTheIndexAndWalksAgain) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    const TarvelloSettings before = settingsFor({docs});
    engine->start(before);
    settle(*engine);
    // A row that a walk would not remove, as in the test of the older version, so its absence
    // later shows that the index was emptied and not just walked over.
    const std::string stray = addFile(*engine, "stray.txt");

    TarvelloSettings after = before;
    after.indexContents = false;
    engine->settingsChanged(before, after);
    settle(*engine);
    EXPECT_FALSE(indexed(*engine, stray));
    EXPECT_TRUE(indexed(*engine, docs + "/a.txt"));
    EXPECT_FALSE(defaults->has(CatchUpLedger::pendingKey));
}

TEST_F(IndexingTest, ABurstOfMountChangesRestartsOnceAndOnlyWithDrivesOn) {
    const std::string docs = folder("docs");
    TarvelloSettings settings = settingsFor({docs});
    auto engine = makeEngine();
    // The engine asks for the settings through the callback when it needs them, so changing
    // `current` below takes effect without a call to settingsChanged.
    std::optional<TarvelloSettings> current = settings;
    engine->watchDrives([&] { return current; });
    engine->start(settings);
    settle(*engine);
    const int made = watchersMade;

    for (int i = 0; i < 3; ++i)
        mounts->change({});
    main->runAll();
    // Each change schedules the restart anew and replaces the one waiting, so three requests leave
    // one piece of work, due two seconds after the last change.
    EXPECT_EQ(volumeRestart().scheduled, 3);
    EXPECT_EQ(volumeRestart().delay, std::chrono::seconds(2));
    std::function<void()> restart = takeWork(volumeRestart());
    ASSERT_TRUE(restart);
    restart();
    main->runAll();
    EXPECT_EQ(watchersMade, made) << "external drives are off";

    current->indexExternalDrives = true;
    mounts->change({});
    main->runAll();
    takeWork(volumeRestart())();
    main->runAll();
    // One burst with drives on gives exactly one new watcher.
    EXPECT_EQ(watchersMade, made + 1);

    engine->stopIndexing();
    EXPECT_FALSE(mounts->running());
}

TEST_F(IndexingTest, CheckIndexReportsOnTheMainThread) {
    const std::string docs = folder("docs", {"a.txt"});
    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    std::optional<IndexHealth> health;
    engine->checkIndex([&](IndexHealth found) { health = found; });
    // Draining the index queue finishes the check itself, while its completion is left waiting on
    // the main queue, which the test runs by hand.
    engine->indexQueue().drain();
    EXPECT_FALSE(health) << "the completion waits for the main thread";
    main->runAll();
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->isHealthy()) << health->summary();
    EXPECT_EQ(health->files, 1); // the file; the root itself is no entry of the index
}

} // namespace
} // namespace tarvello::testing

namespace tarvello::testing {
namespace {

TEST_F(IndexingTest, OnlyAnEngineThatReadsDocumentsBlamesUnfinishedReadings) {
    const std::string docs = folder("docs", {"a.txt"});
    const std::string reading = docs + "/big.pdf";
    // Imitates what a process leaves when it ends in the middle of a document: the path of the
    // reading under way. The PDF itself is not made, since only the record matters here.
    fileio::writeAtomically(data.file("inflight.txt"), reading + "\n");

    { makeEngine(); } // a command-line mode beside the running program: it never indexes
    EXPECT_FALSE(fs::exists(data.file("poison.txt"))) << "another process's reading is no crash";

    auto engine = makeEngine();
    engine->start(settingsFor({docs}));
    settle(*engine);
    EXPECT_FALSE(fs::exists(data.file("poison.txt"))) << "one unfinished reading is no proof";
    // Suspicion is the step before blame: the start moves the leftover path to the suspects, and
    // exactly that one, without listing it as poisoned.
    EXPECT_EQ(ExtractionGuard(data.path()).suspects(), std::set<std::string>{reading})
        << "the indexing process suspects the reading it left";
}

// What a SIGTERM (a logout, a service stop) leads to: the program stops indexing and
// goes. The reading under way is given up at once, and nobody is blamed for it.
TEST_F(IndexingTest, StoppingDuringAReadingBlamesNothing) {
    const std::string docs = folder("docs");
    const std::string bomb = docs + "/bomb.pdf";
    fileio::writeAtomically(bomb, makePdfBomb());
    EngineServices s = services();
    // The reading is cut off after 4 seconds, while the stop is given less than 3. Simply waiting
    // for the reading to run out would normally take too long.
    s.extractionTimeout = 4;
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    engine->start(settingsFor({docs}));
    // Waits for the record of the reading, which shows that it has begun. Settling here instead
    // would wait for the walk, and so for the reading that is to be interrupted.
    ASSERT_TRUE(soon([&] { return fs::exists(data.file("inflight.txt")); }, std::chrono::seconds(20)));

    const auto stopped = std::chrono::steady_clock::now();
    engine->stopIndexing();
    // Included in the measured time, so the interrupted walk has really left the queue and was not
    // just asked to.
    engine->indexQueue().drain();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 3.0);
    engine.reset();

    EXPECT_FALSE(fs::exists(data.file("inflight.txt")));
    EXPECT_FALSE(fs::exists(data.file("poison.txt")));
    // Loads the record afresh, as the next start of the program would, to see that it finds nobody
    // to blame.
    const ExtractionGuard next(data.path());
    EXPECT_TRUE(next.poisoned().empty());
    EXPECT_TRUE(next.suspects().empty());
    // The process that was reading the document must not outlive the engine.
    EXPECT_TRUE(childProcesses().empty());
}

TEST_F(IndexingTest, RebuildGivesPoisonedDocumentsAnotherChance) {
    const std::string docs = folder("docs");
    const std::string paper = docs + "/paper.pdf";
    fileio::writeAtomically(paper, makePdf({"Zebra quartz findings"}));
    // Both lists are in place before the engine is made, so it starts out with the document
    // already blamed.
    fileio::writeAtomically(data.file("poison.txt"), paper);
    fileio::writeAtomically(data.file("suspects.txt"), docs + "/other.pdf");
    auto engine = makeEngine();
    const TarvelloSettings settings = settingsFor({docs});
    engine->start(settings);
    settle(*engine);
    EXPECT_TRUE(engine->isPoisoned(paper));

    engine->rebuild(settings);
    settle(*engine);
    EXPECT_FALSE(engine->isPoisoned(paper));
    EXPECT_FALSE(fs::exists(data.file("poison.txt")));
    EXPECT_FALSE(fs::exists(data.file("suspects.txt")));
    // Held to the end of the test because the reader is used below. It is declared after the
    // engine, so it is released before the engine goes.
    std::lock_guard lock(engine->readerLock());
    // The word occurs only in the text of the PDF and not in its name, so finding it proves that
    // the document was opened and read.
    EXPECT_TRUE(engine->reader().hasTerm("quartz")) << "read again by the new walk";
}

TEST_F(IndexingTest, ANamedPipeInAFolderToSearchIsNeverOpened) {
    realWatcher = true;
    // Programs waiting to write into their own named pipes: one in a folder to search, one
    // named as a desktop file in an application folder.
    const std::string apps = folder(".local/share/applications");
    const std::string docs = folder("docs", {"plain.txt"});
    // Opening a named pipe for writing blocks until somebody opens it for reading. A writer that
    // is still waiting at the end is therefore proof that nothing opened its pipe.
    WaitingPipeWriter message(docs + "/msg.txt");
    WaitingPipeWriter launcher(apps + "/zfifo.desktop");
    ASSERT_TRUE(message.started() && launcher.started());
    EngineServices s = services();
    s.applicationFolders = std::make_shared<UserApplicationFolder>(apps);
    s.appNames = std::make_shared<DesktopAppDisplayNames>("");
    auto engine = SearchEngine::create(ClipPolicy(), std::move(s));
    TarvelloSettings settings = settingsFor({"~/Applications", docs});
    settings.questionSearch = true;
    engine->start(settings);
    settle(*engine);
    ASSERT_TRUE(indexed(*engine, docs + "/plain.txt"));
    EXPECT_TRUE(indexed(*engine, docs + "/msg.txt")) << "its name is found as any file's";

    // Made while the program runs: the event batches bring them, unopened too.
    WaitingPipeWriter laterMessage(docs + "/later.txt");
    WaitingPipeWriter laterLauncher(apps + "/later.desktop");
    // Made after the two pipes, so once its row is there the engine has dealt with that stretch of
    // events, and the row for later.txt can be checked without waiting.
    fileio::writeAtomically(docs + "/marker.txt", "after the pipes");
    ASSERT_TRUE(eventually(*engine, [&] { return indexed(*engine, docs + "/marker.txt"); }));
    EXPECT_TRUE(indexed(*engine, docs + "/later.txt"));
    engine->stopIndexing();
    // Checked after indexing has stopped, so no work still waiting can open a pipe once it has
    // been looked at.
    for (WaitingPipeWriter* writer : {&message, &launcher, &laterMessage, &laterLauncher}) {
        EXPECT_TRUE(writer->stillWaiting()) << writer->path() << " was opened";
    }
}

} // namespace
} // namespace tarvello::testing
