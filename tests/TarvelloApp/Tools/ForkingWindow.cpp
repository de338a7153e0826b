// An X program for the X11 tests that goes to the background as many do: its first process
// connects, shows a window of class CLASS whose _NET_WM_PID names that first process, starts a
// child that keeps the connection (and so the window), prints "ready", the window's id, its own
// number and the child's, and ends. The child lives until the X server closes the connection or
// the standard input closes. The program's own process (the one started) stays until its
// standard input closes, and leaves the first process uncollected (a zombie) unless told:
//
//   tarvello_forking_window CLASS [--collect-first | --first-stays]
//
// --collect-first collects the first process once it ended, so its number is free for another;
// --first-stays keeps the first process running (as the application's own) beside the child.

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Reads the standard input until it closes.
void awaitInputEnd() {
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

// The child: handles the connection's events until the server closes it or the input closes.
[[noreturn]] void holdWindow(xcb_connection_t* c) {
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
        if (xcb_connection_has_error(c)) _exit(0);
        if (fds[1].revents != 0) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) _exit(0);
        }
    }
}

// The first process: the window, the child that keeps it, the line that says so.
[[noreturn]] void runFirst(const std::string& windowClass, bool stays) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) _exit(3);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string wmClass = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const auto self = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &self);
    xcb_map_window(c, window);
    // A round trip: the server has carried out the requests before "ready" is said.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const pid_t child = ::fork();
    if (child < 0) _exit(4);
    if (child == 0) holdWindow(c);
    std::printf("ready %u %ld %ld\n", window, static_cast<long>(self), static_cast<long>(child));
    std::fflush(stdout);
    if (stays) awaitInputEnd();
    _exit(0); // the connection stays open in the child
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvello_forking_window CLASS [--collect-first | --first-stays]\n");
        return 2;
    }
    const std::string option = argc > 2 ? argv[2] : "";
    const pid_t first = ::fork();
    if (first < 0) return 4;
    if (first == 0) runFirst(argv[1], option == "--first-stays");
    if (option == "--collect-first") ::waitpid(first, nullptr, 0);
    awaitInputEnd();
    return 0;
}
