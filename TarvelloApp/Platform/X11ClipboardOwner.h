#pragma once
// The application that owns the CLIPBOARD selection on X11. The owner window is often a
// hidden helper window of the copying program, with no name of its own; the program is then
// found through the helper: its nearest ancestor with a WM_CLASS, its process
// (_NET_WM_PID), the window its WM_CLIENT_LEADER names, or else another window made over the
// same X connection (windows of one client share the upper bits of their ids), each named as
// X11WindowApplication names a window.

#include "Platform/ClipboardOwner.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace tarvello {

class X11ClipboardOwner final : public ClipboardOwner {
  public:
    // Nothing when the application does not run on an X11 display.
    static std::unique_ptr<X11ClipboardOwner> create();
    // `procRoot` is "/proc" except in tests.
    X11ClipboardOwner(xcb_connection_t* connection, std::string procRoot = "/proc");

    std::optional<std::string> application() const override;
    std::optional<ApplicationNames> names() const override;
    // The owner window (nothing when it cannot be asked) and the names found through it.
    ClipboardOwnership ownership() const override;

  private:
    std::optional<ApplicationNames> namesOf(xcb_window_t owner, const xcb_screen_t& screen) const;
    std::optional<ApplicationNames> nameOfClient(xcb_window_t owner, const xcb_screen_t& screen) const;

    xcb_connection_t* connection_;
    std::string procRoot_;
};

} // namespace tarvello
