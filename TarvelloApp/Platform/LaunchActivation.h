#pragma once
// Lets a window shown for a later start take the keyboard under focus-stealing prevention,
// with what the desktop handed that start: on X11 its startup id (DESKTOP_STARTUP_ID, whose
// "_TIME" part is the time of the user's launching key or click), under Wayland its
// xdg-activation token. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace tarvello::LaunchActivation {

// The time in a startup id ("..._TIME1234"); nothing when it carries none. Pure.
std::optional<std::uint32_t> startupTime(const std::string& startupId);

// Before `window` is shown: ties the window to the launch.
void beforeShow(QWidget& window, const std::string& startupId, const std::string& activationToken);
// After it was shown and asked for the focus: asks again with the launch's own time, and ends
// the desktop's launch feedback.
void afterShow(QWidget& window, const std::string& startupId);

} // namespace tarvello::LaunchActivation
