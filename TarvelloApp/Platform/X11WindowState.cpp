/*
 * Adds the two skip states to a window by reading its state list, appending what is missing and
 * writing the whole list back over the application's current connection. It does nothing without a
 * connection, a window or the needed atoms.
 */
#include "Platform/X11WindowState.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarvello::X11WindowState {

void skipTaskbar(std::uint32_t window) {
    xcb_connection_t* c = X11Connection::current();
    if (!c || window == XCB_WINDOW_NONE) return;
    const xcb_atom_t state = X11Properties::internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = X11Properties::internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = X11Properties::internAtom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE) return;

    std::vector<xcb_atom_t> atoms;
    if (auto bytes = X11Properties::property(c, window, state, XCB_ATOM_ATOM, 1024)) {
        // Rounds down to whole atoms, so the copy below never reads past the bytes received.
        atoms.resize(bytes->size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), bytes->data(), atoms.size() * sizeof(xcb_atom_t));
    }
    const std::size_t before = atoms.size();
    for (const xcb_atom_t wanted : {skipTaskbar, skipPager})
        if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end()) atoms.push_back(wanted);
    // A window that has both states already is not written to, which spares a needless property
    // change event.
    if (atoms.size() == before) return;
    // Replacing is right only because the list still holds the states read above.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    // xcb only queues the request; the flush sends it now.
    xcb_flush(c);
}

} // namespace tarvello::X11WindowState
