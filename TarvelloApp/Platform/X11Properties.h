#pragma once
// Reading window properties over the program's X11 connection: atoms, raw property values,
// 32-bit numbers and the application class in WM_CLASS.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tarvello::X11Properties {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Memory xcb hands over (a reply, an error, a key code list), freed with std::free when it goes.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The atom of `name` when the server knows it; XCB_ATOM_NONE otherwise.
xcb_atom_t atom(xcb_connection_t* c, const char* name);
// The atom of `name`, made when the server does not know it yet; XCB_ATOM_NONE on failure.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// The property's bytes, at most `maxLength` 32-bit units of them; nothing when it is missing or
// not of `type` in its items' size (32 bits for CARDINAL, INTEGER, WINDOW and ATOM, else 8).
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type, std::uint32_t maxLength);

// The property's first 32-bit value; nothing when it is missing or shorter.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type);

// Both parts of WM_CLASS ("instance\0Class\0"), either possibly empty; nothing when the window
// has none.
struct WindowClass {
    std::string instance;
    std::string windowClass;
};
std::optional<WindowClass> windowClassParts(xcb_connection_t* c, xcb_window_t window);

// The class part of WM_CLASS ("instance\0Class\0"), else its instance part; nothing when both
// are empty or the window has none.
std::optional<std::string> windowClass(xcb_connection_t* c, xcb_window_t window);

} // namespace tarvello::X11Properties
