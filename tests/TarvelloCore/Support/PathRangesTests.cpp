/*
 * Checks sets of paths kept as sorted ranges of strings, each from its start up to but not
 * including its end, with no end meaning open upwards. The table builds sets from folders and set
 * operations, tests them by which sample paths they hold, and then checks the form of the ranges.
 * The last test pins the exact ranges of one complement.
 */
#include "Support/PathRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

using pathranges::Range;
using pathranges::Ranges;

// The paths of the list that lie in the set.
std::vector<std::string> held(const Ranges& set, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths)
        if (pathranges::contains(set, path)) out.push_back(path);
    return out;
}

// The neighbours of /a/b are picked by byte order: \x01, '-' and '.' sort before '/', and '0'
// comes right after it. \xFF and the multi-byte name go wrong if bytes are compared as signed.
const std::vector<std::string> kPaths = {
    "/",        "/a",    "/a/b",  "/a/b/c.txt",      "/a/b/d/e", "/a/b-old",
    "/a/b.txt", "/a/b0", "/a/bc", "/a/b\x01x",       "/a/c",     "/a/c/x",
    "/b",       "/b/x",  "/z",    "/\xE2\x82\xAC/x", "/a/b/\xFF"};

TEST(PathRanges, SetsHoldExactlyTheirPaths) {
    // A folder takes two ranges, one for its own name and one from "/a/b/" up to "/a/b0".
    // "/a/b-old" sorts into the gap between them and must stay out.
    const Ranges ab = pathranges::trees({"/a/b"});
    const Ranges ac = pathranges::trees({"/a/c"});
    const struct {
        const char* name;
        Ranges set;
        std::vector<std::string> expected;
    } cases[] = {
        {"a folder and what lies below it, no neighbour with the same beginning",
         ab,
         {"/a/b", "/a/b/c.txt", "/a/b/d/e", "/a/b/\xFF"}},
        {"the root holds every path", pathranges::trees({"/"}), kPaths},
        {"nested folders are the outer one", pathranges::trees({"/a/b/d", "/a/b"}), held(ab, kPaths)},
        {"a folder and its neighbour that sorts inside its gap",
         pathranges::trees({"/a/b", "/a/b-old"}),
         {"/a/b", "/a/b/c.txt", "/a/b/d/e", "/a/b-old", "/a/b/\xFF"}},
        {"nothing", pathranges::trees({}), {}},
        {"everything", pathranges::everything(), kPaths},
        {"the complement",
         pathranges::complement(ab),
         {"/", "/a", "/a/b-old", "/a/b.txt", "/a/b0", "/a/bc", "/a/b\x01x", "/a/c", "/a/c/x", "/b", "/b/x",
          "/z", "/\xE2\x82\xAC/x"}},
        {"a union",
         pathranges::unite(ab, ac),
         {"/a/b", "/a/b/c.txt", "/a/b/d/e", "/a/c", "/a/c/x", "/a/b/\xFF"}},
        {"a difference",
         pathranges::subtract(pathranges::trees({"/a"}), ab),
         {"/a", "/a/b-old", "/a/b.txt", "/a/b0", "/a/bc", "/a/b\x01x", "/a/c", "/a/c/x"}},
        {"an intersection",
         pathranges::intersect(pathranges::trees({"/a"}), pathranges::complement(ac)),
         {"/a", "/a/b", "/a/b/c.txt", "/a/b/d/e", "/a/b-old", "/a/b.txt", "/a/b0", "/a/bc", "/a/b\x01x",
          "/a/b/\xFF"}},
        {"the complement of everything", pathranges::complement(pathranges::everything()), {}},
        {"the complement of nothing", pathranges::complement({}), kPaths},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // held keeps the order of kPaths, so the expected lists must be written in that order, not
        // sorted.
        EXPECT_EQ(held(c.set, kPaths), c.expected);
        // A set is sorted, each range holds a path, and none touches the next.
        for (std::size_t i = 0; i < c.set.size(); ++i) {
            if (c.set[i].to) EXPECT_LT(c.set[i].from, *c.set[i].to);
            // A range with another after it must have an end, so just the last may be open. The
            // strict comparison also rejects two ranges that meet, which should have been merged
            // into one.
            if (i > 0) {
                ASSERT_TRUE(c.set[i - 1].to);
                EXPECT_LT(*c.set[i - 1].to, c.set[i].from);
            }
        }
    }
}

TEST(PathRanges, TheComplementOfTwoFoldersHasAGapBeforeEachAndOneAfter) {
    // The gap from "/a\x01" to "/a/" holds names such as "/a-old". The tree below /a ends at "/a0"
    // because '0' is the byte after '/'.
    EXPECT_EQ(
        pathranges::complement(pathranges::trees({"/a", "/c"})),
        (Ranges{{"", "/a"}, {"/a\x01", "/a/"}, {"/a0", "/c"}, {"/c\x01", "/c/"}, {"/c0", std::nullopt}}));
    // Paths hold no zero byte, so \x01 is the smallest that can follow, and no path sorts between
    // "/a/b" and this end.
    EXPECT_EQ(pathranges::after("/a/b"), "/a/b\x01");
}

} // namespace
} // namespace tarvello
