#pragma once
// Running applications on X11: the windows the window manager lists in _NET_CLIENT_LIST, each
// named by the desktop-file id of its process (_NET_WM_PID) where one can be found, else by the
// class in its WM_CLASS; one instance per process. Quitting sends _NET_CLOSE_WINDOW for each of
// its windows, as a window's close button would; force quitting sends SIGKILL to its processes
// (only to processes of this machine, never to the program itself).

#include "Platform/RunningApplications.h"

#include <memory>
#include <string>

struct xcb_connection_t;

namespace tarvello {

class X11RunningApplications final : public RunningApplications {
public:
    // Nothing when the application does not run on an X11 display.
    static std::unique_ptr<X11RunningApplications> create();
    // `procRoot` is "/proc" except in tests.
    X11RunningApplications(xcb_connection_t* connection, std::string procRoot = "/proc");

    std::vector<RunningApp> all() override;
    std::vector<RunningApp> instances(const std::string& identifier) override;
    void quit(const std::string& identifier) override;
    void forceQuit(const std::string& identifier) override;

private:
    struct Window;
    std::vector<Window> windows();

    xcb_connection_t* connection_;
    std::string procRoot_;
};

} // namespace tarvello
