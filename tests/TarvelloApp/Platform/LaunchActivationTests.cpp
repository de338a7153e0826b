// The launch time a startup id carries, which a window shown for that launch asks the focus with.

#include "Platform/LaunchActivation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvello {
namespace {

TEST(LaunchActivationTest, TheStartupIdsTimeIsRead) {
    struct Case {
        const char* id;
        std::optional<std::uint32_t> time;
    } cases[] = {
        {"kwin-1234-host-tarvello_TIME56789", 56789u},
        {"gnome-shell/Tarvello/2-0-host_TIME4294967295", 4294967295u},
        {"xdotool_TIME12abc", 12u},
        {"no-time-here", std::nullopt},
        {"ends_TIME", std::nullopt},
        {"zero_TIME0", std::nullopt},
        {"too-large_TIME4294967296", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchActivation::startupTime(c.id), c.time) << c.id;
}

} // namespace
} // namespace tarvello
