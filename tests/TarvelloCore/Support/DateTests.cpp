/*
 * Checks that adding seconds, fractions included, yields a later Date.
 */
#include "Support/Date.h"

#include <gtest/gtest.h>

namespace tarvello {

TEST(DateTests, ArithmeticAndOrder) {
    Date a(100);
    Date b = a.adding(5.5);
    EXPECT_LT(a, b);
    EXPECT_DOUBLE_EQ(b.secondsSince(a), 5.5);
}

} // namespace tarvello
