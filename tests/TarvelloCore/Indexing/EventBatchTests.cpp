/*
 * Checks how EventBatch::classify sorts file-system events: a folder below a root that must be
 * scanned again goes into rescanPaths, while a scan request on a root or without a usable path, a
 * changed root or lost history sets fullRescan. Paths, flags and identifiers are parallel lists
 * that may differ in length. The largest identifier is reported as newest.
 */
#include "Indexing/EventBatch.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// One root ends in a slash and the other does not, so that both spellings are matched.
const std::vector<std::string> kRoots = {"/home/ann/Documents", "/media/ann/Disk/"};

struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::uint32_t> flags;
    std::vector<std::string> rescan;
    bool full;
};

TEST(EventBatchClassify, SortsEventsIntoUpdatesRescansAndFullRescans) {
    using F = EventBatch::Flag;
    const std::uint32_t created = F::itemCreated | F::itemIsFile;
    const Case cases[] = {
        {"plain changes",
         {"/home/ann/Documents/a.txt", "/home/ann/Documents/b"},
         {created, F::itemRemoved},
         {},
         false},
        {"must-scan below a root",
         {"/home/ann/Documents/Work/"},
         {F::mustScanSubDirs},
         {"/home/ann/Documents/Work"},
         false},
        {"dropped by us or the kernel",
         {"/home/ann/Documents/B", "/home/ann/Documents/A"},
         {F::userDropped, F::kernelDropped},
         {"/home/ann/Documents/A", "/home/ann/Documents/B"},
         false},
        {"the same folder twice",
         {"/home/ann/Documents/A", "/home/ann/Documents/A/"},
         {F::mustScanSubDirs, F::mustScanSubDirs},
         {"/home/ann/Documents/A"},
         false},
        {"must-scan on a root", {"/home/ann/Documents"}, {F::mustScanSubDirs}, {}, true},
        {"must-scan on a root with a slash", {"/media/ann/Disk/"}, {F::kernelDropped}, {}, true},
        {"must-scan on the file-system root", {"/"}, {F::mustScanSubDirs}, {}, true},
        {"must-scan without a path", {}, {F::mustScanSubDirs}, {}, true},
        {"must-scan on a relative path", {"Documents/A"}, {F::mustScanSubDirs}, {}, true},
        {"root changed anywhere", {"/somewhere/else"}, {F::rootChanged}, {}, true},
        {"history lost", {"/home/ann/Documents/a"}, {F::historyLost | created}, {}, true},
        {"a root changed beside a rescan",
         {"/home/ann/Documents/A", "/media/ann/Disk"},
         {F::mustScanSubDirs, F::rootChanged},
         {"/home/ann/Documents/A"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rescan folders come out sorted, without a trailing slash and once each: "A" and "A/"
        // give "A". A full rescan does not clear them, as the last row shows.
        EventBatch batch = EventBatch::classify(c.paths, c.flags, {}, kRoots);
        EXPECT_EQ(batch.paths, c.paths); // delivered paths stay as they came
        EXPECT_EQ(batch.rescanPaths, c.rescan);
        EXPECT_EQ(batch.fullRescan, c.full);
        // No identifiers were passed, so newest stays 0.
        EXPECT_EQ(batch.newest, 0u);
    }
}

TEST(EventBatchClassify, NewestIsTheLargestIdentifierPresent) {
    const std::vector<std::uint32_t> flags = {0, 0, 0, 0};
    // The largest value stands second and exceeds the signed 64-bit range, so taking the last
    // identifier or comparing as signed would fail.
    EXPECT_EQ(EventBatch::classify({"/a", "/b", "/c", "/d"}, flags, {7, 0xFFFFFFFFFFFFFFF0ULL, 9, 3}, kRoots)
                  .newest,
              0xFFFFFFFFFFFFFFF0ULL);
    // More flags than identifiers: the identifiers there are.
    EXPECT_EQ(EventBatch::classify({"/a", "/b", "/c", "/d"}, flags, {4, 11}, kRoots).newest, 11u);
    EXPECT_EQ(EventBatch::classify({}, {}, {}, kRoots), EventBatch{});
}

} // namespace
} // namespace tarvello
