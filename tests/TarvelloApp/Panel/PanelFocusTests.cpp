// When a loss of the keyboard hides the panel, and when the panel takes the keyboard back.

#include "Panel/PanelFocus.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using namespace std::chrono_literals;
using PanelFocus::OnLoss;

// Checks PanelFocus::onLoss against a table of cases: the keyboard is taken back only if it went
// to an own window and less time than settling has passed; otherwise the panel hides. The limit
// itself already counts as hiding. The fixed cases at 390 ms and 500 ms also pin settling to more
// than 390 ms and at most 500 ms.
TEST(PanelFocusTest, OnlyAnotherOwnWindowTakingTheKeyboardAtOnceIsUndone) {
    struct Case {
        const char* name;
        bool toOwnWindow;
        std::chrono::milliseconds since;
        OnLoss expected;
    } cases[] = {
        {"own window, at once", true, 20ms, OnLoss::takeBack},
        {"own window, just inside the settling time", true, PanelFocus::settling - 1ms, OnLoss::takeBack},
        {"own window, at the settling time", true, PanelFocus::settling, OnLoss::hide},
        {"own window, 0.39 s: still the window manager", true, 390ms, OnLoss::takeBack},
        {"own window, half a second: the user's move", true, 500ms, OnLoss::hide},
        {"own window, later: the user chose it", true, 3s, OnLoss::hide},
        {"another program, at once", false, 20ms, OnLoss::hide},
        {"another program, later", false, 3s, OnLoss::hide},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelFocus::onLoss(c.toOwnWindow, c.since), c.expected) << c.name;
}

} // namespace
} // namespace tarvello
