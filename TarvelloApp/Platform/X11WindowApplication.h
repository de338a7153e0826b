#pragma once
// Which application a window on X11 belongs to: the window itself or its nearest ancestor
// carrying WM_CLASS is the application's window, named by the desktop-file id of its process
// (_NET_WM_PID, when its client runs on this machine) where one can be found, else by the
// class in its WM_CLASS. A window with no WM_CLASS up to the root is named by its own process
// only.

#include "Platform/ApplicationNames.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvello::X11WindowApplication {

// `procRoot` is "/proc" except in tests. Nothing when the window names no application.
std::optional<std::string> identifier(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot);
// The same application with every name it goes by: beside the identifier, the desktop-file id
// and the executable's name of its process (of this machine only) and both parts of WM_CLASS.
std::optional<ApplicationNames> names(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot);

// The process behind a window: its _NET_WM_PID (0 when it gives none), and whether its client
// runs on this machine (WM_CLIENT_MACHINE absent or this host), where that number means something.
struct Process {
    long pid = 0;
    bool local = true;
};
Process process(xcb_connection_t* c, xcb_window_t window);

// The client windows the window manager lists in the root's _NET_CLIENT_LIST, in its order;
// none without a window manager that keeps one.
std::vector<xcb_window_t> clientList(xcb_connection_t* c, xcb_window_t root);

} // namespace tarvello::X11WindowApplication
