#include "Platform/X11RunningApplications.h"

#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/X11Connection.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <unistd.h>

namespace tarvello {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using CPtr = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    CPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t maxLength) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    CPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, maxLength), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, data + xcb_get_property_value_length(reply.get()));
}

std::string firstPart(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::string hostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

} // namespace

struct X11RunningApplications::Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::string identifier;
    std::string name;
    long pid = 0;        // 0 when unknown
    bool local = true;   // the window's client runs on this machine
};

std::unique_ptr<X11RunningApplications> X11RunningApplications::create() {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11RunningApplications>(connection);
}

X11RunningApplications::X11RunningApplications(xcb_connection_t* connection, std::string procRoot)
    : connection_(connection), procRoot_(std::move(procRoot)) {}

std::vector<X11RunningApplications::Window> X11RunningApplications::windows() {
    std::vector<Window> found;
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return found;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return found;
    const auto list = property(c, screen->root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    if (!list) return found;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const std::string here = hostName();
    for (std::size_t offset = 0; offset + 4 <= list->size(); offset += 4) {
        Window window;
        std::memcpy(&window.id, list->data() + offset, 4);
        const auto wmClass = property(c, window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        std::string klass;
        if (wmClass) {
            const std::string instance = firstPart(*wmClass);
            const auto zero = wmClass->find('\0');
            klass = zero == std::string::npos ? std::string() : firstPart(wmClass->substr(zero + 1));
            if (klass.empty()) klass = instance;
        }
        if (const auto pid = property(c, window.id, pidAtom, XCB_ATOM_CARDINAL, 1); pid && pid->size() >= 4) {
            std::uint32_t number = 0;
            std::memcpy(&number, pid->data(), 4);
            window.pid = static_cast<long>(number);
        }
        if (const auto machine = property(c, window.id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 64))
            window.local = here.empty() || firstPart(*machine) == here;
        if (window.pid > 0 && window.local)
            if (auto id = ProcessDesktopId::find(window.pid, procRoot_)) window.identifier = *id;
        if (window.identifier.empty()) window.identifier = klass;
        if (window.identifier.empty()) continue;
        window.name = klass.empty() ? window.identifier : klass;
        found.push_back(std::move(window));
    }
    return found;
}

std::vector<RunningApp> X11RunningApplications::all() {
    std::vector<RunningApp> apps;
    std::set<std::pair<std::string, long>> seen;
    for (const auto& window : windows()) {
        if (window.pid == static_cast<long>(::getpid())) continue;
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
    const xcb_atom_t close = atom(c, "_NET_CLOSE_WINDOW");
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

void X11RunningApplications::forceQuit(const std::string& identifier) {
    std::set<long> killed;
    for (const auto& window : windows()) {
        if (window.identifier != identifier || !window.local || window.pid <= 1) continue;
        if (window.pid == static_cast<long>(::getpid()) || !killed.insert(window.pid).second) continue;
        ::kill(static_cast<pid_t>(window.pid), SIGKILL);
    }
}

} // namespace tarvello
