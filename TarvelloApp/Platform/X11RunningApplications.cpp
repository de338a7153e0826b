#include "Platform/X11RunningApplications.h"

#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/LaunchedPrograms.h"
#include "Platform/Linux/Pidfd.h"
#include "Platform/Linux/ProcessDesktopId.h"
#include "Platform/Linux/ProcessExecutable.h"
#include "Platform/Linux/ProcessState.h"
#include "Platform/X11ClientProcess.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"
#include "Platform/X11WindowApplication.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>

namespace tarvello {

struct X11RunningApplications::Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::string identifier;
    std::string name;
    long pid = 0;                // 0 when unknown
    bool local = true;           // the window's client runs on this machine
    bool regular = false;        // it belongs to an application the menus show
    std::uint64_t firstSeen = 0; // the clock tick in which it was first seen to exist
};

// A process held by a pidfd, from a force quit on.
struct X11RunningApplications::Held {
    int pidfd = -1;
    long pid = 0;
    std::string program; // what it ran when it was held
    bool killed = false;

    Held(int descriptor, long number, std::string name)
        : pidfd(descriptor), pid(number), program(std::move(name)) {}
    Held(Held&& other) noexcept
        : pidfd(std::exchange(other.pidfd, -1)), pid(other.pid), program(std::move(other.program)),
          killed(other.killed) {}
    Held& operator=(Held&& other) noexcept {
        std::swap(pidfd, other.pidfd);
        pid = other.pid;
        program = std::move(other.program);
        killed = other.killed;
        return *this;
    }
    ~Held() {
        if (pidfd >= 0) ::close(pidfd);
    }
};

std::unique_ptr<X11RunningApplications>
X11RunningApplications::create(std::shared_ptr<LaunchedPrograms> launched) {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection) return nullptr;
    return std::make_unique<X11RunningApplications>(connection, DesktopApplications::fromEnvironment(),
                                                    "/proc", 0, std::function<std::uint64_t()>(),
                                                    std::move(launched));
}

X11RunningApplications::X11RunningApplications(xcb_connection_t* connection, DesktopApplications applications,
                                               std::string procRoot, long ownProcess,
                                               std::function<std::uint64_t()> currentTick,
                                               std::shared_ptr<LaunchedPrograms> launched)
    : connection_(connection), applications_(std::move(applications)), procRoot_(std::move(procRoot)),
      ownProcess_(ownProcess > 0 ? ownProcess : static_cast<long>(::getpid())),
      currentTick_(currentTick ? std::move(currentTick) : ProcessState::currentTick),
      launched_(std::move(launched)) {}

X11RunningApplications::~X11RunningApplications() = default;

std::vector<X11RunningApplications::Window> X11RunningApplications::windows() {
    std::vector<Window> found;
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return found;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return found;
    const std::vector<xcb_window_t> listed = X11WindowApplication::clientList(c, screen->root);
    // Taken once the server has answered: each window listed existed by now.
    const std::uint64_t now = currentTick_();
    std::map<std::pair<std::uint32_t, long>, std::uint64_t> seen;
    for (const xcb_window_t id : listed) {
        Window window;
        window.id = id;
        const X11WindowApplication::Process process = X11WindowApplication::process(c, window.id);
        window.pid = process.pid;
        window.local = process.local;
        // An id is given again once its window is gone, to a window of another program that
        // names another process: such a window is a new one.
        const auto key = std::make_pair(static_cast<std::uint32_t>(id), window.pid);
        const auto before = firstSeen_.find(key);
        window.firstSeen = before != firstSeen_.end() ? before->second : now;
        seen.emplace(key, window.firstSeen);
        const auto parts =
            X11Properties::windowClassParts(c, window.id).value_or(X11Properties::WindowClass{});
        const std::string klass = parts.windowClass.empty() ? parts.instance : parts.windowClass;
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
    firstSeen_ = std::move(seen); // a window gone from the list is forgotten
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
    return X11ClientProcess::of(connection_, window.id, ownProcess_) == window.pid ? window.pid : 0;
}

bool X11RunningApplications::runsApplication(long pid, const std::string& identifier) {
    if (ProcessDesktopId::find(pid, procRoot_) == identifier) return true;
    // Started for the entry by this program, or by what that started.
    if (launched_ && launched_->descends(pid, identifier)) return true;
    // Its executable is the entry's program, and its arguments are those the entry gives that
    // program: an interpreter ("python3", "sh") proves nothing by its name alone, and an entry
    // that gives it nothing of its own proves nothing by a command line at all.
    if (!applications_.commandLineTells(identifier)) return false;
    const auto executable = ProcessExecutable::fileName(pid, procRoot_);
    if (!executable) return false;
    const char* path = std::getenv("PATH");
    const auto programs = applications_.programNames(identifier, path ? path : "");
    if (std::find(programs.begin(), programs.end(), *executable) == programs.end()) return false;
    const auto fixed = applications_.fixedArguments(identifier);
    const auto commandLine = ProcessExecutable::commandLine(pid, procRoot_);
    return fixed && commandLine && DesktopExec::commandLineFits(*fixed, *commandLine);
}

std::optional<std::size_t> X11RunningApplications::hold(std::vector<Held>& held, long pid,
                                                        std::uint64_t windowSeen) {
    if (pid <= 0) return std::nullopt;
    for (std::size_t at = 0; at < held.size(); ++at)
        if (held[at].pid == pid) return at;
    const int descriptor = pidfd::open(static_cast<pid_t>(pid));
    if (descriptor < 0) return std::nullopt; // ended and collected, or it cannot be held: never by its number
    // The process that made the window started before it; a number taken since the process that
    // connected ended belongs to one that started later. A start in the very tick the window was
    // first seen in cannot be told apart (the kernel counts starts in ticks) and passes.
    const auto started = ProcessState::startTick(pid, procRoot_);
    auto program = ProcessExecutable::name(pid, procRoot_);
    // What /proc says of the number is the held process's only while that one has not ended.
    if (!started || *started > windowSeen || !pidfd::running(descriptor)) {
        ::close(descriptor);
        return std::nullopt;
    }
    held.emplace_back(descriptor, pid, program.value_or(std::to_string(pid)));
    return held.size() - 1;
}

bool X11RunningApplications::killApplication(const Held& process, const std::string& identifier) {
    const bool proven = runsApplication(process.pid, identifier) && pidfd::running(process.pidfd);
    return proven && pidfd::send(process.pidfd, SIGKILL);
}

void X11RunningApplications::endClient(xcb_window_t window) {
    xcb_kill_client(connection_, window);
}

void X11RunningApplications::forceQuit(const std::string& identifier) {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return;
    std::vector<Held> held;
    for (const auto& window : windows()) {
        if (window.identifier != identifier || isOwnWindow(window)) continue;
        const auto at = hold(held, confirmedProcess(window), window.firstSeen);
        if (at && (held[*at].killed || killApplication(held[*at], identifier))) {
            held[*at].killed = true;
            continue;
        }
        // No process is proven to be the application behind the window: the number names none,
        // is not that of the window's client (a claim the server does not confirm, or from
        // another process namespace), or is that of a process that connected and has ended
        // since (its number perhaps given to another, while a child it started keeps the
        // window). The window's client is ended instead, and the process named is left alone.
        endClient(window.id);
    }
    xcb_flush(c);
    // Each is watched until it ends, whether it was killed or its window's client was ended.
    watched_[identifier] = std::move(held);
}

void X11RunningApplications::endWindows(const std::string& identifier) {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return;
    for (const auto& window : windows())
        if (window.identifier == identifier && !isOwnWindow(window)) endClient(window.id);
    xcb_flush(c);
}

bool X11RunningApplications::stillRunning(const std::string& identifier) {
    // A window stays for as long as some process holds its client's connection, whichever
    // process it names and whether that one has ended.
    const auto all = windows();
    return std::any_of(all.begin(), all.end(), [&](const Window& window) {
        return window.identifier == identifier && !isOwnWindow(window);
    });
}

std::vector<RunningApplications::LeftProcess>
X11RunningApplications::processesLeft(const std::string& identifier) {
    std::vector<LeftProcess> left;
    const auto found = watched_.find(identifier);
    if (found == watched_.end()) return left;
    auto& held = found->second;
    std::erase_if(held, [](const Held& process) { return !pidfd::running(process.pidfd); });
    for (const auto& process : held)
        left.push_back({process.program, process.pid});
    if (held.empty()) watched_.erase(found);
    return left;
}

void X11RunningApplications::stopWatching(const std::string& identifier) {
    watched_.erase(identifier);
}

} // namespace tarvello
