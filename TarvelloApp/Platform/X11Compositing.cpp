/*
 * Asks the server anew at each call, in two blocking round trips, so a compositing manager that
 * started or quit since is noticed.
 */
#include "Platform/X11Compositing.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"

#include <xcb/xcb.h>

namespace tarvello::X11Compositing {

bool translucencyAvailable() {
    xcb_connection_t* c = X11Connection::current();
    if (!c) return true;
    static const char name[] = "_NET_WM_CM_S0";
    // The 0 has a missing atom created, so a null reply means a failed request.
    X11Properties::Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr));
    if (!atom) return false;
    X11Properties::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace tarvello::X11Compositing
