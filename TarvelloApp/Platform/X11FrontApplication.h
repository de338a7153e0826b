#pragma once
// The application in front on X11: the window the window manager names in _NET_ACTIVE_WINDOW
// on the root (or, without a window manager, the top-level window holding the input focus),
// named as X11WindowApplication names a window.

#include "Platform/FrontApplication.h"

#include <memory>
#include <string>

struct xcb_connection_t;

namespace tarvello {

class X11FrontApplication final : public FrontApplication {
  public:
    // Nothing when the application does not run on an X11 display.
    static std::unique_ptr<X11FrontApplication> create();
    // `procRoot` is "/proc" except in tests.
    X11FrontApplication(xcb_connection_t* connection, std::string procRoot = "/proc");

    std::optional<std::string> identifier() const override;
    std::optional<ApplicationNames> names() const override;

  private:
    xcb_connection_t* connection_;
    std::string procRoot_;
};

} // namespace tarvello
