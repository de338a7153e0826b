#pragma once
// The process behind an X client as the X server knows it: the peer of the client's local
// connection, which the X Resource extension's client-id query gives. A window's _NET_WM_PID
// is only what its client says of itself (a sandboxed program gives its number inside its own
// namespace, a wrapper may give its own, any client may name any process); this is the proof.

#include <xcb/xcb.h>

#include <optional>

namespace tarvello::X11ClientProcess {

// The process of the client that made `window`; nothing when the server cannot tell (no X
// Resource extension, a client connected over the network), when its process numbers are not
// this program's (the server runs in another process namespace: it does not know this program
// by its own number, `ownProcess`), or when the window is gone.
std::optional<long> of(xcb_connection_t* c, xcb_window_t window, long ownProcess);

} // namespace tarvello::X11ClientProcess
