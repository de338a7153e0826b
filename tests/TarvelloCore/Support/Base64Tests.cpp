/*
 * Checks that strict Base64 decoding accepts a single spelling for each byte string and returns no
 * value for any other, and that whatever the encoder writes decodes back to the same bytes.
 */
#include "Support/Base64.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(Base64, StrictDecodingRefusesEverythingButTheOneCanonicalText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // "YQ==" and "YR==" both carry the byte for "a", but R leaves one of the four unused bits set,
    // so only the first is accepted.
    const Case cases[] = {
        {"empty", "", std::string()},
        {"no padding needed", "YWJj", std::string("abc")},
        {"one padding", "YWI=", std::string("ab")},
        {"two paddings", "YQ==", std::string("a")},
        {"plus and slash", "+/8=", std::string("\xfb\xff", 2)},
        {"padding left out", "YQ", std::nullopt},
        {"too much padding", "YQ===", std::nullopt},
        {"padding in the middle", "YQ==YWJj", std::nullopt},
        {"line break", "YWJj\nYWJj", std::nullopt},
        {"trailing line break", "YWJj\n", std::nullopt},
        {"space", "YW Jj", std::nullopt},
        {"url-safe alphabet", "-_8=", std::nullopt},
        {"unused bits set", "YR==", std::nullopt},
        {"single padding after a padding", "Y=Q=", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64::decodeStrict(c.text), c.expected) << c.name;
}

TEST(Base64, EncodingRoundTripsEveryLength) {
    std::string bytes;
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(base64::decodeStrict(base64::encode(bytes)), bytes) << i;
        // Appending after the check covers lengths 0 to 69, and so every padding case.
        bytes.push_back(static_cast<char>(i * 37));
    }
}

} // namespace
} // namespace tarvello
