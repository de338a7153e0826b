#pragma once
// Running applications on X11: the windows the window manager lists in _NET_CLIENT_LIST, each
// matched to its ".desktop" entry by the desktop-file id of its process (_NET_WM_PID) or by its
// WM_CLASS (DesktopApplications), and named by it; a window of no entry the menus show is
// named by its class and is no regular application. One instance per process. Quitting sends
// _NET_CLOSE_WINDOW for each of its windows, as a window's close button would. Force quitting
// sends SIGKILL to the process a window names (_NET_WM_PID, on this machine only) only when
// the X server confirms that process is the window's client (X11ClientProcess): the number is
// the client's claim and may name any process of the user. Any other window, one that names
// no process, another machine's, or one whose claim the server does not confirm, has its X
// client's connection closed by the server (KillClient), which ends a program such as
// ImageMagick's display as surely. Whether it still runs is asked the same way: by the
// confirmed process, else by its window still being there. Never the program itself.

#include "Platform/Linux/DesktopApplications.h"
#include "Platform/RunningApplications.h"

#include <memory>
#include <string>

struct xcb_connection_t;

namespace tarvello {

class X11RunningApplications final : public RunningApplications {
  public:
    // Nothing when the application does not run on an X11 display.
    static std::unique_ptr<X11RunningApplications> create();
    // `applications` are the installed ones; `procRoot` is "/proc" except in tests.
    X11RunningApplications(xcb_connection_t* connection,
                           DesktopApplications applications = DesktopApplications::fromEnvironment(),
                           std::string procRoot = "/proc");

    // The regular applications (those with a shown ".desktop" entry), never the program itself.
    std::vector<RunningApp> all() override;
    std::vector<RunningApp> instances(const std::string& identifier) override;
    void quit(const std::string& identifier) override;
    void forceQuit(const std::string& identifier) override;
    bool stillRunning(const std::string& identifier) override;

  private:
    struct Window;
    std::vector<Window> windows();
    bool isOwnWindow(const Window& window) const;
    // The process the window names (_NET_WM_PID, on this machine) when the X server confirms
    // that it is the window's client's; 0 otherwise.
    long confirmedProcess(const Window& window) const;

    xcb_connection_t* connection_;
    DesktopApplications applications_;
    std::string procRoot_;
};

} // namespace tarvello
