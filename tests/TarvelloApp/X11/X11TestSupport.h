#pragma once
// Helpers of the tests that run against a real X server (xvfb-run): a second client of our own,
// key codes of the server's keyboard, xdotool, waits for a condition, and X servers and window
// managers of a run's own.
//
// Waiting: a step waits for the condition it needs (a window mapped, a property set, a reply
// read, a process ended), never for a time, and gives up only at testing::waitLimit, which only
// a real failure reaches however busy the machine is. With the event loop running
// (testing::processEventsUntil, or QTest::qWaitFor(…, testing::waitLimitMs)) when the condition
// depends on this program's events; testing::waitUntil when it depends on other processes alone.

#include "TarvelloApp/Support/QtTestApp.h"

#include <xcb/xcb.h>

#include <QString>

class QProcess;
class QProcessEnvironment;

#include <chrono>
#include <cstdint>
#include <functional>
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
    // True once a request to close `window` arrived (waits at most `limit`).
    bool closeRequested(xcb_window_t window, std::chrono::milliseconds limit = waitLimit);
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

    // The window that owns the clipboard; none when nobody does.
    xcb_window_t clipboardOwner();

    // Turns the keyboard's auto-repeat on or off for the whole server.
    void setAutoRepeat(bool on);
    // Whether the server repeats a key held down.
    bool autoRepeat();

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

// Keys held down repeat on the X server for as long as the object lives, as a desktop's do;
// off again after (the test programs turn repeating off: see X11TestSupport.cpp).
class KeysRepeat {
  public:
    KeysRepeat();
    ~KeysRepeat();
    KeysRepeat(const KeysRepeat&) = delete;
    KeysRepeat& operator=(const KeysRepeat&) = delete;

  private:
    OtherClient client_;
};

// Runs the event loop until this program's main thread has handled every X event the server
// sent it before the call (a notice of a clipboard owner, a property change of its window): a
// window of its own is pinged (_NET_WM_PING) and its answer awaited, which Qt gives in turn with
// its other events. False when no answer came within the limit.
bool qtCaughtUp(std::chrono::milliseconds limit = waitLimit);

// Brings the time Qt gives its requests (a claim of the clipboard) up to the server's now: a
// window of the program changes a property, and its notice is handled.
bool qtTimeUpToDate();

// Polls `done`, without running the event loop, until it holds or `limit` passes; returns
// whether it held. For conditions that other processes make true (a file written, a process
// ended, a property another client set).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

// Openbox on the test's X server for the time of one test, with its own default settings.
// running() once it manages the screen: it owns the screen's WM_S0 selection and announces
// itself in _NET_SUPPORTING_WM_CHECK (waits at most `limit` for that).
class WindowManager {
  public:
    explicit WindowManager(std::chrono::milliseconds limit = waitLimit);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }
    // Waits until the window manager has handled every event it was sent before the call (a
    // window mapped, a focus change): asked for the frame of a window of its own
    // (_NET_REQUEST_FRAME_EXTENTS), it answers in turn with its other events.
    bool caughtUp(std::chrono::milliseconds limit = waitLimit);

  private:
    std::unique_ptr<QProcess> process_;
    bool running_ = false;
};

// An X server of its own (Xvfb), `size` big ("1366x768"), on a display number the server chose
// itself (so that runs side by side never share one), until the object goes. display() is
// empty when none could be started; it is set once the server accepts connections.
class OwnXServer {
  public:
    explicit OwnXServer(const QString& size = QStringLiteral("1280x800"));
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    const QString& display() const { return display_; }

  private:
    std::unique_ptr<QProcess> server_;
    QString display_;
};

// This test program run again with `filter` on an X server of its own (`size`), its environment
// this one's changed by `adjust`, in a process group of its own (what it starts ends with it);
// ended (with its group) when it runs past `limit`.
struct OwnServerRun {
    bool started = false; // an X server could be started and the program ran
    bool ended = false;   // it ended within the limit
    bool normalExit = false;
    int exitCode = -1;
    std::string output; // standard output and error together
};
OwnServerRun runOnOwnServer(const QString& filter, const QString& size,
                            const std::function<void(QProcessEnvironment&)>& adjust,
                            std::chrono::milliseconds limit);

} // namespace tarvello::testing
