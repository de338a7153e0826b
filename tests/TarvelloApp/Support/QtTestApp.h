#pragma once
// The one QApplication of a Qt test program, made on first use. Test files call it instead of
// writing a main() of their own.

#include <chrono>
#include <functional>

class QApplication;

namespace tarvello::testing {

// On the platform QT_QPA_PLATFORM names, "offscreen" when it names none. Call it on the
// test's main thread (a fixture's SetUp or SetUpTestSuite); the application is kept until
// the process ends, shared by the tests of every file.
QApplication& qtTestApp();

// True when the tests run against an X server (QT_QPA_PLATFORM is "xcb" and DISPLAY is set);
// the application is made then. X11 tests skip themselves when this is false.
bool qtTestAppOnX11();

// How long a test waits for something that is to come (a window shown, a key handled, a reply
// read) before it calls the step failed: far past what any step takes on a machine busy with
// other work, so that only a real failure reaches it. Waits for a condition, never for a time.
inline constexpr std::chrono::milliseconds waitLimit{60000};
// The same in the milliseconds QTest::qWaitFor and QTest::qWaitForWindowActive take.
inline constexpr int waitLimitMs = static_cast<int>(waitLimit.count());

// Runs the event loop until `done` holds or `limit` passes (a guard against a hang, not a
// measurement); returns whether `done` held.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

// Runs the event loop until the events posted before the call have been handled, and those they
// posted in turn, `rounds` deep: for a test that checks that something did not follow.
void handlePostedEvents(int rounds = 3);

} // namespace tarvello::testing
