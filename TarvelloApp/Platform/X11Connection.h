#pragma once
// The program's own X11 display connection, as Qt opened it. Nothing when the application
// does not run on an X11 display: under Wayland and on the offscreen platform (where Qt's X11
// interface exists but holds no connection).

struct xcb_connection_t;

namespace tarvello::X11Connection {

xcb_connection_t* current();

} // namespace tarvello::X11Connection
