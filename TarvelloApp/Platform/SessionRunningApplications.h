#pragma once
// The running applications of this desktop session: the X11 client list where the program runs
// on an X11 display, else none at all (nothing is listed and nothing can be ended).

#include "Platform/RunningApplications.h"

#include <memory>

namespace tarvello {

class LaunchedPrograms;

// Needs a QGuiApplication; call on the main thread, and use the result there only. `launched`
// (may be null) holds what this program started for desktop entries.
std::shared_ptr<RunningApplications>
runningApplicationsOfThisSession(std::shared_ptr<LaunchedPrograms> launched = nullptr);

} // namespace tarvello
