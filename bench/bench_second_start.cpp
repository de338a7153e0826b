// The way in where the hot key is taken: a desktop shortcut runs `tarvello` while the program
// runs, and that second start shows the running program's panel. Measured at process level,
// as the desktop sees it: from the start of the second `tarvello` to its end, and to the map
// of the panel's window on the X server.
//
// Goals: command ended p95 within 20 ms, panel shown p95 within 100 ms. BM_TrueYardstick
// starts /bin/true the same way: the floor that starting any process costs on the machine
// of the run (only a yardstick, not a goal).
//
// Needs an X server without a window manager (run it under xvfb-run); the program runs in a
// temporary home of its own. The p50 and p95 of both spans are reported as counters in
// milliseconds; the iteration time is the span to the command's end.

#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// True once something listens on the program's socket (a bare connection asks for nothing).
bool listening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Waits for the next map (or unmap) of a top-level window; false after `limit`.
bool nextEvent(xcb_connection_t* c, std::uint8_t wanted, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool match = (event->response_type & 0x7f) == wanted;
            std::free(event);
            if (match) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_SecondStart(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server: run under xvfb-run");
        return;
    }
    tarvello::bench::TemporaryHome home;
    std::filesystem::create_directories(home.home() + "/.config/Tarvello");
    std::ofstream(home.home() + "/.config/Tarvello/defaults.json")
        << R"({"tarvello.settings.v1": {"roots": [], "setupVersion": 1}})"
        << "\n";
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/tarvello.socket";

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        state.SkipWithError("cannot connect to the X server");
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const pid_t program = spawn({TARVELLO_APP_BINARY});
    const auto startLimit = Clock::now() + std::chrono::seconds(60);
    while (!listening(socket) && Clock::now() < startLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The panel's window is made at launch; what it maps before the first request is let go.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    nextEvent(c, XCB_MAP_NOTIFY, std::chrono::milliseconds(0));

    std::vector<double> ended, shown;
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t second = spawn({TARVELLO_APP_BINARY});
        const int status = waitFor(second);
        const auto end = Clock::now();
        if (second < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the second start failed");
            break;
        }
        if (!nextEvent(c, XCB_MAP_NOTIFY, std::chrono::seconds(5))) {
            state.SkipWithError("the panel never showed");
            break;
        }
        const auto mapped = Clock::now();
        ended.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        shown.push_back(std::chrono::duration<double, std::milli>(mapped - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        state.PauseTiming();
        // Escape closes the panel, which has the keyboard; the next start shows it again.
        waitFor(spawn({"xdotool", "key", "Escape"}));
        nextEvent(c, XCB_UNMAP_NOTIFY, std::chrono::seconds(5));
        state.ResumeTiming();
    }
    state.counters["ended_p50_ms"] = percentile(ended, 0.50);
    state.counters["ended_p95_ms"] = percentile(ended, 0.95);
    state.counters["shown_p50_ms"] = percentile(shown, 0.50);
    state.counters["shown_p95_ms"] = percentile(shown, 0.95);

    ::kill(program, SIGTERM);
    waitFor(program);
    xcb_disconnect(c);
}
void BM_TrueYardstick(benchmark::State& state) {
    std::vector<double> ended;
    for (auto _ : state) {
        const auto start = Clock::now();
        waitFor(spawn({"/bin/true"}));
        const auto end = Clock::now();
        ended.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["ended_p50_ms"] = percentile(ended, 0.50);
    state.counters["ended_p95_ms"] = percentile(ended, 0.95);
}
BENCHMARK(BM_TrueYardstick)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SecondStart)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
