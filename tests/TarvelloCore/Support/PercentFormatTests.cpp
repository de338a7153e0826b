/*
 * Checks that a fraction becomes a whole percentage with the sign where each locale puts it: after
 * the digits, before them, or after a no-break space. 0.999 is not rounded up, and fractions
 * outside 0 to 1 are held to 0% and 100%.
 */
#include "Support/PercentFormat.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(PercentFormat, WholePercentagesInEachLocalesOwnFormat) {
    struct Case {
        double fraction;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {0.42, "en", "42%"},          {0.42, "de", "42\u00A0%"}, {0.42, "tr", "%42"},
        {0.42, "fr_FR", "42\u00A0%"}, {0.42, "zh-Hans", "42%"},  {0.0, "en", "0%"},
        {0.999, "en", "99%"}, // not done yet: never 100
        {1.0, "en", "100%"},          {1.7, "en", "100%"},       {-0.2, "en", "0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentformat::whole(c.fraction, c.locale), c.expected) << c.locale << " " << c.fraction;
}

} // namespace
} // namespace tarvello
