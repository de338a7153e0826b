/*
 * Pins down the regular expression wrapper as its callers see it: the syntax and options it takes,
 * matching a whole text against searching within it, and where matches lie. A pattern that does
 * not compile and a match that runs out of its limit both read as no match, so valid() and error()
 * are what tell a broken pattern apart.
 */
#include "Support/Regex.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(RegexTests, MatchesWithIcuSyntax) {
    Regex digits("\\d+");
    ASSERT_TRUE(digits.valid());
    EXPECT_TRUE(digits.matchesWhole("2024"));
    EXPECT_FALSE(digits.matchesWhole("2024a"));
    EXPECT_TRUE(digits.search("in 2024"));
    EXPECT_FALSE(digits.search("none"));

    EXPECT_TRUE(Regex("^\\p{Lu}\\p{Ll}+$").matchesWhole("\xC3\x89t\xC3\xA9"));  // Été
    EXPECT_TRUE(Regex("foo(?=bar)").search("foobar"));
    EXPECT_FALSE(Regex("foo(?!bar)").search("foobar"));
    EXPECT_TRUE(Regex("(?<=\\$)\\d+").search("cost $15"));

    Regex::Options options;
    options.caseInsensitive = true;
    // Folding turns ß into "ss", so six letters match seven. The literal is split because a hex
    // escape would swallow the "e" as one more digit.
    EXPECT_TRUE(Regex("stra\xC3\x9F" "e", options).matchesWhole("STRASSE"));  // full case folding
    EXPECT_TRUE(Regex("hello", options).matchesWhole("HeLLo"));
    Regex::Options multiline;
    multiline.multiline = true;
    EXPECT_TRUE(Regex("^b$", multiline).search("a\nb\nc"));
    EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
    Regex::Options dotAll;
    dotAll.dotAll = true;
    EXPECT_TRUE(Regex("a.b", dotAll).matchesWhole("a\nb"));
    EXPECT_FALSE(Regex("a.b").matchesWhole("a\nb"));
}

TEST(RegexTests, OffsetsAreUtf8BytesAndGroupsMayBeMissing) {
    Regex regex("(\\p{L}+)(\\d)?");
    std::optional<RegexMatch> match = regex.firstMatch("\xF0\x9F\x91\x8D caf\xC3\xA9!");
    ASSERT_TRUE(match.has_value());
    // The emoji takes four bytes and the space one, so the match begins at 5; "caf" and the two
    // bytes of é bring its end to 10.
    EXPECT_EQ(match->begin, 5u);
    EXPECT_EQ(match->end, 10u);
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(match->groups[0], "caf\xC3\xA9");
    EXPECT_EQ(match->groups[1], "caf\xC3\xA9");
    // A group that took no part in the match is nullopt, not an empty string.
    EXPECT_EQ(match->groups[2], std::nullopt);

    std::vector<RegexMatch> all = Regex("\\s+").allMatches("one  two\tthree \xC3\xA9");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].begin, 3u);
    EXPECT_EQ(all[0].end, 5u);
    EXPECT_EQ(all[2].begin, 14u);
    // "x*" matches emptily before "a", before "b" and at the end.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3u);  // empty matches advance
    EXPECT_EQ(Regex("a").allMatches("aaaa", 2).size(), 2u);
    EXPECT_FALSE(regex.firstMatch("123").has_value());
}

TEST(RegexTests, BadPatternNeverMatches) {
    Regex broken("(unclosed");
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(broken.error().empty());
    EXPECT_FALSE(broken.search("(unclosed"));
    EXPECT_FALSE(broken.matchesWhole(""));
    EXPECT_TRUE(broken.allMatches("x").empty());

    Regex moved = std::move(broken);
    EXPECT_FALSE(moved.valid());
    Regex good("a");
    Regex target("b");
    target = std::move(good);
    EXPECT_TRUE(target.search("cat"));
}

TEST(RegexTests, TimeLimitStopsCatastrophicBacktracking) {
    // Nested quantifiers on a text that nearly matches: exponential without a limit.
    Regex::Options options;
    options.timeLimitSteps = 5;
    Regex runaway("^(a+)+$", options);
    // Running out of steps does not make the pattern invalid.
    ASSERT_TRUE(runaway.valid());
    // The 64 letters can be shared out among the repeated groups in 2^63 ways, and the "!" defeats
    // every one.
    const std::string text = std::string(64, 'a') + "!";
    EXPECT_FALSE(runaway.matchesWhole(text));
    EXPECT_FALSE(runaway.search(text));
    EXPECT_FALSE(runaway.firstMatch(text).has_value());
    EXPECT_TRUE(runaway.allMatches(text).empty());
    // The same pattern still answers quickly where it can.
    EXPECT_TRUE(runaway.matchesWhole("aaaa"));
}

} // namespace
} // namespace tarvello
