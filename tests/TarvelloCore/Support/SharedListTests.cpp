/*
 * Tests a list whose copies share their elements until one of them is changed, with std::vector as
 * the model of how it should read. The elements lie in chunks, so the tests ask three things: that
 * a changed list reads like a vector given the same changes, that copies taken earlier keep what
 * they held, and that a change copies few elements and leaves few chunks. Short lists show the
 * sharing itself, while a long random run, an element that counts its copies and several threads
 * cover lists of many chunks.
 */
#include "Support/SharedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <random>
#include <ranges>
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
        // A plain function pointer, so the lambdas in the table can capture nothing.
        void (*change)(SharedList<std::string>&);
        Texts expected;
    };
    // Each row must really alter the list, because the loop ends by requiring that the copy has
    // stopped sharing. An eraseIf that removes nothing would fail there.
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
        {"set", [](SharedList<std::string>& l) { l.set(0, "z"); }, {"z", "b", "c"}},
        {"eraseIf",
         [](SharedList<std::string>& l) { eraseIf(l, [](const std::string& t) { return t != "b"; }); },
         {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedList<std::string> original{"a", "b", "c"};
        SharedList<std::string> copy = original;
        // Without this check, the one at the end that sharing has stopped would prove nothing.
        ASSERT_TRUE(copy.sharesWith(original));
        c.change(copy);
        EXPECT_EQ(copy, c.expected);
        EXPECT_EQ(original, (Texts{"a", "b", "c"}));
        EXPECT_FALSE(copy.sharesWith(original));
    }
}

TEST(SharedListTest, OnlyAChangeCopiesTheElements) {
    SharedList<std::string> list{"a", "b"};
    // The address of an element tells whose storage a list reads. `copy` keeps the old elements
    // alive, so the list's new storage cannot turn up at the same address.
    const std::string* first = &list[0];
    SharedList<std::string> copy = list;
    EXPECT_EQ(&copy[0], first) << "a copy shares them";

    EXPECT_EQ(eraseIf(copy, [](const std::string& t) { return t == "none"; }), 0u);
    EXPECT_TRUE(copy.sharesWith(list)) << "nothing removed, nothing copied";

    list.push_back("c");
    EXPECT_NE(&list[0], first) << "the changed one has its own";
    EXPECT_EQ(&copy[0], first) << "the other keeps the elements it had";
    // Taken after the list has split from `copy`, when it is the sole holder of its elements.
    const std::string* own = &list[0];
    list.set(1, "B");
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
    EXPECT_TRUE(empty.toVector().empty());

    const SharedList<std::string> one{"a", "b"};
    // Built on its own from equal values, so it is equal without sharing: sharesWith() asks about
    // storage, == about elements.
    const SharedList<std::string> other(Texts{"a", "b"});
    EXPECT_FALSE(one.sharesWith(other));
    EXPECT_EQ(one, other) << "equal elements, kept apart";
    EXPECT_NE(one, SharedList<std::string>{"a"});
    EXPECT_EQ(one.front(), "a");
    EXPECT_EQ(one.back(), "b");
    // Index 2 is the first one past the end of two elements. The cast to void marks the result as
    // unused on purpose.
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
    // The capture copies the list on this thread, before the new thread starts, so no thread reads
    // `list` itself while the loop below changes it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = list, &sums, t]() mutable {
            for (int round = 0; round < 50; ++round)
                copy.push_back(t);
            long sum = 0;
            for (int value : copy)
                sum += value;
            // Each thread writes its own slot of a vector that is not resized, and the slots are
            // read only after the joins.
            sums[t] = sum;
        });
    for (int round = 0; round < 50; ++round)
        list.set(0, -1);
    for (std::thread& thread : threads)
        thread.join();
    // A copy holds 0 to 999, which add up to 499,500, and fifty times t: 499,650 for t = 3. The -1
    // set on this thread must not show in any sum.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(sums[t], 999 * 1000 / 2 + 50 * t);
    EXPECT_EQ(list[0], -1);
}

// Checked at compile time, since the tests below jump, index and subtract iterators as they would
// a vector's.
static_assert(std::random_access_iterator<SharedList<int>::const_iterator>);
static_assert(std::ranges::random_access_range<const SharedList<int>>);

using Ints = std::vector<int>;
// Taken from the list itself, so that the lengths and bounds below follow the limit if it changes.
constexpr std::size_t chunk = SharedList<int>::chunkLimit;

// Everything a reader can ask of the list, against the vector it should read as.
void expectReadsAs(const SharedList<int>& list, const Ints& model) {
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The size comes first because the reads
    // below take their positions from the model.
    ASSERT_EQ(list.size(), model.size());
    ASSERT_EQ(list.empty(), model.empty());
    ASSERT_TRUE(list == model);
    ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end())) << "walked forwards";
    // A reverse iterator steps back before it reads, so this walk tries the decrement over every
    // chunk boundary, starting from end().
    ASSERT_TRUE(std::equal(std::make_reverse_iterator(list.end()), std::make_reverse_iterator(list.begin()),
                           model.rbegin(), model.rend()))
        << "walked backwards";
    // Below here an element is needed: with none, size() - 1 would wrap round to a huge position.
    if (model.empty()) return;
    ASSERT_EQ(list.front(), model.front());
    ASSERT_EQ(list.back(), model.back());
    ASSERT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(model.size()));
    // Both ends and two places between, each read by index, by at(), by a jump forwards from
    // begin(), by a jump backwards from end() and by the iterator's own subscript.
    for (std::size_t at : {std::size_t{0}, model.size() / 3, model.size() / 2, model.size() - 1}) {
        ASSERT_EQ(list[at], model[at]) << at;
        ASSERT_EQ(list.at(at), model[at]) << at;
        ASSERT_EQ(*(list.begin() + static_cast<std::ptrdiff_t>(at)), model[at]) << at;
        ASSERT_EQ(*(list.end() - static_cast<std::ptrdiff_t>(model.size() - at)), model[at]) << at;
        ASSERT_EQ(list.begin()[static_cast<std::ptrdiff_t>(at)], model[at]) << at;
    }
    // Allows chunks about a quarter full on average, and two more for short lists: ten chunks'
    // worth of elements may lie in at most 42.
    ASSERT_LE(list.chunkCount(), 4 * model.size() / chunk + 2) << "chunks stay well filled";
}

// Many mixed changes with a fixed seed, on lists long enough to span many chunks; now and
// then a copy is taken, and every copy must still read as it did when it was taken.
TEST(SharedListTest, ChangesReadAsTheSameChangesOfAVector) {
    // A fixed seed makes a failing step come back on the next run with the same standard library;
    // another library may draw other numbers from its distribution.
    std::mt19937 random(20261217);
    // Gives 0 to n - 1. n must not be 0, or n - 1 wraps round, so callers add one or check the
    // size first.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    SharedList<int> list;
    Ints model;
    std::vector<std::pair<SharedList<int>, Ints>> copies;
    int next = 0;
    // Hands out rising numbers not used before, so that an element in the wrong place shows as a
    // wrong value.
    const auto fresh = [&](std::size_t count) {
        Ints values(count);
        std::iota(values.begin(), values.end(), next);
        next += static_cast<int>(count);
        return values;
    };
    const auto at = [&](std::size_t position) {
        return list.begin() + static_cast<std::ptrdiff_t>(position);
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Above six chunks the kinds 10 to 12 join in and erase ranges too, which raises that
        // change from one step in ten to four in thirteen and pulls the length back down.
        const std::size_t kind = below(model.size() > 6 * chunk ? 13 : 10);
        const std::size_t size = model.size();
        if (kind == 0 || kind == 1) {
            // The list takes `next` first and the model's line moves it on, so both get the same
            // number; the other single additions do likewise.
            list.push_back(next);
            model.push_back(next++);
        } else if (kind == 2) {
            EXPECT_EQ(list.emplace_back(next), next);
            model.push_back(next++);
        } else if (kind == 3) {
            const std::size_t position = below(size + 1);
            const auto it = list.insert(at(position), next);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), next++);
            // insert must return the place of the new element, as a vector's does, even when it
            // had to rearrange chunks.
            ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(position));
        } else if (kind == 4) {
            // Up to three chunks at once, anywhere, the end included.
            const Ints added = fresh(below(3 * chunk));
            const std::size_t position = below(size + 1);
            const auto it = list.insert(at(position), added.begin(), added.end());
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), added.begin(), added.end());
            ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(position));
        } else if (kind == 5 && size > 0) {
            // On an empty list the kinds that need an element enter no branch, and the step only
            // checks the list again.
            const std::size_t position = below(size);
            const auto it = list.erase(at(position));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
            ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(position));
        } else if ((kind == 6 || kind >= 10) && size > 0) {
            const std::size_t first = below(size);
            // Up to two chunks' worth, but not past the end: with 100 elements and `first` at 90,
            // at most 10 go. `last` may equal `first`, and erasing that empty range must change
            // nothing.
            const std::size_t last = first + below(std::min(size - first, 2 * chunk) + 1);
            const auto it = list.erase(at(first), at(last));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                        model.begin() + static_cast<std::ptrdiff_t>(last));
            ASSERT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(first));
        } else if (kind == 7 && size > 0) {
            if (below(2) == 0) {
                list.pop_back();
                model.pop_back();
            } else {
                const std::size_t position = below(size);
                list.set(position, -step);
                model[position] = -step;
            }
        } else if (kind == 8) {
            // A few elements here and there, or a whole stretch.
            const int every = below(4) == 0 ? 2 : 97;
            const auto matches = [every](int value) { return value % every == 0; };
            const std::size_t expected = std::erase_if(model, matches);
            EXPECT_EQ(eraseIf(list, matches), expected);
        } else if (kind == 9) {
            // Clearing comes up about once in 400 steps or more, so that the list has time to grow
            // over many chunks.
            if (below(40) == 0) {
                list.clear();
                model.clear();
            } else if (copies.size() < 30) {
                // The vector is copied in full and the list only shares, so any later change that
                // leaked into the copy would part the two.
                copies.emplace_back(list, model);
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectReadsAs(list, model));
    }
    // Checked only now, so that each copy has lived through all the changes that came after it.
    for (const auto& [copy, taken] : copies)
        ASSERT_NO_FATAL_FAILURE(expectReadsAs(copy, taken));
    EXPECT_TRUE(SharedList<int>(model) == list) << "equal, laid out in other chunks";
}

// An element that counts its copies, so that a test sees how many a change makes.
struct Counted {
    // One plain count for the whole type: a test sets it to 0 before it measures and uses the type
    // on one thread.
    static inline std::size_t copies = 0;
    int value = 0;
    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++copies; }
    // Moves are not counted. Being noexcept, they also let a growing vector move its elements
    // instead of copying them.
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    friend bool operator==(const Counted&, const Counted&) = default;
};

// A change of a copy of a long list copies the few chunks it touches, whatever the length,
// and the list it was copied from keeps what it held.
TEST(SharedListTest, AChangeOfACopyCopiesOnlyWhatItTouches) {
    // Being constexpr, it can be read by the lambdas below without a capture, which they need to
    // become function pointers.
    constexpr int length = 200'000;
    std::vector<Counted> values;
    for (int i = 0; i < length; ++i)
        values.emplace_back(i);
    const SharedList<Counted> original(std::move(values));
    struct Case {
        const char* name;
        void (*change)(SharedList<Counted>&);
        std::size_t length;
    };
    const Case cases[] = {
        {"push_back", [](SharedList<Counted>& l) { l.push_back(Counted(-1)); }, length + 1},
        {"emplace_back", [](SharedList<Counted>& l) { l.emplace_back(-1); }, length + 1},
        {"insert in the middle",
         [](SharedList<Counted>& l) { l.insert(l.begin() + length / 2, Counted(-1)); }, length + 1},
        {"insert a few in the middle",
         [](SharedList<Counted>& l) {
             const std::vector<Counted> more{Counted(-1), Counted(-2)};
             l.insert(l.begin() + length / 2, more.begin(), more.end());
         },
         length + 2},
        {"erase in the middle", [](SharedList<Counted>& l) { l.erase(l.begin() + length / 3); }, length - 1},
        {"erase a long stretch",
         [](SharedList<Counted>& l) { l.erase(l.begin() + 1000, l.begin() + 150'000); }, length - 149'000},
        {"pop_back", [](SharedList<Counted>& l) { l.pop_back(); }, length - 1},
        {"set", [](SharedList<Counted>& l) { l.set(length / 2, Counted(-1)); }, length},
        {"change", [](SharedList<Counted>& l) { l.change(length / 2) = Counted(-1); }, length},
        {"eraseIf one",
         [](SharedList<Counted>& l) { eraseIf(l, [](const Counted& c) { return c.value == 1234; }); },
         length - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedList<Counted> copy = original;
        // Set back just before the change, so that only the change is counted.
        Counted::copies = 0;
        c.change(copy);
        // The bound rests on the chunk size alone. Even the erase of 149,000 elements has to keep
        // to it, so what lies beyond the cut must be shared rather than copied.
        EXPECT_LE(Counted::copies, 2 * chunk + 2) << "not the " << length << " elements";
        EXPECT_EQ(copy.size(), c.length);
        ASSERT_EQ(original.size(), static_cast<std::size_t>(length));
        // These places, 100,000 and 66,666, and the last element are where most of the changes
        // above strike, so a change that reached the shared chunks would show here.
        EXPECT_EQ(original[length / 2].value, length / 2);
        EXPECT_EQ(original[length / 3].value, length / 3);
        EXPECT_EQ(original.back().value, length - 1);
    }
    // Neither taking a copy nor comparing two lists may copy an element.
    Counted::copies = 0;
    const SharedList<Counted> copy = original;
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(Counted::copies, 0u) << "a copy costs a count";
}

// Removing most elements one at a time, anywhere, leaves well-filled chunks: walks and copies
// stay cheap.
TEST(SharedListTest, ManyRemovalsLeaveFewChunks) {
    std::mt19937 random(7);
    Ints model(20'000);
    std::iota(model.begin(), model.end(), 0);
    SharedList<int> list(model);
    // Shares every chunk at the start, so the erasures also have to leave a shared list whole.
    const SharedList<int> kept = list;
    while (model.size() > 300) {
        const std::size_t position = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
    }
    // After 19,700 single erasures the 300 left would lie scattered over many sparse chunks if
    // these were not joined as they emptied.
    EXPECT_LE(list.chunkCount(), 2u);
    EXPECT_TRUE(list == model);
    EXPECT_EQ(kept.size(), 20'000u);
}

// Copies of one long list are changed all over on several threads at once, while this thread
// changes the list itself: each ends as its own changes made it.
TEST(SharedListTest, CopiesOfALongListAreChangedOnTheirOwnThreads) {
    Ints start(10 * chunk);
    std::iota(start.begin(), start.end(), 0);
    SharedList<int> list(start);
    const auto changed = [](SharedList<int>& l, Ints& model, int t) {
        for (int round = 0; round < 20; ++round) {
            // Large steps scatter the changes over the chunks. The position is below the size, and
            // since each round inserts one element and erases one, it is still valid for set() at
            // the end.
            const auto position = static_cast<std::ptrdiff_t>((round * 997 + t * 131) % l.size());
            l.insert(l.begin() + position, -t);
            model.insert(model.begin() + position, -t);
            l.erase(l.begin() + position / 2);
            model.erase(model.begin() + position / 2);
            l.set(static_cast<std::size_t>(position), t);
            model[static_cast<std::size_t>(position)] = t;
        }
        // Each t removes by its own divisor: the odd values for 0, those that leave 1 when divided
        // by 7 for 5.
        const auto odd = [t](int value) { return value % (t + 2) == 1; };
        eraseIf(l, odd);
        std::erase_if(model, odd);
    };
    std::vector<std::thread> threads;
    // char and not bool: a vector of bool packs its elements into shared bytes, and threads
    // writing neighbouring ones would race.
    std::vector<char> same(4, false);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = list, start, &same, &changed, t]() mutable {
            Ints model = start;
            changed(copy, model, t);
            same[static_cast<std::size_t>(t)] = copy == model;
        });
    Ints model = start;
    // Uses 5, which no thread has, so that these changes differ from those of every copy.
    changed(list, model, 5);
    // The results in `same` may be read only once every thread has ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(same[static_cast<std::size_t>(t)]) << t;
    EXPECT_TRUE(list == model);
}

} // namespace
} // namespace tarvello
