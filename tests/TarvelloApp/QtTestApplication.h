#pragma once
// One Qt application for the whole test program (gtest_main owns main()): created on first
// use, on the offscreen platform unless one is set, and kept until the process ends.

#include <chrono>
#include <functional>

namespace tarvello::testing {

// Creates the QApplication when none exists yet. Call it on the test's main thread, in a
// fixture's SetUp or SetUpTestSuite.
void ensureQtApplication();

// Runs the event loop until `done` holds or `limit` passes (a guard against a hang, not a
// measurement); returns whether `done` held.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

} // namespace tarvello::testing
