#include "Platform/X11FrontApplication.h"

#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvello {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using CPtr = std::unique_ptr<T, FreeDeleter>;

constexpr int maxParentSteps = 32;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    CPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's value, at most `maxLength` 32-bit units long; nothing when missing.
std::optional<std::vector<char>> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                          xcb_atom_t type, std::uint32_t maxLength) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    CPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, maxLength), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::vector<char>(data, data + length);
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    const auto value = property(c, window, name, type, 1);
    if (!value || value->size() < 4) return std::nullopt;
    std::uint32_t number = 0;
    std::memcpy(&number, value->data(), 4);
    return number;
}

// The class part of WM_CLASS ("instance\0Class\0"), else its instance part.
std::optional<std::string> windowClass(xcb_connection_t* c, xcb_window_t window) {
    const auto value = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!value || value->empty()) return std::nullopt;
    const std::string text(value->begin(), value->end());
    const std::string instance = text.substr(0, text.find('\0'));
    std::string klass;
    if (const auto zero = text.find('\0'); zero != std::string::npos) {
        klass = text.substr(zero + 1);
        klass = klass.substr(0, klass.find('\0'));
    }
    if (!klass.empty()) return klass;
    if (!instance.empty()) return instance;
    return std::nullopt;
}

// The window itself or the nearest ancestor below the root that carries WM_CLASS.
std::optional<xcb_window_t> clientWindow(xcb_connection_t* c, xcb_window_t window) {
    for (int step = 0; step < maxParentSteps && window != XCB_WINDOW_NONE; ++step) {
        if (windowClass(c, window)) return window;
        CPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<X11FrontApplication> X11FrontApplication::create() {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11FrontApplication>(connection);
}

X11FrontApplication::X11FrontApplication(xcb_connection_t* connection, std::string procRoot)
    : connection_(connection), procRoot_(std::move(procRoot)) {}

std::optional<std::string> X11FrontApplication::identifier() const {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;

    xcb_window_t active = XCB_WINDOW_NONE;
    if (const auto value = cardinal(c, screen->root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW))
        active = *value;
    if (active == XCB_WINDOW_NONE) {
        // No window manager keeps _NET_ACTIVE_WINDOW: the focus tells instead.
        CPtr<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
            focus->focus == screen->root)
            return std::nullopt;
        active = focus->focus;
    }
    const auto window = clientWindow(c, active);
    if (!window) return std::nullopt;

    if (const auto pid = cardinal(c, *window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL))
        if (auto id = ProcessDesktopId::find(static_cast<long>(*pid), procRoot_)) return id;
    return windowClass(c, *window);
}

} // namespace tarvello
