#pragma once
// Which application a window on X11 belongs to: the window itself or its nearest ancestor
// carrying WM_CLASS is the application's window, named by the desktop-file id of its process
// (_NET_WM_PID, when its client runs on this machine) where one can be found, else by the
// class in its WM_CLASS. A window with no WM_CLASS up to the root is named by its own process
// only.

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace tarvello::X11WindowApplication {

// `procRoot` is "/proc" except in tests. Nothing when the window names no application.
std::optional<std::string> identifier(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot);

} // namespace tarvello::X11WindowApplication
