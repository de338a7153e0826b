/*
 * Checks the one-line index status made from three counts: a zero second count drops its piece,
 * while the optional third is dropped only when absent, so a 0 there still shows.
 */
#include "Engine/StatusLine.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(StatusLine, PiecesJoinedAsAList) {
    l10n::setLanguage("en");
    EXPECT_EQ(StatusLine::compose(0, 0, std::nullopt), "0 items indexed");
    EXPECT_EQ(StatusLine::compose(1200, 0, 300), "1200 items indexed and 300 with meaning vectors");
    EXPECT_EQ(StatusLine::compose(5, 2, std::nullopt),
              "5 items indexed and 2 folders the system did not allow");
    EXPECT_EQ(StatusLine::compose(5, 2, 0),
              "5 items indexed, 2 folders the system did not allow, and 0 with meaning vectors");
}

} // namespace
} // namespace tarvello
