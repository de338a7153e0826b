/*
 * Asks the X server for atoms and window properties, waiting for each reply, and copies the
 * answers into C++ values. The number and WM_CLASS readers go through property(), which turns away
 * missing or mismatched values, so they deal only with lengths and NUL separators. A failed
 * request gives a null reply and ends as XCB_ATOM_NONE or nullopt, its error details dropped.
 */
#include "Platform/X11Properties.h"

#include <cstring>

namespace tarvello::X11Properties {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

namespace {

// Numbers, windows and atoms come in items of 32 bits; text in bytes.
std::uint8_t formatOf(xcb_atom_t type) {
    return type == XCB_ATOM_CARDINAL || type == XCB_ATOM_INTEGER || type == XCB_ATOM_WINDOW ||
                   type == XCB_ATOM_ATOM
               ? 32
               : 8;
}

} // namespace

std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type, std::uint32_t maxLength) {
    // A name that atom() did not find on the server arrives here as XCB_ATOM_NONE, and needs no
    // request.
    if (name == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, maxLength), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    // Another program set the value: one of another type or shape than asked for is none.
    if (reply->type != type || reply->format != formatOf(type)) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // The length counts bytes, so embedded NULs are kept; the copy must be made before the reply,
    // which owns the data, is freed.
    return std::string(data, data + xcb_get_property_value_length(reply.get()));
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    const auto value = property(c, window, name, type, 1);
    // A property can exist with no items, and one of an 8-bit type can hold 1 to 3 bytes.
    if (!value || value->size() < 4) return std::nullopt;
    std::uint32_t number = 0;
    std::memcpy(&number, value->data(), 4);
    return number;
}

std::optional<WindowClass> windowClassParts(xcb_connection_t* c, xcb_window_t window) {
    const auto value = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!value) return std::nullopt;
    WindowClass parts;
    // "xterm\0XTerm\0" gives "xterm" here and "XTerm" below. Without a NUL, find returns npos: the
    // whole value is the instance and the class stays empty.
    parts.instance = value->substr(0, value->find('\0'));
    if (const auto zero = value->find('\0'); zero != std::string::npos) {
        parts.windowClass = value->substr(zero + 1);
        parts.windowClass = parts.windowClass.substr(0, parts.windowClass.find('\0'));
    }
    return parts;
}

std::optional<std::string> windowClass(xcb_connection_t* c, xcb_window_t window) {
    const auto parts = windowClassParts(c, window);
    if (!parts) return std::nullopt;
    if (!parts->windowClass.empty()) return parts->windowClass;
    if (!parts->instance.empty()) return parts->instance;
    return std::nullopt;
}

} // namespace tarvello::X11Properties
