#include "Platform/LaunchActivation.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace tarvello::LaunchActivation {

namespace {

// Startup notification's messages travel to the root window in pieces of 20 bytes, the first
// with the type _NET_STARTUP_INFO_BEGIN, the string ended by a NUL byte.
void sendStartupMessage(xcb_connection_t* c, xcb_window_t root, const std::string& message) {
    const xcb_atom_t begin = X11Properties::internAtom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11Properties::internAtom(c, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    const std::string text = message + '\0';
    for (std::size_t at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, text.data() + at, std::min<std::size_t>(20, text.size() - at));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char ch : value) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + '"';
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    return screen.rem ? screen.data->root : XCB_WINDOW_NONE;
}

} // namespace

std::optional<std::uint32_t> startupTime(const std::string& startupId) {
    const std::size_t at = startupId.rfind("_TIME");
    if (at == std::string::npos) return std::nullopt;
    std::uint64_t time = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 5; i < startupId.size() && startupId[i] >= '0' && startupId[i] <= '9';
         ++i, ++digits) {
        time = time * 10 + static_cast<std::uint64_t>(startupId[i] - '0');
        if (time > 0xffffffffULL) return std::nullopt;
    }
    if (digits == 0 || time == 0) return std::nullopt;
    return static_cast<std::uint32_t>(time);
}

void beforeShow(QWidget& window, const std::string& startupId, const std::string& activationToken) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The Wayland platform takes the token from here when the window asks for the focus.
        if (!activationToken.empty())
            qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
        return;
    }
    xcb_connection_t* c = X11Connection::current();
    if (!c || startupId.empty()) return;
    const xcb_atom_t name = X11Properties::internAtom(c, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = X11Properties::internAtom(c, "UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    // A window manager weighs the window's claim to the focus by the launch this id names.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), name, utf8, 8,
                        static_cast<std::uint32_t>(startupId.size()), startupId.data());
    xcb_flush(c);
}

void afterShow(QWidget& window, const std::string& startupId) {
    xcb_connection_t* c = X11Connection::current();
    if (!c || startupId.empty()) return;
    const xcb_window_t root = rootOf(c);
    if (root == XCB_WINDOW_NONE) return;
    if (const auto time = startupTime(startupId)) {
        // The program's own request carries the time of the last event it saw, which may be long
        // before the launch; this one carries the time of the key or click that launched it.
        const xcb_atom_t active = X11Properties::internAtom(c, "_NET_ACTIVE_WINDOW");
        if (active != XCB_ATOM_NONE) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = static_cast<xcb_window_t>(window.winId());
            event.type = active;
            event.data.data32[0] = 1; // from an application
            event.data.data32[1] = *time;
            xcb_send_event(c, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&event));
        }
    }
    sendStartupMessage(c, root, "remove: ID=" + quoted(startupId));
    xcb_flush(c);
}

} // namespace tarvello::LaunchActivation
