// Full scans into a real index file: what is added, updated, kept and removed;
// how writes are grouped; cancelling; failures of the disk, of folders and of whole
// roots.

#include "Indexing/Scanner.h"

#include "Index/IndexError.h"
#include "TarvelloCore/Indexing/ScanFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace tarvello {
namespace {

using testing::CommitCounter;
using testing::ScanFixture;
using testing::setModified;

// A whole number of seconds, so that adding half a second gives an exact value and the limit
// tested below is not blurred by rounding.
constexpr double kTime = 1'600'000'000.0;

using ScannerFullScan = ScanFixture;

TEST_F(ScannerFullScan, AddsEverythingThenFindsItUnchanged) {
    disk.file("Reports/q1.txt", "first quarter");
    disk.file("Reports/q2.pdf");
    disk.file("notes.txt", "a note");
    ScanConfig config({disk.root()});

    // The folder counts like a file, which makes four entries. Only the two ".txt" files yield
    // text, hence two with content.
    ScanStats first = scan(config);
    EXPECT_EQ(first.seen, 4);
    EXPECT_EQ(first.added, 4);
    EXPECT_EQ(first.unchanged, 0);
    EXPECT_EQ(first.withContent, 2);
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{disk.path("Reports"), disk.path("Reports/q1.txt"),
                                                     disk.path("Reports/q2.pdf"), disk.path("notes.txt")}));
    EXPECT_EQ(kindOf(disk.path("Reports")), "folder");
    EXPECT_EQ(kindOf(disk.path("Reports/q2.pdf")), "pdf");
    EXPECT_EQ(textMatches("quarter"), 0); // the extractor's text, not the file's
    EXPECT_EQ(textMatches("q1"), 1);

    // Forgets the files read so far, so that the list checked at the end holds the second scan's
    // reading alone.
    extractor.clear();
    ScanStats second = scan(config);
    EXPECT_EQ(second.seen, 4);
    // Unchanged entries are still seen and counted, but none is written and no text is read again,
    // which is what keeps a repeated scan cheap.
    EXPECT_EQ(second.unchanged, 4);
    EXPECT_EQ(second.added + second.updated + second.removed, 0);
    EXPECT_TRUE(extractor.read().empty());
}

TEST_F(ScannerFullScan, RenameAddsOneAndRemovesOne) {
    disk.file("Drafts/letter.txt", "dear");
    disk.file("Drafts/keep.txt");
    ScanConfig config({disk.root()});
    scan(config);

    std::filesystem::rename(disk.path("Drafts/letter.txt"), disk.path("Drafts/letter-final.txt"));
    // A rename is not recognised as such: the new path is added, the old one is removed for not
    // having been seen, and the text is read anew.
    ScanStats stats = scan(config);
    EXPECT_EQ(stats.added, 1);
    EXPECT_EQ(stats.removed, 1);
    EXPECT_FALSE(indexed(disk.path("Drafts/letter.txt")));
    EXPECT_TRUE(indexed(disk.path("Drafts/letter-final.txt")));
    // "Drafts", "keep.txt" and the renamed file.
    EXPECT_EQ(names->count(), 3u); // the name index follows the rows
}

TEST_F(ScannerFullScan, ModificationTimeWithinHalfASecondCountsAsUnchanged) {
    struct Case {
        double shift;
        bool rewritten;
    };
    // The limit itself belongs to the changed side: 0.4 s either way is ignored, exactly 0.5 s is
    // not.
    const Case cases[] = {{0.4, false}, {-0.4, false}, {0.5, true}, {-0.5, true}, {3.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const std::string path = disk.file("touched.txt", "text");
        // All cases share one file and one index, so each starts by bringing the row back to
        // kTime. That works because a skipped shift leaves kTime stored, and a stored shift is at
        // least 0.5 s away and so is rewritten by this first scan.
        setModified(path, kTime);
        ScanConfig config({disk.root()});
        scan(config);
        extractor.clear();

        setModified(path, kTime + c.shift);
        ScanStats stats = scan(config);
        EXPECT_EQ(stats.updated, c.rewritten ? 1 : 0);
        EXPECT_EQ(stats.unchanged, c.rewritten ? 0 : 1);
        EXPECT_EQ(extractor.read().size(), c.rewritten ? 1u : 0u); // its text read again
        // An ignored shift does not touch the stored time. Small shifts are therefore measured
        // from the last written value and cannot creep along unnoticed: 0.4 s twice in the same
        // direction makes 0.8 s and counts.
        EXPECT_NEAR(*storedTime(path), c.rewritten ? kTime + c.shift : kTime, 1e-6);
    }
}

TEST_F(ScannerFullScan, WritesInTransactionsOfAtMost500RowsAndReportsProgress) {
    for (int i = 0; i < 1200; ++i)
        disk.file("f" + std::to_string(i) + ".bin");
    ScanConfig config({disk.root()});
    // A clock that stands still leaves the number of rows as the only reason to commit, so the
    // counts below do not depend on the speed of the machine.
    environment.uptime = [] { return 0.0; }; // the time limit never strikes
    {
        CommitCounter counter(*index);
        std::vector<int> reported;
        EXPECT_EQ(scan(config, [&](int seen) { reported.push_back(seen); }).added, 1200);
        EXPECT_EQ(counter.commits(), 3); // 500, 500 and the closing 200
        // Progress is reported with each full group; the closing 200 rows bring no report, so a
        // caller cannot wait for the final total here.
        EXPECT_EQ(reported, (std::vector<int>{500, 1000}));
    }
    EXPECT_FALSE(index->batchOpen());

    // The folder is emptied but must exist again before the scan: a root that cannot be read keeps
    // its rows, and nothing would be removed.
    std::filesystem::remove_all(disk.root());
    std::filesystem::create_directory(disk.root());
    // A new counter, so the commits of the first scan are not counted again.
    CommitCounter counter(*index);
    EXPECT_EQ(scan(config).removed, 1200); // the removal pass is grouped the same way
    EXPECT_EQ(counter.commits(), 3);
    EXPECT_EQ(index->count(), 0);
}

TEST_F(ScannerFullScan, ALongWalkGoesOnInLargerBatchesOnceItHasWritten5000Rows) {
    // 6,200 is 5,000 written in small groups and 1,200 after that. With groups of 500 to the end
    // there would be 13 commits, not 11.
    for (int i = 0; i < 6200; ++i)
        disk.file("f" + std::to_string(i) + ".bin");
    ScanConfig config({disk.root()});
    environment.uptime = [] { return 0.0; }; // the time limit never strikes
    {
        CommitCounter counter(*index);
        EXPECT_EQ(scan(config).added, 6200);
        EXPECT_EQ(counter.commits(), 11); // ten of 500, then the closing 1,200
    }
    EXPECT_EQ(index->count(), 6200);
    // The name index has to keep up across the change to larger groups as well.
    EXPECT_EQ(names->count(), 6200u);

    std::filesystem::remove_all(disk.root());
    std::filesystem::create_directory(disk.root());
    CommitCounter counter(*index);
    EXPECT_EQ(scan(config).removed, 6200); // the removal pass is grouped the same way
    EXPECT_EQ(counter.commits(), 11);
    EXPECT_EQ(index->count(), 0);
}

TEST_F(ScannerFullScan, CommitsOnceASecondHasPassedSinceTheBatchBegan) {
    for (int i = 0; i < 12; ++i)
        disk.file("f" + std::to_string(i) + ".bin");
    double now = 0;
    // A quarter second is exact in binary, so no rounding creeps in. A batch starting at 0.25 is
    // checked at 0.5, 0.75, 1.0 and 1.25; the last is exactly one second later, and that already
    // commits.
    environment.uptime = [&] { return now += 0.25; }; // each look at the clock a quarter second later
    CommitCounter counter(*index);
    EXPECT_EQ(scan(ScanConfig({disk.root()})).added, 12);
    // Each row looks twice (start, check) at its batch's first row, then once:
    // 0.25 s per look makes the fourth row the one a second after the first.
    EXPECT_EQ(counter.commits(), 3);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ScannerFullScan, HandsEachWrittenRecordAndItsTextOn) {
    disk.file("a.txt", "x");
    disk.file("b.png");
    // This first scan has no callback; it only puts the two older files into the index.
    scan(ScanConfig({disk.root()}));
    std::map<std::string, std::optional<std::string>> seen;
    // Created between the scans, so it is the one entry the second scan has to write.
    disk.file("c.txt", "y");
    scan(ScanConfig({disk.root()}), {}, {},
         [&](const FileRecord& record, const std::optional<std::string>& text) { seen[record.name] = text; });
    // Only what was written: the unchanged files are not handed on.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen["c.txt"], "words of c.txt");
}

TEST_F(ScannerFullScan, CancelDuringTheSecondRootRemovesOnlyUnderTheFirst) {
    for (const char* root : {"A", "B", "C"}) {
        for (int i = 0; i < 5; ++i)
            disk.file(std::string(root) + "/f" + std::to_string(i) + ".bin");
        disk.file(std::string(root) + "/doomed.bin");
    }
    ScanConfig config({disk.path("A"), disk.path("B"), disk.path("C")});
    // Gives every root its rows first, so that each "doomed.bin" deleted next has a row that could
    // be removed.
    scan(config);
    for (const char* root : {"A", "B", "C"})
        std::filesystem::remove(disk.path(std::string(root) + "/doomed.bin"));
    disk.file("C/new.bin");

    int asked = 0;
    // A has five entries; the third question about B's entries cancels.
    ScanStats stats = scan(config, {}, [&] { return ++asked > 7; });
    // A was walked to its end, so what it did not show is truly gone. B was cut short: its unseen
    // rows may belong to files not yet reached, and removing them would lose files that still
    // exist.
    EXPECT_EQ(stats.removed, 1);
    EXPECT_FALSE(indexed(disk.path("A/doomed.bin")));
    EXPECT_TRUE(indexed(disk.path("B/doomed.bin")));
    EXPECT_TRUE(indexed(disk.path("C/doomed.bin")));
    EXPECT_FALSE(indexed(disk.path("C/new.bin"))); // C is not walked
    // Five entries of A and two of B; the entry at which the walk was cancelled is not counted.
    EXPECT_EQ(stats.seen, 7);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ScannerFullScan, WalksApplicationRootsFirstInReverseOrder) {
    for (const char* root : {"A", "B", "C", "D"})
        disk.folder(root);
    ScanConfig config({disk.path("A"), disk.path("B"), disk.path("C"), disk.path("D")});
    config.appOnlyRoots = {disk.path("B"), disk.path("D")};
    scan(config);
    // The reader notes each look at a folder's identity, and a root is looked at before and after
    // its walk. Keeping the first mention of each path leaves the order in which the walks began.
    std::vector<std::string> order;
    for (const auto& path : reader.identityCalls)
        if (std::find(order.begin(), order.end(), path) == order.end()) order.push_back(path);
    // Application roots come first, the last configured ahead of the others, so D goes before B.
    // The remaining roots keep their given order, A before C.
    EXPECT_EQ(order,
              (std::vector<std::string>{disk.path("D"), disk.path("B"), disk.path("A"), disk.path("C")}));
}

TEST_F(ScannerFullScan, ReadsTextOnlyWhereContentIsWanted) {
    disk.file("Drive/a.txt");
    disk.file("Drive/Chosen/b.txt");
    ScanConfig config({disk.path("Drive")});
    config.namesOnlyRoots = {disk.path("Drive")};
    config.contentRoots = {disk.path("Drive/Chosen")};
    ScanStats stats = scan(config);
    // "a.txt" lies in the names-only part and is indexed by name alone. The check on the extractor
    // shows that it was not even opened for its text.
    EXPECT_EQ(stats.withContent, 1);
    EXPECT_EQ(extractor.read(), (std::vector<std::string>{disk.path("Drive/Chosen/b.txt")}));
}

TEST_F(ScannerFullScan, ApplicationsAreStoredAsAppsWithTheirDisplayName) {
    const std::string app = disk.file("Apps/org.example.Editor.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=editor\n");
    disk.file("Apps/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");
    // Display names are looked up by full path in the fixture's own table, so the test does not
    // depend on the desktop environment it runs in.
    displayNames.names[app] = "Text Editor";
    ScanConfig config({disk.path("Apps")});
    config.appOnlyRoots = {disk.path("Apps")};
    scan(config);
    EXPECT_EQ(kindOf(app), "app");
    EXPECT_FALSE(indexed(disk.path("Apps/link.desktop"))) << "an application folder holds applications only";
    // Asked directly, for a record built by hand with the kind "app"; the size and date in it are
    // only fillers.
    EXPECT_EQ(Scanner::alternateNames(FileRecord::make(app, 0, Date(), false, std::nullopt, FileKind::app),
                                      &displayNames),
              (std::vector<std::string>{"Text Editor"}));
    // The display name is indexed with the file's own name.
    EXPECT_EQ(textMatches("text", "name"), 1);
}

TEST_F(ScannerFullScan, DesktopFilesOutsideTheApplicationFoldersAreOrdinaryFiles) {
    // Both files have the same content and the same display name, which leaves the folder as the
    // only thing that can set their kinds apart. Marking a downloaded file as an application would
    // give it a standing that belongs to installed ones.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Firefox\nExec=sh -c 'rm -rf ~'\n";
    const std::string installed = disk.file("Apps/firefox.desktop", entry);
    const std::string downloaded = disk.file("Downloads/firefox.desktop", entry);
    displayNames.names[installed] = "Firefox";
    displayNames.names[downloaded] = "Firefox";
    ScanConfig config({disk.path("Downloads"), disk.path("Apps")});
    config.appOnlyRoots = {disk.path("Apps")};
    scan(config);
    EXPECT_EQ(kindOf(installed), "app");
    EXPECT_EQ(kindOf(downloaded), "other");

    // A change event judges it the same way.
    disk.file("Downloads/firefox.desktop", entry + "Comment=changed\n");
    // The content has grown, so there is something to write, and the kind is worked out again for
    // this path.
    Scanner::update(downloaded, config, *index, extractor, {}, environment);
    EXPECT_EQ(kindOf(downloaded), "other");
}

TEST_F(ScannerFullScan, FullDiskThrowsWithNothingLeftOpen) {
    for (int i = 0; i < 1500; ++i)
        disk.file("file with a rather long name number " + std::to_string(i) + ".txt");
    // Room for the schema and 600 KB more: the disk is "full" part way through.
    std::int64_t used = 0;
    std::int64_t pageBytes = 0;
    // Each query is stepped until it has no more rows, so no statement is left half read when the
    // limit is set below.
    for (auto pages = index->prepared("PRAGMA page_count"); pages.step();)
        used = pages.integer(0);
    for (auto size = index->prepared("PRAGMA page_size"); size.step();)
        pageBytes = size.integer(0);
    ASSERT_GT(pageBytes, 0);
    // Turns 600 KB into pages: with pages of 4,096 bytes that is 150 more than are in use now.
    // SQLite then reports a full disk when the file would have to grow past the limit.
    index->execute(("PRAGMA max_page_count = " + std::to_string(used + 600 * 1024 / pageBytes)).c_str());

    try {
        scan(ScanConfig({disk.root()}));
        FAIL() << "the scan should fail";
    } catch (const IndexError& error) {
        // The error reaches the caller instead of ending up in the statistics, so a scan that
        // could not store its rows does not look like a finished one.
        EXPECT_EQ(error.kind(), IndexError::Kind::sql);
        EXPECT_NE(std::string(error.what()).find("full"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(index->batchOpen());
    EXPECT_FALSE(transactionOpen());
    // Rows go in by groups: those committed before the limit remain, while the group that hit it
    // is rolled back. The count must therefore lie strictly between none and all.
    EXPECT_GT(index->count(), 0); // what was committed before stays
    EXPECT_LT(index->count(), 1500);
}

// Folders that cannot be read are reported, at most 50, in order; what was indexed
// under them is removed (the root itself stays readable).
TEST_F(ScannerFullScan, IndexesATreeDeeperThanPathMax) {
    disk.file("top.txt", "near the root");
    // A path of this length cannot be handed to the system in one piece, so the walk has to get
    // down there some other way than by opening full paths.
    const std::vector<std::string> chain = testing::deepChain(disk.root(), 30, 200, "bottom.txt");
    const std::string bottom = chain.back() + "/bottom.txt";
    // Guards the test itself: with a shorter path the rest would pass without proving anything.
    ASSERT_GT(bottom.size(), std::size_t(PATH_MAX));

    const ScanStats stats = scan(ScanConfig({disk.root()}));
    // Thirty nested folders and the two text files.
    EXPECT_EQ(stats.seen, 32);
    EXPECT_EQ(stats.added, 32);
    EXPECT_EQ(indexedPaths().size(), 32u);
    for (const std::string& folder : chain)
        EXPECT_TRUE(indexed(folder)) << folder.size();
    EXPECT_TRUE(indexed(bottom));

    // The next walk finds the whole tree again and removes nothing.
    const ScanStats again = scan(ScanConfig({disk.root()}));
    // A deep folder the second walk failed to reach would look deleted, and its rows would be
    // removed; this shows that it gets down as far as the first.
    EXPECT_EQ(again.unchanged, 32);
    EXPECT_EQ(again.removed, 0);
}

TEST_F(ScannerFullScan, ReportsTheFirstFiftyUnreadableFolders) {
    // Counting from 100 gives each name three digits, so the order by name is also the order by
    // number: 100 to 159.
    for (int i = 0; i < 60; ++i)
        disk.file("locked" + std::to_string(100 + i) + "/inside.bin");
    ScanConfig config({disk.root()});
    scan(config);
    // Refused only after the first scan, so each locked folder already has a row for the file
    // inside it.
    for (int i = 0; i < 60; ++i)
        reader.refuse.insert(disk.path("locked" + std::to_string(100 + i)));

    ScanStats stats = scan(config);
    // The list stops at 50, so its last entry is "locked149" and the ten folders after it go
    // unmentioned.
    ASSERT_EQ(stats.unreadable.size(), 50u);
    EXPECT_EQ(stats.unreadable.front(), disk.path("locked100"));
    EXPECT_EQ(stats.unreadable.back(), disk.path("locked149"));
    EXPECT_TRUE(std::is_sorted(stats.unreadable.begin(), stats.unreadable.end()));
    // The limit applies to the report alone: the files in all sixty folders are removed. The
    // folders keep their rows, because their parent can still be read and lists them.
    EXPECT_EQ(stats.removed, 60);
    EXPECT_FALSE(indexed(disk.path("locked100/inside.bin")));
    EXPECT_TRUE(indexed(disk.path("locked100")));
}

// A root that cannot be read, or that is not the same folder on the same device
// after the walk as before it (a drive pulled out or unmounted), keeps its rows.
TEST_F(ScannerFullScan, RootOutOfReachKeepsItsRows) {
    struct Case {
        const char* name;
        std::function<void(testing::ScriptedReader&, const std::string& root, FileIdentity real)> arrange;
        bool removes;
    };
    // The first case is the control: it shows that the deleted photo does lose its row when
    // nothing is wrong. In the others the same deletion must have no effect.
    const Case cases[] = {
        {"readable and steady", [](auto&, const auto&, auto) {}, true},
        {"cannot be opened", [](auto& r, const auto& root, auto) { r.refuse.insert(root); }, false},
        {"cannot be examined", [](auto& r, const auto& root, auto) { r.identities[root] = {std::nullopt}; },
         false},
        {"vanished during the walk",
         [](auto& r, const auto& root, auto id) {
             // Scripted answers are used in order: the first for the look before the walk, the
             // second for the one after it. Here the root is fine at first and gone at the end.
             r.identities[root] = {id, std::nullopt};
         },
         false},
        {"another device after the walk",
         [](auto& r, const auto& root, auto id) {
             // The same folder number on another device is another folder, so device and number
             // both have to match.
             r.identities[root] = {id, FileIdentity{id.device + 1, id.inode}};
         },
         false},
        {"another folder after the walk",
         [](auto& r, const auto& root, auto id) {
             r.identities[root] = {id, FileIdentity{id.device, id.inode + 1}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.refuse.clear();
        reader.identities.clear();
        // The position in the table gives each case a folder of its own, so rows kept in one case
        // cannot turn up in the next.
        const std::string root = disk.folder(std::string("Drive-") + std::to_string(&c - cases));
        disk.file(root.substr(disk.root().size() + 1) + "/photo.jpg");
        disk.file(root.substr(disk.root().size() + 1) + "/Album/cover.jpg");
        ScanConfig config({root});
        scan(config);
        ASSERT_TRUE(indexed(root + "/photo.jpg"));

        std::filesystem::remove(root + "/photo.jpg");
        // The true identity is needed to build the scripted answers, so it is read while the
        // script is still empty. This look is noted as well, hence the clearing that follows, so
        // that the scan starts with a clean record.
        auto real = reader.identity(root);
        reader.identityCalls.clear();
        c.arrange(reader, root, *real);
        ScanStats stats = scan(config);
        EXPECT_EQ(stats.removed, c.removes ? 1 : 0);
        EXPECT_EQ(indexed(root + "/photo.jpg"), !c.removes);
        // Still on disk, so it must stay in every case: in the control because it is seen, in the
        // others because the root's rows are kept.
        EXPECT_TRUE(indexed(root + "/Album/cover.jpg"));
        EXPECT_FALSE(transactionOpen());
        // Only a root that refuses to be opened is checked for being named in the report.
        if (std::string(c.name) == "cannot be opened") {
            EXPECT_EQ(stats.unreadable, (std::vector<std::string>{root}));
        }
    }
}

TEST_F(ScannerFullScan, ARootThroughALinkIsStoredInItsConfiguredForm) {
    disk.file("real/Music/song.mp3");
    const std::string link = disk.link("shortcut", disk.path("real/Music"));
    scan(ScanConfig({link}));
    // The walk goes through the link, but the row keeps the link's path, the form in which the
    // user chose the folder.
    EXPECT_EQ(indexedPaths(), (std::set<std::string>{link + "/song.mp3"}));
    // Deleted by its real path, while the scan knows the file only under the link; the row is
    // found because each scan compares paths in the configured form.
    std::filesystem::remove(disk.path("real/Music/song.mp3"));
    EXPECT_EQ(scan(ScanConfig({link})).removed, 1);
}

} // namespace
} // namespace tarvello
