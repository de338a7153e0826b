/*
 * Checks which desktop is read from a colon-separated list of names.
 */
#include "Platform/Desktop.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(Desktop, FromXdgCurrentDesktop) {
    // Whole names are compared, and one match anywhere in the list is enough: "Budgie:GNOME" is
    // GNOME, "GNOMEX" is not. Empty names around "KDE" do no harm.
    const std::pair<const char*, Desktop> cases[] = {
        {"GNOME", Desktop::gnome},
        {"ubuntu:GNOME", Desktop::gnome},
        {"GNOME-Classic:GNOME", Desktop::gnome},
        {"Budgie:GNOME", Desktop::gnome},
        {"KDE", Desktop::kde},
        {"kde", Desktop::kde},
        {"XFCE", Desktop::other},
        {"X-Cinnamon", Desktop::other},
        {"", Desktop::other},
        {"GNOMEX", Desktop::other},
        {":KDE:", Desktop::kde},
        {"Unity:Unity7:ubuntu", Desktop::other},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(desktopFromCurrentDesktop(value), expected) << value;
}

} // namespace
} // namespace tarvello
