// Every test on the X server starts with no modifier key held down: a test that ends with Ctrl
// or Alt still down (one that failed between its key presses and releases, or pressed a key
// with modifiers of its own) would otherwise send its modifiers along with the next test's
// keys, and Alt+Space would arrive as Ctrl+Alt+Space and miss the grab.

#include "TarvelloApp/X11/X11TestSupport.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tarvello {
namespace {

bool onX11() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Lets go of the modifiers before each test of this program.
class ReleaseModifiersFirst final : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (onX11()) testing::releaseModifiers();
    }
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseModifiersFirst);
    return true;
}();

// Two tests in order: the first leaves Ctrl and Alt down, the next finds them released.
TEST(ReleasedModifiersX11Test, ATestLeavesCtrlAndAltDown) {
    if (!onX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run) and xdotool";
    ASSERT_TRUE(testing::xdotool({"keydown", "ctrl+alt"}));
    const std::vector<std::string> held = testing::heldModifiers();
    for (const char* key : {"Control_L", "Alt_L"})
        EXPECT_NE(std::find(held.begin(), held.end(), key), held.end()) << key;
}

TEST(ReleasedModifiersX11Test, TheNextTestStartsWithEveryModifierReleased) {
    if (!onX11()) GTEST_SKIP() << "needs an X server (run under xvfb-run) and xdotool";
    EXPECT_TRUE(testing::heldModifiers().empty()) << testing::heldModifiers().front();
}

} // namespace
} // namespace tarvello
