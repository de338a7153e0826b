/*
 * Answers who owns the clipboard by asking the X server anew on each call, with nothing cached
 * between calls. The ownership query finds the owner window and hands it to a chain of lookups
 * that stops at the first one to give names; the two narrower queries are cut from its result. The
 * lookups run from the most direct evidence to the broadest search, so the scan over other windows
 * is reached only when the owner and its leader gave nothing.
 */
#include "Platform/X11ClipboardOwner.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"
#include "Platform/X11WindowApplication.h"

#include <cstring>
#include <vector>

namespace tarvello {
namespace {

// The windows worth asking for a program's name: the window manager's client list, then the
// top-level windows (all a program has where no window manager keeps a list).
std::vector<xcb_window_t> candidateWindows(xcb_connection_t* c, const xcb_screen_t& screen) {
    // Under a reparenting window manager the root's children are often its frames, which carry its
    // client bits and not the program's, so the tree alone would miss managed windows. A window
    // may be listed twice; that only repeats a lookup.
    std::vector<xcb_window_t> windows = X11WindowApplication::clientList(c, screen.root);
    X11Properties::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, screen.root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

} // namespace

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::create() {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11ClipboardOwner>(connection);
}

// The connection is borrowed: nothing here closes it, so it must outlive this object.
X11ClipboardOwner::X11ClipboardOwner(xcb_connection_t* connection, std::string procRoot)
    : connection_(connection), procRoot_(std::move(procRoot)) {}

std::optional<std::string> X11ClipboardOwner::application() const {
    auto found = names();
    if (!found) return std::nullopt;
    return std::move(found->identifier);
}

std::optional<ApplicationNames> X11ClipboardOwner::names() const {
    return ownership().names;
}

ClipboardOwnership X11ClipboardOwner::ownership() const {
    xcb_connection_t* c = connection_;
    // An empty result means the server could not be asked; XCB_WINDOW_NONE further down means it
    // answered that nobody owns the clipboard.
    if (!c || xcb_connection_has_error(c)) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return {};
    const xcb_atom_t clipboard = X11Properties::atom(c, "CLIPBOARD");
    // A selection whose name the server does not know has never had an owner.
    if (clipboard == XCB_ATOM_NONE) return {XCB_WINDOW_NONE, std::nullopt};
    X11Properties::Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    if (!reply) return {};
    const xcb_window_t owner = reply->owner;
    if (owner == XCB_WINDOW_NONE) return {owner, std::nullopt};
    // The owner window is reported even when no names are found for it.
    return {owner, namesOf(owner, *screen)};
}

std::optional<ApplicationNames> X11ClipboardOwner::namesOf(xcb_window_t owner,
                                                           const xcb_screen_t& screen) const {
    xcb_connection_t* c = connection_;
    if (auto found = X11WindowApplication::names(c, owner, procRoot_)) return found;
    // A leader that is the owner itself is skipped, having just been asked.
    if (const auto leader =
            X11Properties::cardinal(c, owner, X11Properties::atom(c, "WM_CLIENT_LEADER"), XCB_ATOM_WINDOW);
        leader && *leader != owner && *leader != XCB_WINDOW_NONE)
        if (auto found = X11WindowApplication::names(c, *leader, procRoot_)) return found;
    return nameOfClient(owner, screen);
}

std::optional<ApplicationNames> X11ClipboardOwner::nameOfClient(xcb_window_t owner,
                                                                const xcb_screen_t& screen) const {
    xcb_connection_t* c = connection_;
    // Every client's ids differ from another's in the bits outside the resource id mask, which
    // the server gives all clients alike.
    const std::uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    for (const xcb_window_t window : candidateWindows(c, screen)) {
        // With a mask of 0x001fffff the client bits are 0xffe00000: owner 0x02a00007 and window
        // 0x02a00001 both give 0x02a00000 and match, while 0x02c00001 gives 0x02c00000 and is
        // passed over.
        if (window == owner || (window & clientBits) != (owner & clientBits)) continue;
        if (auto found = X11WindowApplication::names(c, window, procRoot_)) return found;
    }
    return std::nullopt;
}

} // namespace tarvello
