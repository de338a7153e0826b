#pragma once
// The one QApplication of a Qt test program, made on first use. Test files call it instead of
// writing a main() of their own.

class QApplication;

namespace tarvello::testing {

// On the platform QT_QPA_PLATFORM names, "offscreen" when it names none.
QApplication& qtTestApp();

// True when the tests run against an X server (QT_QPA_PLATFORM is "xcb" and DISPLAY is set);
// the application is made then. X11 tests skip themselves when this is false.
bool qtTestAppOnX11();

} // namespace tarvello::testing
