/*
 * Checks the walk from parent to child on small hand-made tables, then the reading of the live
 * table, where getpid and getppid give the expected answers independently.
 */
#include "Platform/Linux/ProcessTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace tarvello {
namespace {

using processtable::Link;

// Puts the result in a fixed order, so the tests depend on which processes are found and not on
// the order of the walk.
std::vector<pid_t> sorted(std::vector<pid_t> pids) {
    std::sort(pids.begin(), pids.end());
    return pids;
}

TEST(ProcessTableTests, DescendantsFollowParentsToAnyDepth) {
    // 10 ─┬─ 11 ── 12 ── 13
    //     └─ 14
    // 20 ── 21 (another tree)   1 ── 10
    const std::vector<Link> table = {{1, 0},   {10, 1},  {11, 10}, {12, 11},
                                     {13, 12}, {14, 10}, {20, 1},  {21, 20}};
    struct Case {
        const char* name;
        std::vector<pid_t> roots;
        std::vector<pid_t> expected;
    };
    // Roots are left out of the result, even when one lies below another: from 10 and 12 the walk
    // gives 11, 13 and 14, without 12 and with 13 only once.
    const Case cases[] = {
        {"a whole tree", {10}, {11, 12, 13, 14}},
        {"a branch", {11}, {12, 13}},
        {"a leaf has none", {13}, {}},
        {"two roots, one inside the other, count each process once", {10, 12}, {11, 13, 14}},
        {"two trees", {11, 20}, {12, 13, 21}},
        {"an unknown root", {99}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(processtable::descendants(table, c.roots)), c.expected) << c.name;

    // A table that is not a tree (a process read twice while it moved) ends all the same.
    EXPECT_EQ(sorted(processtable::descendants({{2, 3, 0}, {3, 2, 0}, {4, 4, 0}}, {2})),
              (std::vector<pid_t>{3}));
}

TEST(ProcessTableTests, ReadsThisProcessAndItsParent) {
    EXPECT_EQ(processtable::parentOf(::getpid()), ::getppid());
    EXPECT_EQ(processtable::parentOf(0), 0);
    const std::vector<Link> table = processtable::read();
    const Link* self = processtable::find(table, ::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->parent, ::getppid());
    const Link* parent = processtable::find(table, ::getppid());
    ASSERT_NE(parent, nullptr);
    EXPECT_GT(self->started, 0u);
    EXPECT_GE(self->started, parent->started); // a child never starts before its parent
    EXPECT_EQ(processtable::find(table, 0), nullptr);
}

} // namespace
} // namespace tarvello
