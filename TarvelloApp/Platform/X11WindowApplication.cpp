/*
 * Turns an X11 window into the names of the application that owns it. names() does the work: it
 * climbs to the window carrying WM_CLASS, reads the process number there, and looks up a
 * desktop-file id and an executable name for that process; identifier() runs the same search and
 * keeps only the chosen name. The process number is used only once process() has found the client
 * to be local. clientList() stands apart and reads the root window. No state is kept here between
 * calls.
 */
#include "Platform/X11WindowApplication.h"

#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/Linux/ProcessExecutable.h"
#include "Platform/X11Properties.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace tarvello::X11WindowApplication {
namespace {

// Bounds the climb in classWindow(), where each step waits for the server; a class found only
// further up counts as none.
constexpr int maxParentSteps = 32;

// The window itself or the nearest ancestor below the root that carries WM_CLASS.
std::optional<xcb_window_t> classWindow(xcb_connection_t* c, xcb_window_t window) {
    for (int step = 0; step < maxParentSteps && window != XCB_WINDOW_NONE; ++step) {
        if (X11Properties::windowClass(c, window)) return window;
        X11Properties::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // The parent is tested before climbing, so the root is asked for its class only when the
        // caller passed the root itself. A failed reply, as for a window destroyed meanwhile, also
        // ends the search.
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

// The process of the window when its client runs on this machine (a process number of another
// machine names nothing here); 0 otherwise.
long localProcess(xcb_connection_t* c, xcb_window_t window) {
    const Process owner = process(c, window);
    return owner.pid > 0 && owner.local ? owner.pid : 0;
}

// The comparison is exact, so "firefox" and "Firefox" both stay, while a second "firefox" is
// dropped.
void addName(std::vector<std::string>& names, std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

} // namespace

std::optional<std::string> identifier(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot) {
    auto found = names(c, window, procRoot);
    if (!found) return std::nullopt;
    return std::move(found->identifier);
}

std::optional<ApplicationNames> names(xcb_connection_t* c, xcb_window_t window, const std::string& procRoot) {
    const auto named = classWindow(c, window);
    // The window with the class is preferred here because a child window passed in may carry no
    // process number of its own.
    const long pid = localProcess(c, named.value_or(window));
    const auto desktopId = pid > 0 ? ProcessDesktopId::find(pid, procRoot) : std::nullopt;
    const auto parts = named ? X11Properties::windowClassParts(c, *named) : std::nullopt;

    ApplicationNames found;
    // With no desktop id, instance "navigator" and class "Firefox" give "Firefox"; the instance
    // serves only when the class is empty.
    if (desktopId)
        found.identifier = *desktopId;
    else if (parts)
        found.identifier = parts->windowClass.empty() ? parts->instance : parts->windowClass;
    // An executable name alone does not identify an application, so this return comes before it is
    // looked up.
    if (found.identifier.empty()) return std::nullopt;
    addName(found.all, found.identifier);
    if (parts) {
        addName(found.all, parts->instance);
        addName(found.all, parts->windowClass);
    }
    if (pid > 0)
        if (auto executable = ProcessExecutable::name(pid, procRoot))
            addName(found.all, std::move(*executable));
    return found;
}

Process process(xcb_connection_t* c, xcb_window_t window) {
    Process found;
    if (const auto pid =
            X11Properties::cardinal(c, window, X11Properties::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL))
        found.pid = static_cast<long>(*pid);
    if (const auto machine =
            X11Properties::property(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 64)) {
        // Zero-filled and passed one byte short, so the name stays terminated even when it is cut.
        char here[256] = {};
        // When the host name cannot be read, the client keeps the default of being local.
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
    // Ids are four bytes each and an incomplete one at the end is ignored: 10 bytes give two
    // windows.
    for (std::size_t offset = 0; offset + 4 <= list->size(); offset += 4) {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::memcpy(&window, list->data() + offset, 4);
        windows.push_back(window);
    }
    return windows;
}

} // namespace tarvello::X11WindowApplication
