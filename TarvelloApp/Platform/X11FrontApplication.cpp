/*
 * Finds the active window by asking the server at each call, then leaves its naming to
 * X11WindowApplication. names() does the work and identifier() keeps one part of its result, so
 * two calls in a row may describe different windows. The connection is borrowed: it must outlive
 * the object.
 */
#include "Platform/X11FrontApplication.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"
#include "Platform/X11WindowApplication.h"

#include <xcb/xcb.h>

namespace tarvello {

std::unique_ptr<X11FrontApplication> X11FrontApplication::create() {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11FrontApplication>(connection);
}

X11FrontApplication::X11FrontApplication(xcb_connection_t* connection, std::string procRoot)
    : connection_(connection), procRoot_(std::move(procRoot)) {}

std::optional<std::string> X11FrontApplication::identifier() const {
    auto found = names();
    if (!found) return std::nullopt;
    return std::move(found->identifier);
}

std::optional<ApplicationNames> X11FrontApplication::names() const {
    xcb_connection_t* c = connection_;
    // An xcb connection in error stays so, hence later calls give nothing either.
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;

    xcb_window_t active = XCB_WINDOW_NONE;
    if (const auto value = X11Properties::cardinal(
            c, screen->root, X11Properties::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW))
        active = *value;
    // Also reached when the property exists but holds 0, no window.
    if (active == XCB_WINDOW_NONE) {
        // No window manager keeps _NET_ACTIVE_WINDOW: the focus tells instead.
        X11Properties::Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // None and PointerRoot are special values, not windows, and the root belongs to no
        // application.
        if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
            focus->focus == screen->root)
            return std::nullopt;
        active = focus->focus;
    }
    return X11WindowApplication::names(c, active, procRoot_);
}

} // namespace tarvello
