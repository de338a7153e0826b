#include "Index/EditDistance.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(EditDistance, OptimalStringAlignment) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    const Case cases[] = {
        {"abc", "acb", 1},            // one swap of neighbours
        {"ca", "abc", 3},             // not the unrestricted distance (2)
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"Abc", "abc", 1},            // case counts
        {"reciept", "receipt", 1},
        {"budgte", "budget", 1},
        {"accomodation", "accommodation", 1},
        {"kitten", "sitting", 3},
        {"résumé", "resume", 2},      // accents count, one character each
        {"東京", "京東", 1},
        {"👨‍👩‍👧", "👨", 1},             // one family emoji is one character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditDistance::damerau(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(EditDistance::damerau(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
    // The composed and the decomposed é are different characters when compared exactly.
    EXPECT_EQ(EditDistance::damerau("café", "cafe\xCC\x81"), 1u);
}

} // namespace
} // namespace tarvello
