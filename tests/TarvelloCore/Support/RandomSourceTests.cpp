#include "Support/RandomSource.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tarvello {
namespace {

// Hands out fixed values, to show how uniform() treats the biased low range.
class ScriptedRandomSource final : public RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<std::uint64_t> values) : values_(std::move(values)) {}
    std::uint64_t next() override { return values_.at(index_++); }
    std::size_t used() const { return index_; }

private:
    std::vector<std::uint64_t> values_;
    std::size_t index_ = 0;
};

TEST(RandomSourceTests, SeededSourceIsRepeatable) {
    SeededRandomSource a(42);
    SeededRandomSource b(42);
    SeededRandomSource c(43);
    std::uint64_t first = a.next();
    EXPECT_EQ(first, b.next());
    EXPECT_NE(first, c.next());
    EXPECT_EQ(SeededRandomSource(0).next(), 0xE220A8397B1DCDAFull);  // splitmix64's first value for seed 0
}

TEST(RandomSourceTests, UniformStaysInRangeAndRejectsTheBiasedRange) {
    SeededRandomSource source(7);
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        std::uint64_t value = source.uniform(6);
        ASSERT_LT(value, 6u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(source.uniform(0), 0u);
    EXPECT_EQ(source.uniform(1), 0u);

    // For a bound of 3, 2^64 mod 3 = 1: the value 0 is rejected and the next one used.
    ScriptedRandomSource scripted({0, 5});
    EXPECT_EQ(scripted.uniform(3), 2u);
    EXPECT_EQ(scripted.used(), 2u);
}

TEST(RandomSourceTests, SystemSourceGivesDifferentValues) {
    SystemRandomSource source;
    std::set<std::uint64_t> values;
    for (int i = 0; i < 8; ++i) values.insert(source.next());
    EXPECT_GT(values.size(), 1u);
}

} // namespace
} // namespace tarvello
