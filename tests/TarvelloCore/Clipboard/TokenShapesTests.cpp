#include "Clipboard/TokenShapes.h"

#include "Support/Regex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The hand-written matchers against the same shapes as ICU patterns, over a corpus of
// strings built around every prefix: the two must agree on each one.

namespace tarvello {
namespace {

const std::vector<std::string> prefixes{
    "sk-",   "sk_live_", "sk_test_", "sk_prod_", "ghp_",  "gho_",  "github_pat_", "github_",
    "xoxb-", "xoxa-",    "xoxp-",    "xoxr-",    "xoxs-", "xoxc-", "xox-",        "AKIA",
    "ASIA",  "AIza",     "AIZA",     "eyJ",      "eyj",   "",      "s",           "gh",
};

// Pieces appended after a prefix: runs of each character class at lengths around every
// threshold, and the characters that some classes allow and others refuse.
std::vector<std::string> bodies() {
    std::vector<std::string> out;
    const std::vector<std::string> alphabets{"aZ09", "ABC123", "a_b", "a-b", "A.b", "\xC3\xA9x"};
    for (const std::string& alphabet : alphabets)
        for (std::size_t length : {0, 4, 5, 10, 15, 16, 17, 20, 29, 30, 31}) {
            std::string body;
            for (std::size_t i = 0; i < length; ++i)
                body.push_back(alphabet[(i * 7 + length) % alphabet.size()]);
            out.push_back(body);
        }
    return out;
}

TEST(TokenShapes, AgreeWithTheirPatterns) {
    const Regex accessToken("sk-[A-Za-z0-9_-]{20,}|sk_(?:live|test)_[A-Za-z0-9]{16,}|ghp_[A-Za-z0-9]{30,}"
                            "|github_pat_[A-Za-z0-9_]{30,}|xox[baprs]-[A-Za-z0-9-]{10,}|AKIA[A-Z0-9]{16}"
                            "|AIza[A-Za-z0-9_-]{30,}");
    const Regex webToken(R"(eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,})");
    ASSERT_TRUE(accessToken.valid());
    ASSERT_TRUE(webToken.valid());

    const std::vector<std::string> pieces = bodies();
    std::size_t tokens = 0;
    std::size_t webTokens = 0;
    for (const std::string& prefix : prefixes) {
        for (const std::string& body : pieces) {
            for (const std::string& tail : {std::string(), std::string(".x")}) {
                const std::string text = prefix + body + tail;
                const bool expected = accessToken.matchesWhole(text);
                EXPECT_EQ(TokenShapes::isAccessToken(text), expected) << text;
                tokens += expected;
            }
        }
    }
    for (const std::string prefix : {"eyJ", "eyj", "ey", ""}) {
        for (const std::string& body : pieces) {
            for (const std::string& tail :
                 {std::string("."), "." + body, "." + body + "." + body, "." + body + "." + body + ".x"}) {
                const std::string text = prefix + body + tail;
                const bool expected = webToken.matchesWhole(text);
                EXPECT_EQ(TokenShapes::isWebToken(text), expected) << text;
                webTokens += expected;
            }
        }
    }
    // The corpus reaches both answers for both shapes.
    EXPECT_GT(tokens, 50u);
    EXPECT_GT(webTokens, 20u);
}

} // namespace
} // namespace tarvello
