#pragma once
// Helpers of the tests that run against a real X server (xvfb-run): a second client of our own,
// key codes of the server's keyboard, and xdotool.

#include <xcb/xcb.h>

class QProcess;

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvello::testing {

// A second X client: what "another program" does in these tests.
class OtherClient {
  public:
    OtherClient();
    ~OtherClient();
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool ok() const;
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const;

    // A passive grab as another launcher would make one; true when the server granted it.
    bool grabKey(std::uint8_t keycode, std::uint16_t modifiers);
    void ungrabKey(std::uint8_t keycode, std::uint16_t modifiers);

    // The keycode the server's keyboard gives a keysym (0 when none).
    std::uint8_t keycodeOf(std::uint32_t keysym);

    // The modifier map as eight lists of key codes, and a way to set it back.
    std::vector<std::vector<std::uint8_t>> modifierMapping();
    bool setModifierMapping(const std::vector<std::vector<std::uint8_t>>& mapping);

    // A mapped top-level window with WM_CLASS and _NET_WM_PID, announced as the active window
    // in _NET_ACTIVE_WINDOW as a window manager would.
    xcb_window_t makeActiveWindow(const std::string& instance, const std::string& windowClass,
                                  std::uint32_t pid);
    void clearActiveWindow();

    // What a window manager does for the running applications: these windows (of any client)
    // listed in the root's _NET_CLIENT_LIST, _NET_CLOSE_WINDOW announced in _NET_SUPPORTED, and
    // the requests to close a window that clients send to the root, watched from now on.
    void manageClients(const std::vector<xcb_window_t>& windows);
    void clearClientList();
    // Lists these windows (of any client) in the root's _NET_CLIENT_LIST, in this order.
    void listClients(const std::vector<xcb_window_t>& windows);
    // True once a request to close `window` arrived (waits at most `seconds`).
    bool closeRequested(xcb_window_t window, int seconds);
    // An unmapped top-level window with the properties given: WM_CLASS when `windowClass` is not
    // empty, _NET_WM_PID when `pid` is not 0, WM_CLIENT_LEADER when `leader` is a window,
    // WM_CLIENT_MACHINE when `clientMachine` is not empty. With none, a program's hidden helper
    // window.
    xcb_window_t makeWindow(const std::string& windowClass = {}, std::uint32_t pid = 0,
                            xcb_window_t leader = XCB_WINDOW_NONE, const std::string& clientMachine = {});

    // Takes the clipboard with a window of its own and never answers a request for its
    // content: an owner that hangs.
    void ownClipboardSilently();
    // The same with the window given.
    void ownClipboardWith(xcb_window_t window);

    // The names (_NET_WM_NAME, else WM_NAME) of the root window's children that have one.
    std::vector<std::string> topLevelNames();

    // A desktop panel: a mapped dock window along the foot of the screen, `height` tall, whose
    // strut asks the window manager to keep that band free (_NET_WM_STRUT_PARTIAL).
    xcb_window_t makeBottomPanel(int height);

    // The atoms in the _NET_WM_STATE of `window`.
    std::vector<xcb_atom_t> windowStates(xcb_window_t window);
    xcb_atom_t atomNamed(const char* name) { return atom(name); }

    // Waits until the server has carried out every request sent so far.
    void sync();

  private:
    xcb_atom_t atom(const char* name);
    xcb_connection_t* connection_ = nullptr;
};

// Runs xdotool with the arguments; true when it ran and succeeded.
bool xdotool(const std::vector<std::string>& arguments);

// The modifier keys (Shift, Ctrl, Alt, Super and the like) held down on the X server now, by
// their key names.
std::vector<std::string> heldModifiers();
// Lets go of every modifier key held down, so that keys sent next arrive without them.
void releaseModifiers();

// Openbox on the test's X server for the time of one test, with its own default settings.
class WindowManager {
  public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }

  private:
    std::unique_ptr<QProcess> process_;
    bool running_ = false;
};

} // namespace tarvello::testing
