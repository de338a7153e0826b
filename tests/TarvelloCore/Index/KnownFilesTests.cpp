/*
 * Checks a snapshot of known files that is looked up by the hash of a path: make takes rows of
 * hash, time and id, visit marks the rows of a path and answers with the time, and unvisited gives
 * the ids of the rows no visit reached.
 */
#include "Index/KnownFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

TEST(KnownFiles, HashIsFnv1a64OfTheBytes) {
    EXPECT_EQ(KnownFiles::hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(KnownFiles::hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(KnownFiles::hash("foobar"), 0x85944171f73967e8ULL);
}

TEST(KnownFiles, EmptySnapshot) {
    KnownFiles snapshot = KnownFiles::make({});
    EXPECT_EQ(snapshot.count(), 0u);
    EXPECT_FALSE(snapshot.visit("/any"));
    EXPECT_TRUE(snapshot.unvisited().empty());
}

TEST(KnownFiles, VisitsMarkAndLeaveTheRestOver) {
    const std::uint64_t a = KnownFiles::hash("/r/a"), b = KnownFiles::hash("/r/b"),
                        c = KnownFiles::hash("/r/c");
    KnownFiles snapshot = KnownFiles::make({{c, 3.0, 30}, {a, 1.0, 10}, {b, 2.0, 20}});
    EXPECT_EQ(snapshot.visit("/r/b"), std::optional<Date>(Date(2.0)));
    EXPECT_EQ(snapshot.visit("/r/b"), std::optional<Date>(Date(2.0))); // twice is harmless
    EXPECT_FALSE(snapshot.visit("/r/x"));
    std::vector<std::int64_t> left = snapshot.unvisited();
    // Sorted so that the check does not depend on the order of the leftovers. The id 20 of b is
    // gone, and the failed visit to /r/x marked nothing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::int64_t>{10, 30}));
    EXPECT_EQ(std::count(snapshot.visited.begin(), snapshot.visited.end(), true), 1);
}

TEST(KnownFiles, PathsSharingAHashCountAsOne) {
    const std::uint64_t h = KnownFiles::hash("/r/a");
    // The row of h + 1 stands between the two of h. One visit marks both of those, so ids 1 and 2
    // are gone and 9 is left.
    KnownFiles snapshot = KnownFiles::make({{h, 5.0, 1}, {h + 1, 0.0, 9}, {h, 7.0, 2}});
    // Equal hashes keep the order of the rows; the first one's time answers.
    EXPECT_EQ(snapshot.visit("/r/a"), std::optional<Date>(Date(5.0)));
    EXPECT_EQ(snapshot.unvisited(), (std::vector<std::int64_t>{9}));
}

} // namespace
} // namespace tarvello
