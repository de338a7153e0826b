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

// Runs the event loop until `done` holds or `limit` passes (a guard against a hang, not a
// measurement); returns whether `done` held.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

} // namespace tarvello::testing
