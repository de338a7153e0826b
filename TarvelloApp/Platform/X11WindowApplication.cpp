#include "Platform/X11WindowApplication.h"

#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/X11Properties.h"

#include <cstring>
#include <unistd.h>

namespace tarvello::X11WindowApplication {
namespace {

constexpr int maxParentSteps = 32;

// The window itself or the nearest ancestor below the root that carries WM_CLASS.
std::optional<xcb_window_t> classWindow(xcb_connection_t* c, xcb_window_t window) {
    for (int step = 0; step < maxParentSteps && window != XCB_WINDOW_NONE; ++step) {
        if (X11Properties::windowClass(c, window)) return window;
        X11Properties::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

// The desktop-file id of the window's process, when the window says which one and its client
// runs on this machine (a process number of another machine names nothing here).
std::optional<std::string> processDesktopId(xcb_connection_t* c, xcb_window_t window,
                                            const std::string& procRoot) {
    const Process owner = process(c, window);
    if (owner.pid <= 0 || !owner.local) return std::nullopt;
    return ProcessDesktopId::find(owner.pid, procRoot);
}

} // namespace

std::optional<std::string> identifier(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot) {
    const auto named = classWindow(c, window);
    if (!named) return processDesktopId(c, window, procRoot);
    if (auto id = processDesktopId(c, *named, procRoot)) return id;
    return X11Properties::windowClass(c, *named);
}

Process process(xcb_connection_t* c, xcb_window_t window) {
    Process found;
    if (const auto pid =
            X11Properties::cardinal(c, window, X11Properties::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL))
        found.pid = static_cast<long>(*pid);
    if (const auto machine =
            X11Properties::property(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 64)) {
        char here[256] = {};
        if (::gethostname(here, sizeof here - 1) == 0 && here[0] != '\0')
            found.local = machine->substr(0, machine->find('\0')) == here;
    }
    return found;
}

std::vector<xcb_window_t> clientList(xcb_connection_t* c, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    const auto list =
        X11Properties::property(c, root, X11Properties::atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    if (!list) return windows;
    for (std::size_t offset = 0; offset + 4 <= list->size(); offset += 4) {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::memcpy(&window, list->data() + offset, 4);
        windows.push_back(window);
    }
    return windows;
}

} // namespace tarvello::X11WindowApplication
