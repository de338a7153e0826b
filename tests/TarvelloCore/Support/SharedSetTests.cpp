/*
 * Checks that a SharedSet gives the same results as a std::set while its copies share one storage
 * until one of them changes. The first test makes each change on a copy and on a plain set side by
 * side, the second uses sharesWith() to see when the storage is parted, and the last carries both
 * over to the settings record, with copies changed on several threads at once.
 */
#include "Support/SharedSet.h"

#include "Settings/TarvelloSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarvello {
namespace {

// Every change made on a copy, against the same change on a plain set; the original stays.
TEST(SharedSetTest, AChangeOfACopyLeavesTheOriginalAsItWas) {
    const std::set<std::string> start = {"b", "d", "f"};
    const struct {
        const char* name;
        std::function<void(SharedSet<std::string>&)> change;
        // Has to make the same change as the lambda before it, because the two results are
        // compared for equality.
        std::function<void(std::set<std::string>&)> expected;
    } cases[] = {
        {"insert new", [](auto& s) { s.insert("a"); }, [](auto& s) { s.insert("a"); }},
        {"insert held", [](auto& s) { s.insert("b"); }, [](auto& s) { s.insert("b"); }},
        {"insert range",
         [](auto& s) {
             s.insert({"c", "d", "e"});
         },
         [](auto& s) {
             s.insert({"c", "d", "e"});
         }},
        {"erase held", [](auto& s) { s.erase("d"); }, [](auto& s) { s.erase("d"); }},
        {"erase missing", [](auto& s) { s.erase("z"); }, [](auto& s) { s.erase("z"); }},
        {"clear", [](auto& s) { s.clear(); }, [](auto& s) { s.clear(); }},
        {"edit", [](auto& s) { s.edit().insert("g"); }, [](auto& s) { s.insert("g"); }},
        {"replace", [](auto& s) { s = std::set<std::string>{"x"}; }, [](auto& s) { s = {"x"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedSet<std::string> original = start;
        SharedSet<std::string> copy = original;
        c.change(copy);
        std::set<std::string> expected = start;
        c.expected(expected);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(copy.size(), expected.size());
        // Rebuilding a set from the iterators checks begin() and end() apart from operator==,
        // which could be right while iteration is not.
        EXPECT_EQ(std::set<std::string>(copy.begin(), copy.end()), expected);
        EXPECT_EQ(original, start);
    }
}

TEST(SharedSetTest, OnlyAChangeCopies) {
    SharedSet<std::string> set = std::set<std::string>{"a", "b"};
    SharedSet<std::string> copy = set;
    EXPECT_TRUE(copy.sharesWith(set));
    // "a" is already held and "z" is not, so neither call has anything to change. An
    // implementation that took its own storage before looking the value up would fail the sharing
    // check that follows.
    EXPECT_FALSE(copy.insert("a").second);
    EXPECT_EQ(copy.erase("z"), 0u);
    EXPECT_TRUE(copy.sharesWith(set)) << "nothing changed, nothing copied";
    EXPECT_TRUE(copy.insert("c").second);
    EXPECT_FALSE(copy.sharesWith(set));
    EXPECT_TRUE(copy.contains("c"));
    EXPECT_FALSE(set.contains("c"));
    EXPECT_TRUE(SharedSet<std::string>().empty());
    EXPECT_EQ(SharedSet<std::string>(), std::set<std::string>());
}

// A hand-edited settings file may list any number of ignored applications: the copies of the
// settings record (each edit, each search, the writer's) share them.
TEST(SharedSetTest, CopiesOfTheSettingsRecordShareTheIgnoredApplications) {
    TarvelloSettings settings;
    // The defaults already hold the built-in set, so these names come on top of it; the sizes
    // expected below are sums and hold only if the names do not overlap.
    for (int i = 0; i < 1000; ++i)
        settings.clipboard.ignoredBundles.insert("org.example.app" + std::to_string(i));
    const TarvelloSettings copy = settings;
    EXPECT_TRUE(copy.clipboard.ignoredBundles.sharesWith(settings.clipboard.ignoredBundles));
    EXPECT_TRUE(ClipPolicy().ignoredBundles.sharesWith(ClipPolicy::passwordManagers()))
        << "every default policy holds the one built-in set";

    // Copies changed on several threads at once each change their own.
    std::vector<std::thread> threads;
    // Filled before any thread starts and not resized afterwards, so the reference captured by
    // each thread stays valid and each thread touches only its own element. All four start on the
    // storage of the settings record, so their first inserts part from it concurrently.
    std::vector<TarvelloSettings> copies(4, settings);
    for (std::size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&copies, t] {
            for (int i = 0; i < 200; ++i)
                copies[t].clipboard.ignoredBundles.insert("thread" + std::to_string(t) + "-" +
                                                          std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const TarvelloSettings& changed : copies)
        EXPECT_EQ(changed.clipboard.ignoredBundles.size(),
                  1000u + ClipPolicy::passwordManagers().size() + 200u);
    EXPECT_EQ(settings.clipboard.ignoredBundles.size(), 1000u + ClipPolicy::passwordManagers().size());
}

} // namespace
} // namespace tarvello
