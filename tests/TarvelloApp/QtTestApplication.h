#pragma once
// The former name of the shared test application, kept for the tests that still call
// it; new tests include TarvelloApp/Support/QtTestApp.h and call qtTestApp().

#include "TarvelloApp/Support/QtTestApp.h"

namespace tarvello::testing {

inline void ensureQtApplication() {
    qtTestApp();
}

} // namespace tarvello::testing
