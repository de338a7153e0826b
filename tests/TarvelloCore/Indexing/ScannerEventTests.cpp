// What the scanner does with file-system events: single paths, lists of paths,
// folders to rescan, and the mapping of real paths back to the configured roots.

#include "Indexing/Scanner.h"

#include "Index/IndexError.h"
#include "Support/FileIO.h"
#include "TarvelloCore/Indexing/ScanFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvello {
namespace {

using testing::CommitCounter;
using testing::ScanFixture;

// Ends with a line break, so that a case below can append another key and still have it read as
// part of the same group.
const std::string kApplication = "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n";

TEST(ScannerPaths, MapsRealPathsBackToTheConfiguredRoots) {
    testing::TempTree disk;
    disk.folder("real/Docs");
    disk.folder("other");
    const std::string link = disk.link("Linked", disk.path("real/Docs"));
    // Configured roots are tidied before they are paired with their real paths: the trailing slash
    // goes, and "other/../other" becomes "other". The third root does not exist and yields no
    // pair.
    const Scanner::RootMapping mapping =
        Scanner::rootMapping({link + "/", disk.path("other/../other"), disk.path("missing")});
    ASSERT_EQ(mapping.size(), 2u); // a root that cannot be resolved is left out
    // Each pair holds the configured form first and the real path second; events arrive with the
    // second and are stored under the first.
    EXPECT_EQ(mapping[0], std::make_pair(link, disk.path("real/Docs")));
    EXPECT_EQ(mapping[1], std::make_pair(disk.path("other"), disk.path("other")));

    struct Case {
        std::string event;
        std::string expected;
    };
    const Case cases[] = {
        {disk.path("real/Docs"), link},
        {disk.path("real/Docs/a/b.txt"), link + "/a/b.txt"},
        {disk.path("real/Docs-old/b.txt"),
         disk.path("real/Docs-old/b.txt")}, // a longer name is no folder below
        {disk.path("other/x"), disk.path("other/x")},
        {"/elsewhere/file", "/elsewhere/file"},
    };
    // A path outside all the roots comes back as it was, so the result alone does not tell whether
    // a root was found.
    for (const Case& c : cases)
        EXPECT_EQ(Scanner::indexPath(c.event, mapping), c.expected) << c.event;
    // This form takes the configured roots themselves and needs no mapping made beforehand.
    EXPECT_EQ(Scanner::indexPath(disk.path("real/Docs/z"), std::vector<std::string>{link}), link + "/z");
    // A real root of "/" already ends in the separator, so the rest of the path must be joined
    // without losing or doubling a slash: "/a/b" becomes "/mnt/top/a/b".
    EXPECT_EQ(Scanner::indexPath("/a/b", Scanner::RootMapping{{"/mnt/top", "/"}}), "/mnt/top/a/b");
    EXPECT_EQ(fileio::realPath(link), disk.path("real/Docs"));
    EXPECT_EQ(fileio::realPath(disk.path("missing")), std::nullopt);
}

TEST(ScannerPaths, APathReachedThroughSeveralRootsHasTheFormOfEach) {
    testing::TempTree disk;
    disk.folder("a/sub");
    const std::string top = disk.path("a");
    const std::string link = disk.link("b", disk.path("a/sub"));
    const std::string same = disk.link("c", disk.path("a/sub"));
    // Four roots lead to the event's folder, one from above and three directly, two of those being
    // links. The first and the last give the same written form, so three forms are left.
    const Scanner::RootMapping mapping = Scanner::rootMapping({top, link, same, disk.path("a/sub")});
    const std::string event = disk.path("a/sub/f.txt");
    EXPECT_EQ(Scanner::indexPaths(event, mapping),
              (std::vector<std::string>{event, link + "/f.txt", same + "/f.txt"})); // each form once
    // The single form follows the order of the roots in the configuration, so reordering them can
    // change the path it returns.
    EXPECT_EQ(Scanner::indexPath(event, mapping), event);                           // the first of them
    // Only the first root holds this file; the other three start one folder further down and add
    // nothing.
    EXPECT_EQ(Scanner::indexPaths(disk.path("a/top.txt"), mapping),
              std::vector<std::string>{disk.path("a/top.txt")});
    EXPECT_EQ(Scanner::indexPaths("/elsewhere/x", mapping), std::vector<std::string>{"/elsewhere/x"});
    EXPECT_EQ(Scanner::indexPaths("/a/b", Scanner::RootMapping{{"/mnt/top", "/"}}),
              std::vector<std::string>{"/mnt/top/a/b"});

    // A root that leads into the kernel's folders is left out, as one that cannot be resolved.
    const std::string kernel = disk.link("k", "/proc/self");
    EXPECT_EQ(Scanner::rootMapping({kernel, link}), (Scanner::RootMapping{{link, disk.path("a/sub")}}));
}

using ScannerEvents = ScanFixture;

TEST_F(ScannerEvents, EventPathsAreWrittenInTheRootsConfiguredForm) {
    disk.folder("real/Docs");
    const std::string link = disk.link("Linked", disk.path("real/Docs"));
    const std::string real = disk.file("real/Docs/plan.txt", "plan");
    disk.file("outside.txt");
    // The link is the only root, so the real folder is known to the index solely through it.
    ScanConfig config({link});

    // A path outside the roots is passed over without counting as a failure; the call still
    // returns true.
    EXPECT_TRUE(
        Scanner::update({real, disk.path("outside.txt")}, config, *index, extractor, {}, environment));
    // The row carries the link's form although the event named the real path. Were the real form
    // stored, the next scan of this root would not match it.
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{link + "/plan.txt"}));
    EXPECT_EQ(textMatches("plan"), 1);

    // The real file is gone before the event is handled, so the row has to be found by mapping the
    // path through the root, not by looking at the file.
    std::filesystem::remove(real);
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{real}, config, *index, extractor, {}, environment));
    EXPECT_TRUE(indexedPaths().empty());
}

TEST_F(ScannerEvents, AFolderReachedThroughTwoRootsIsKeptUnderEach) {
    disk.folder("a/sub");
    const std::string link = disk.link("b", disk.path("a/sub"));
    const std::string real = disk.file("a/sub/plan.txt", "plan");
    // The second root leads into a folder of the first, so each file in it is kept in two rows,
    // one for each way in.
    ScanConfig config({disk.path("a"), link});

    EXPECT_TRUE(Scanner::update(std::vector<std::string>{real}, config, *index, extractor, {}, environment));
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{real, link + "/plan.txt"}));
    // One event about the real path has to remove both rows; a row left under the link would name
    // a file that no longer exists.
    std::filesystem::remove(real);
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{real}, config, *index, extractor, {}, environment));
    EXPECT_TRUE(indexedPaths().empty());

    // The folder is new and named by its real path only, yet the rescan walks it under both forms.
    disk.file("a/sub/Album/photo.txt");
    Scanner::rescan({disk.path("a/sub/Album")}, config, *index, extractor, {}, {}, {}, environment);
    EXPECT_TRUE(indexed(disk.path("a/sub/Album/photo.txt")));
    EXPECT_TRUE(indexed(link + "/Album/photo.txt"));
}

TEST_F(ScannerEvents, EachPathOnceCommittingEvery200) {
    std::vector<std::string> events;
    for (int i = 0; i < 450; ++i)
        events.push_back(disk.file("f" + std::to_string(i) + ".bin"));
    // Repeats both ends of the list, 452 events for 450 files, so the repeats lie in different
    // groups of 200 and must still be recognised.
    events.push_back(events.front()); // the same path again
    events.push_back(events.back());
    int written = 0;
    CommitCounter counter(*index);
    EXPECT_TRUE(Scanner::update(
        events, ScanConfig({disk.root()}), *index, extractor,
        [&](const FileRecord&, const auto&) { ++written; }, environment));
    // The callback runs once for each row written, so a repeated path handled twice would show up
    // here.
    EXPECT_EQ(written, 450);
    EXPECT_EQ(counter.commits(), 3); // after 200, after 400, at the end
    EXPECT_EQ(index->count(), 450);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ScannerEvents, AFailedPathIsReportedAndTheOthersStillApplied) {
    const std::string a = disk.file("a.txt");
    const std::string poison = disk.file("poison.txt");
    const std::string b = disk.file("b.txt");
    // Makes the database refuse a single row. The trigger is temporary and belongs to this
    // connection, the one the update writes through.
    index->execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON files WHEN NEW.name = 'poison.txt' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // False reports that something was not applied, but the refusal must not undo its neighbours:
    // "a" comes before it and "b" after it in the same group.
    EXPECT_FALSE(
        Scanner::update({a, poison, b}, ScanConfig({disk.root()}), *index, extractor, {}, environment));
    EXPECT_TRUE(indexed(a));
    EXPECT_FALSE(indexed(poison));
    EXPECT_TRUE(indexed(b));
    EXPECT_FALSE(transactionOpen());

    // With the cause gone the same list is simply applied again. "a" and "b" are already there,
    // and handling them a second time does no harm.
    index->execute("DROP TRIGGER refuse");
    EXPECT_TRUE(
        Scanner::update({a, poison, b}, ScanConfig({disk.root()}), *index, extractor, {}, environment));
    EXPECT_TRUE(indexed(poison));
}

// The program on its way out gives up the reading under way: that file's row is not
// written without its text, and the paths after it are left for a later walk.
TEST_F(ScannerEvents, AnUpdateToldToStopLeavesTheFileBeingReadAndTheRest) {
    const std::string a = disk.file("a.txt");
    const std::string b = disk.file("b.txt");
    const std::string c = disk.file("c.txt");
    bool stop = false;
    // Turns true once the extractor has been given its second file, and the flag keeps it true
    // from then on. The question is thus answered "no" throughout "a.txt" and "yes" while "b.txt"
    // is being read.
    const Scanner::ShouldCancel stopAfterB = [&] {
        stop = stop || extractor.read().size() >= 2;
        return stop;
    };
    EXPECT_FALSE(Scanner::update({a, b, c}, ScanConfig({disk.root()}), *index, extractor, {}, environment,
                                 stopAfterB));
    // A file finished before the stop is kept, and committed as well, since no transaction is left
    // open.
    EXPECT_TRUE(indexed(a));
    EXPECT_FALSE(indexed(b)) << "its reading was given up";
    EXPECT_FALSE(indexed(c));
    // "c.txt" was not even opened for reading, while "b.txt" was, which shows that the stop fell
    // in the middle of it.
    EXPECT_EQ(extractor.read(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ScannerEvents, ADeletedFolderTakesEverythingBelowItAlong) {
    disk.file("Trip/day1/a.jpg");
    disk.file("Trip/day2/b.jpg");
    disk.file("Tripod.txt");
    ScanConfig config({disk.root()});
    scan(config);
    // Only the folder is reported, not the files in it, so the rows below it have to be found by
    // path. "Tripod.txt" begins with the same letters and must survive.
    std::filesystem::remove_all(disk.path("Trip"));
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{disk.path("Trip")}, config, *index, extractor, {},
                                environment));
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{disk.path("Tripod.txt")}));
}

// A large folder deleted on disk goes a page of rows at a time, each committed: work told to
// stop meanwhile waits for one page, and the change applied again takes out the rest.
TEST_F(ScannerEvents, ALargeDeletedFolderGoesAPageAtATimeAndStopsBetweenPages) {
    const std::string gone = disk.path("Gone");
    // Two full pages and a remainder, so the removal needs three rounds whatever the size of a
    // page.
    constexpr std::int64_t rows = 2 * Scanner::removalPage + 300;
    // The rows are made without any files behind them: the folder is missing on disk, which is all
    // the update needs to see. One transaction around the loop spares a commit for every row.
    index->transaction([&] {
        for (std::int64_t i = 0; i < rows; ++i)
            index->upsert(FileRecord::make(gone + "/f" + std::to_string(i), 1, Date(1)), std::nullopt);
    });
    disk.file("kept.txt");
    const ScanConfig config({disk.root()});
    // The first two questions are answered "go on" and the third stops the work, by which time one
    // page has gone. Asking more or less often before the first page would shift this count.
    int asked = 0;
    // Created before the first call, so it counts the commits of both updates: one page in the
    // first, the second page and the last 300 rows in the other.
    CommitCounter commits(*index);
    EXPECT_FALSE(Scanner::update(std::vector<std::string>{gone}, config, *index, extractor, {}, environment,
                                 [&] { return ++asked > 2; }))
        << "stopped after the first page";
    // Exactly one page is missing, and it is committed, so stopping here loses no work and leaves
    // the remaining rows whole.
    EXPECT_EQ(index->count(), rows - Scanner::removalPage);
    EXPECT_FALSE(transactionOpen());
    // The same event picks up where the first call stopped. It needs no record of progress,
    // because the rows still in the index are the work left to do.
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{gone}, config, *index, extractor, {}, environment));
    EXPECT_EQ(index->count(), 0);
    EXPECT_GE(commits.commits(), 3) << "a page a commit";
}

TEST_F(ScannerEvents, PathsOfAVanishedRootAreLeftAlone) {
    const std::string root = disk.folder("Drive");
    disk.file("Drive/Photos/a.jpg");
    disk.file("Drive/b.jpg");
    ScanConfig config({root});
    scan(config);
    std::filesystem::remove_all(root); // the drive is gone, not its files
    // Both paths are missing on disk, just as after a deletion, but so is their root, and that
    // makes the difference: the rows are kept, and the call counts as a success.
    EXPECT_TRUE(
        Scanner::update({root + "/b.jpg", root + "/Photos"}, config, *index, extractor, {}, environment));
    // "Photos", the picture in it and "b.jpg"; the root has no row of its own.
    EXPECT_EQ(index->count(), 3);
}

TEST_F(ScannerEvents, OnlyApplicationsNearTheTopOfAnApplicationRoot) {
    const std::string apps = disk.folder("Apps");
    ScanConfig config({apps});
    config.appOnlyRoots = {apps};
    struct Case {
        std::string relative;
        std::string content;
        bool written;
    };
    // Depth decides as much as content: "a/b" is still entered, while "c" is a folder at depth 3
    // and what it holds is left out. Events must agree here with the walk of an application root.
    const Case cases[] = {
        {"editor.desktop", kApplication, true},
        {"Utilities/terminal.desktop", kApplication, true},
        {"a/b/two-down.desktop", kApplication, true},
        {"a/b/c/three-down.desktop", kApplication, false},
        {"readme.txt", "text", false},
        {"hidden-app.desktop", kApplication + "NoDisplay=true\n", false},
    };
    // The files pile up in one index, but each case asks only about its own path, so earlier rows
    // do not disturb it.
    for (const Case& c : cases) {
        const std::string path = disk.file("Apps/" + c.relative, c.content);
        Scanner::update(path, config, *index, extractor, {}, environment);
        EXPECT_EQ(indexed(path), c.written) << c.relative;
        if (c.written) {
            EXPECT_EQ(kindOf(path), "app") << c.relative;
        }
    }
}

TEST_F(ScannerEvents, LinksAreLeftAloneUnlessTheyAreApplications) {
    const std::string target = disk.file("Store/tool.desktop", kApplication);
    disk.file("Store/notes.txt");
    const std::string appLink = disk.link("Apps/tool.desktop", target);
    const std::string strayLink = disk.link("Docs/tool.desktop", target);
    const std::string fileLink = disk.link("Docs/notes.txt", disk.path("Store/notes.txt"));
    ScanConfig config({disk.path("Docs"), disk.path("Apps")});
    config.appOnlyRoots = {disk.path("Apps")};
    // All three links lead to files that exist, two of them to the same application. Only the one
    // lying in the application folder is written, so the place of the link counts and not just its
    // target.
    EXPECT_TRUE(Scanner::update({appLink, strayLink, fileLink}, config, *index, extractor, {}, environment));
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{appLink}));
    EXPECT_EQ(kindOf(appLink), "app");
}

TEST_F(ScannerEvents, ALinkToAnApplicationHasTheSameKindFromAWalkAndFromAnEvent) {
    const std::string target = disk.file("Store/tool.desktop", kApplication);
    const std::string apps = disk.folder("Apps");
    const std::string link = disk.link("Apps/tool.desktop", target);
    ScanConfig config({apps});
    config.appOnlyRoots = {apps};
    scan(config);
    ASSERT_TRUE(indexed(link));
    EXPECT_EQ(kindOf(link), "app") << "walked";
    // Takes the walked row out so that the event has to write it afresh; otherwise the old row
    // could pass for the event's result.
    index->removeTree(link);
    ASSERT_FALSE(indexed(link));
    Scanner::update(link, config, *index, extractor, {}, environment);
    EXPECT_EQ(kindOf(link), "app") << "from an event";
}

TEST_F(ScannerEvents, ApplicationFoldersInsideHiddenFoldersFollowChanges) {
    // ~/.local/share/applications: the hidden ".local" above the root is the user's choice.
    const std::string apps = disk.folder(".local/share/applications");
    ScanConfig config({apps});
    config.appOnlyRoots = {apps};
    // The folder is still empty, so the row checked below can only come from the event.
    scan(config);
    const std::string added = disk.file(".local/share/applications/added.desktop", kApplication);
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{added}, config, *index, extractor, {}, environment));
    EXPECT_TRUE(indexed(added));
    EXPECT_EQ(kindOf(added), "app");

    std::filesystem::remove(added);
    // Removal must get past the hidden ".local" as well, or the rows of deleted applications would
    // stay.
    EXPECT_TRUE(Scanner::update(std::vector<std::string>{added}, config, *index, extractor, {}, environment));
    EXPECT_FALSE(indexed(added));
}

TEST_F(ScannerEvents, RescanWalksTheOutermostFoldersOnly) {
    disk.file("Work/old.txt");
    disk.file("Work/deep/keep.txt");
    disk.file("Other/a.txt");
    ScanConfig config({disk.root()});
    scan(config);

    std::filesystem::remove(disk.path("Work/old.txt"));
    disk.file("Work/new.txt");
    disk.file("Work/deep/new2.txt");
    disk.file("Other/unseen.txt");
    std::vector<int> progress;
    // "Work/deep" lies inside "Work", and "Work/" is "Work" written differently, so a single walk
    // covers all three. Walking each of them would count the files in "deep" more than once.
    ScanStats stats = Scanner::rescan(
        {disk.path("Work/deep"), disk.path("Work"), disk.path("Work/")}, config, *index, extractor,
        [&](int n) { progress.push_back(n); }, {}, {}, environment);
    // "new.txt" and "new2.txt" are added and "old.txt" is removed. "Other/unseen.txt" is new too,
    // but its folder was not named, so it waits for a later walk.
    EXPECT_EQ(stats.added, 2);
    EXPECT_EQ(stats.removed, 1);
    EXPECT_EQ(stats.unchanged, 2); // "deep" and its file, walked once
    EXPECT_TRUE(indexed(disk.path("Work/deep/new2.txt")));
    EXPECT_FALSE(indexed(disk.path("Other/unseen.txt")));
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ScannerEvents, RescanOfBuildOutputWritesOnlyTheFolder) {
    disk.file("App/CMakeLists.txt");
    disk.file("App/build/out.o");
    ScanConfig config({disk.root()});
    // A project marker lies beside "build", so its contents stay out. The folder named in the call
    // gets its row without being walked, which is why nothing is counted as seen.
    ScanStats stats =
        Scanner::rescan({disk.path("App/build")}, config, *index, extractor, {}, {}, {}, environment);
    EXPECT_EQ(stats.seen, 0);
    EXPECT_TRUE(indexed(disk.path("App/build")));
    EXPECT_FALSE(indexed(disk.path("App/build/out.o")));
}

TEST_F(ScannerEvents, RescanLeavesOutsideAndExcludedFoldersAndStopsWhenAsked) {
    disk.file("Docs/a.txt");
    disk.file("node_modules/x/y.js");
    testing::TempTree elsewhere;
    elsewhere.file("z.txt");
    // "node_modules" is a root here, yet the excluded name in the path still rules out the folder
    // below it.
    ScanConfig config({disk.path("Docs"), disk.path("node_modules")});
    ScanStats stats = Scanner::rescan({elsewhere.root(), disk.path("node_modules/x")}, config, *index,
                                      extractor, {}, {}, {}, environment);
    // Comparing with a fresh ScanStats shows that neither folder was walked or reported as
    // unreadable.
    EXPECT_EQ(stats, ScanStats{});
    EXPECT_EQ(index->count(), 0);

    // Cancelled from the first question on, so not even the readable folder leaves a row.
    stats = Scanner::rescan(
        {disk.path("Docs")}, config, *index, extractor, {}, [] { return true; }, {}, environment);
    EXPECT_EQ(index->count(), 0);
}

TEST_F(ScannerEvents, RescanOfAVanishedFolderRemovesItsTree) {
    disk.file("Docs/Old/a.txt");
    ScanConfig config({disk.root()});
    scan(config);
    std::filesystem::remove_all(disk.path("Docs/Old"));
    // The folder is gone but its root is still there, so this is a real deletion and not a drive
    // out of reach: its row and those below it go, and the parent stays.
    Scanner::rescan({disk.path("Docs/Old")}, config, *index, extractor, {}, {}, {}, environment);
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{disk.path("Docs")}));
}

} // namespace
} // namespace tarvello
