#pragma once
// Window states of the extended window-manager hints (_NET_WM_STATE) that Qt has no flag for.

#include <cstdint>

namespace tarvello::X11WindowState {

// Leaves the top-level `window` out of task bars and pagers, as launchers are: adds
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to its _NET_WM_STATE, keeping the
// states already there. Call each time before the window is mapped: window managers read the
// states when it maps and drop them when it is withdrawn (Qt adds its own to what it finds).
// Nothing outside X11.
void skipTaskbar(std::uint32_t window);

} // namespace tarvello::X11WindowState
