#include "Support/SharedList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

using Texts = std::vector<std::string>;

// Every way of changing a list, applied to one copy of a shared list: that copy changes as a
// vector would, and the copy it was taken from keeps its elements.
TEST(SharedListTest, AChangeOfOneCopyLeavesTheOthersAsTheyWere) {
    struct Case {
        const char* name;
        void (*change)(SharedList<std::string>&);
        Texts expected;
    };
    const Case cases[] = {
        {"push_back", [](SharedList<std::string>& l) { l.push_back("d"); }, {"a", "b", "c", "d"}},
        {"emplace_back", [](SharedList<std::string>& l) { l.emplace_back(2, 'd'); }, {"a", "b", "c", "dd"}},
        {"insert", [](SharedList<std::string>& l) { l.insert(l.begin() + 1, "x"); }, {"a", "x", "b", "c"}},
        {"insert range",
         [](SharedList<std::string>& l) {
             const Texts more{"x", "y"};
             l.insert(l.end(), more.begin(), more.end());
         },
         {"a", "b", "c", "x", "y"}},
        {"erase", [](SharedList<std::string>& l) { l.erase(l.begin() + 1); }, {"a", "c"}},
        {"erase range", [](SharedList<std::string>& l) { l.erase(l.begin(), l.begin() + 2); }, {"c"}},
        {"pop_back", [](SharedList<std::string>& l) { l.pop_back(); }, {"a", "b"}},
        {"clear", [](SharedList<std::string>& l) { l.clear(); }, {}},
        {"edit", [](SharedList<std::string>& l) { l.edit()[0] = "z"; }, {"z", "b", "c"}},
        {"eraseIf",
         [](SharedList<std::string>& l) { eraseIf(l, [](const std::string& t) { return t != "b"; }); },
         {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedList<std::string> original{"a", "b", "c"};
        SharedList<std::string> copy = original;
        ASSERT_TRUE(copy.sharesWith(original));
        c.change(copy);
        EXPECT_EQ(copy, c.expected);
        EXPECT_EQ(original, (Texts{"a", "b", "c"}));
        EXPECT_FALSE(copy.sharesWith(original));
    }
}

TEST(SharedListTest, OnlyAChangeCopiesTheElements) {
    SharedList<std::string> list{"a", "b"};
    const std::string* first = &list[0];
    SharedList<std::string> copy = list;
    EXPECT_EQ(&copy[0], first) << "a copy shares them";

    EXPECT_EQ(eraseIf(copy, [](const std::string& t) { return t == "none"; }), 0u);
    EXPECT_TRUE(copy.sharesWith(list)) << "nothing removed, nothing copied";

    list.push_back("c");
    EXPECT_NE(&list[0], first) << "the changed one has its own";
    EXPECT_EQ(&copy[0], first) << "the other keeps the elements it had";
    const std::string* own = &list[0];
    list.edit()[1] = "B";
    EXPECT_EQ(&list[0], own) << "a list no other shares changes in place";
    list.push_back("d");
    EXPECT_EQ(list, (Texts{"a", "B", "c", "d"}));
    EXPECT_EQ(copy, (Texts{"a", "b"}));
}

TEST(SharedListTest, ReadsAsAVectorAndComparesByElements) {
    const SharedList<std::string> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.begin(), empty.end());
    const Texts& asVector = empty;
    EXPECT_TRUE(asVector.empty());

    const SharedList<std::string> one{"a", "b"};
    const SharedList<std::string> other(Texts{"a", "b"});
    EXPECT_FALSE(one.sharesWith(other));
    EXPECT_EQ(one, other) << "equal elements, kept apart";
    EXPECT_NE(one, SharedList<std::string>{"a"});
    EXPECT_EQ(one.front(), "a");
    EXPECT_EQ(one.back(), "b");
    EXPECT_THROW((void)one.at(2), std::out_of_range);
}

// Copies are read and changed on other threads while this one changes its own: each sees only
// its own elements (the sanitizers of the test build watch the memory).
TEST(SharedListTest, CopiesAreChangedOnTheirOwnThreads) {
    SharedList<int> list;
    for (int i = 0; i < 1000; ++i)
        list.push_back(i);
    std::vector<std::thread> threads;
    std::vector<long> sums(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = list, &sums, t]() mutable {
            for (int round = 0; round < 50; ++round)
                copy.push_back(t);
            long sum = 0;
            for (int value : copy)
                sum += value;
            sums[t] = sum;
        });
    for (int round = 0; round < 50; ++round)
        list.edit()[0] = -1;
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(sums[t], 999 * 1000 / 2 + 50 * t);
    EXPECT_EQ(list[0], -1);
}

} // namespace
} // namespace tarvello
