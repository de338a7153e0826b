#include "Platform/X11RunningApplications.h"

#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/Linux/ProcessState.h"
#include "Platform/X11ClientProcess.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"
#include "Platform/X11WindowApplication.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvello {

namespace {

// Holds a process from before its number is confirmed until it is signalled, so that a number
// used again meanwhile is never signalled; -1 where the kernel has no pidfds.
int holdProcess(long pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}

bool killHeld(int pidfd, long pid) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
#endif
    (void)pidfd;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace

struct X11RunningApplications::Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::string identifier;
    std::string name;
    long pid = 0;         // 0 when unknown
    bool local = true;    // the window's client runs on this machine
    bool regular = false; // it belongs to an application the menus show
};

std::unique_ptr<X11RunningApplications> X11RunningApplications::create() {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11RunningApplications>(connection);
}

X11RunningApplications::X11RunningApplications(xcb_connection_t* connection, DesktopApplications applications,
                                               std::string procRoot)
    : connection_(connection), applications_(std::move(applications)), procRoot_(std::move(procRoot)) {}

std::vector<X11RunningApplications::Window> X11RunningApplications::windows() {
    std::vector<Window> found;
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return found;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return found;
    for (const xcb_window_t id : X11WindowApplication::clientList(c, screen->root)) {
        Window window;
        window.id = id;
        const auto parts =
            X11Properties::windowClassParts(c, window.id).value_or(X11Properties::WindowClass{});
        const std::string klass = parts.windowClass.empty() ? parts.instance : parts.windowClass;
        const X11WindowApplication::Process process = X11WindowApplication::process(c, window.id);
        window.pid = process.pid;
        window.local = process.local;
        std::optional<std::string> processId;
        if (window.pid > 0 && window.local) processId = ProcessDesktopId::find(window.pid, procRoot_);
        if (const auto application = applications_.match(processId, parts.instance, parts.windowClass)) {
            window.identifier = application->id;
            window.name = application->name;
            window.regular = true;
        } else {
            window.identifier = processId.value_or(klass);
            window.name = klass.empty() ? window.identifier : klass;
        }
        if (window.identifier.empty()) continue;
        found.push_back(std::move(window));
    }
    return found;
}

std::vector<RunningApp> X11RunningApplications::all() {
    std::vector<RunningApp> apps;
    std::set<std::pair<std::string, long>> seen;
    for (const auto& window : windows()) {
        if (!window.regular || window.pid == static_cast<long>(::getpid())) continue;
        if (!seen.insert({window.identifier, window.pid}).second) continue;
        apps.push_back({window.name, window.identifier});
    }
    return apps;
}

std::vector<RunningApp> X11RunningApplications::instances(const std::string& identifier) {
    std::vector<RunningApp> apps;
    for (const auto& app : all())
        if (app.bundleID == identifier) apps.push_back(app);
    return apps;
}

void X11RunningApplications::quit(const std::string& identifier) {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t close = X11Properties::atom(c, "_NET_CLOSE_WINDOW");
    if (!screen || close == XCB_ATOM_NONE) return;
    for (const auto& window : windows()) {
        if (window.identifier != identifier || window.pid == static_cast<long>(::getpid())) continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window.id;
        event.type = close;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2; // the request comes from a pager-like tool
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

bool X11RunningApplications::isOwnWindow(const Window& window) const {
    if (window.pid == static_cast<long>(::getpid()) && window.local) return true;
    // A window made over this connection carries its resource id base in the bits outside the
    // mask, whatever it says of its process.
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return (window.id & ~setup->resource_id_mask) == setup->resource_id_base;
}

long X11RunningApplications::confirmedProcess(const Window& window) const {
    if (!window.local || window.pid <= 1) return 0;
    return X11ClientProcess::of(connection_, window.id) == window.pid ? window.pid : 0;
}

void X11RunningApplications::forceQuit(const std::string& identifier) {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return;
    std::set<long> killed;
    for (const auto& window : windows()) {
        if (window.identifier != identifier || isOwnWindow(window)) continue;
        const int held = window.local && window.pid > 1 ? holdProcess(window.pid) : -1;
        const long pid = confirmedProcess(window);
        const bool signalled = pid > 0 && (killed.count(pid) != 0 || killHeld(held, pid));
        if (held >= 0) ::close(held);
        if (signalled) {
            killed.insert(pid);
            continue;
        }
        // The number is not that of the window's client (a claim the server does not confirm,
        // from another process namespace, or stale) or names none: the window's client is
        // ended instead, and the process named is left alone.
        xcb_kill_client(c, window.id);
    }
    xcb_flush(c);
}

bool X11RunningApplications::stillRunning(const std::string& identifier) {
    for (const auto& window : windows()) {
        if (window.identifier != identifier || isOwnWindow(window)) continue;
        // Only a process the server confirms tells whether the program ended; else the window,
        // still there, says it runs.
        const long pid = confirmedProcess(window);
        if (pid <= 0 || ProcessState::runs(pid, procRoot_)) return true;
    }
    return false;
}

} // namespace tarvello
