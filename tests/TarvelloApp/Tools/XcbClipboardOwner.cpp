// A second X client for the X11 tests that owns the clipboard through plain xcb, in ordinary
// and in hostile ways: it takes the clipboard with a window of class CLASS offering TEXT,
// prints "ready" and its window's id, and for each request for the clipboard's content prints
// "asked TARGET by CLASS", then "served TARGET by CLASS" or "refused TARGET by CLASS". It keeps
// the selection rules: a request made (by its time) before its window took the clipboard is
// refused (unless --lax). It ends when its standard input closes.
//
//   tarvello_xcb_clipboard_owner TEXT CLASS [OPTION]...
//
//   --stall               answers each request only once a line arrives on its standard input,
//                         whoever owns the clipboard by then (as a busy program does)
//   --take-on-input       takes the clipboard only once a line arrives, then prints "took"
//   --offer=T1,T2,...     the targets it lists besides TARGETS (UTF8_STRING by default); it
//                         refuses all others
//   --targets-format=N    lists them in items of N bits (8 or 16 instead of 32), each atom cut
//                         short
//   --filler=N            lists N other formats (the server's own atoms, over and over) first
//   --answer-type=TYPE    answers text as TYPE (by default as the target asked for, and TEXT as
//                         UTF8_STRING); as STRING in Latin-1
//   --answer-format=N     answers text in items of N bits (padded with zero bytes)
//   --hand-over-to=CLASS2 right after answering TARGETS, a window of class CLASS2 of the same
//                         program takes the clipboard, before anything else is done, and serves
//                         TEXT as its own (a password manager's window, say)
//   --lax                 ignores the time a request carries and serves every request it gets,
//                         as xclip and Tk do
//   --delay=MS            answers each request MS milliseconds after it came (as a program under
//                         load does)
//   --exit-on-error       ends, printing "error CODE", at the first error the server reports, as a
//                         program on plain Xlib does with its default error handler (writing to a
//                         window that is gone, say)
//   --repeat=N            its text is TEXT N times over
//   --incr=BYTES          text longer than BYTES goes in chunks (INCR) of BYTES each, each once the
//                         requestor deleted the one before; "sent all TARGET" follows the last
//   --hex                 TEXT is given in hexadecimal (so that the bytes of a secret appear in no
//                         other process's memory but the reader's)

#include <xcb/xcb.h>

#include <algorithm>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* c = nullptr;
// Events read while waiting for another, handled in their turn.
std::deque<Reply<xcb_generic_event_t>> pending;

xcb_atom_t atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string atomName(xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Waits for a line on the standard input; false once it closed.
bool lineArrives() {
    for (;;) {
        char ch = 0;
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        if (got <= 0) return false;
        if (ch == '\n') return true;
    }
}

struct Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::string windowClass;
    xcb_timestamp_t took = XCB_CURRENT_TIME;
};

Window makeWindow(const xcb_screen_t* screen, const std::string& windowClass) {
    Window window{xcb_generate_id(c), windowClass, XCB_CURRENT_TIME};
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window.id, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const std::string wmClass = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    return window;
}

// The server's time, learnt from a change of a property of `window` (appending nothing).
xcb_timestamp_t serverTime(xcb_window_t window) {
    const xcb_atom_t clock = atom("TARVELLO_OWNER_TIME");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, clock, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    while (Reply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == window &&
            notify->atom == clock)
            return notify->time;
        pending.push_back(std::move(event));
    }
    std::exit(1);
}

// A time of the server later than `after`.
xcb_timestamp_t timeAfter(xcb_window_t window, xcb_timestamp_t after) {
    for (;;) {
        const xcb_timestamp_t now = serverTime(window);
        if (now > after) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Options {
    std::string text;
    bool stall = false;
    bool takeOnInput = false;
    std::vector<std::string> offered{"UTF8_STRING"};
    int targetsFormat = 32;
    std::size_t filler = 0;
    std::string answerType;
    int answerFormat = 8;
    std::string handOverTo;
    bool lax = false;
    int delayMs = 0;
    bool exitOnError = false;
    std::size_t repeat = 1;
    std::size_t incr = 0;
};

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string latin1Of(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80 || i + 1 == utf8.size()) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        out.push_back(
            static_cast<char>(((byte & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    }
    return out;
}

class Owner {
  public:
    Owner(const Options& options, const xcb_screen_t* screen, const std::string& windowClass)
        : options_(options) {
        targets_ = atom("TARGETS");
        clipboard_ = atom("CLIPBOARD");
        list_.push_back(targets_);
        // The server's own atoms 1 to 68, but STRING, a text target.
        for (std::size_t i = 0; i < options.filler; ++i) {
            const auto filler = static_cast<xcb_atom_t>(1 + i % 67);
            list_.push_back(filler >= XCB_ATOM_STRING ? filler + 1 : filler);
        }
        for (const std::string& name : options.offered)
            list_.push_back(atom(name));
        windows_.push_back(makeWindow(screen, windowClass));
        if (!options.handOverTo.empty()) windows_.push_back(makeWindow(screen, options.handOverTo));
    }

    xcb_window_t window() const { return windows_[0].id; }

    // Has its window take the clipboard at a time after the last owner's; true once it owns it.
    bool take() {
        Window& window = windows_[0];
        window.took = timeAfter(window.id, lastTook_);
        lastTook_ = window.took;
        xcb_set_selection_owner(c, window.id, clipboard_, window.took);
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
        return owner && owner->owner == window.id;
    }

    void handle(const xcb_selection_request_event_t& request) {
        const Window* window = nullptr;
        for (const Window& w : windows_)
            if (w.id == request.owner) window = &w;
        if (!window) return;
        const std::string target = atomName(request.target);
        say("asked " + target + " by " + window->windowClass);
        if (options_.stall && !lineArrives()) {
            xcb_disconnect(c);
            std::exit(0);
        }
        if (options_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        const bool stale = !options_.lax && request.time != XCB_CURRENT_TIME && request.time < window->took;
        bool served = !stale;
        if (served && request.target == targets_) {
            // Each atom in an item of the size asked for (cut short in 8 or 16 bits).
            const int format = options_.targetsFormat;
            std::string items;
            for (const xcb_atom_t atom : list_)
                items.append(reinterpret_cast<const char*>(&atom), static_cast<std::size_t>(format / 8));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, answer.property, XCB_ATOM_ATOM,
                                static_cast<std::uint8_t>(format), static_cast<std::uint32_t>(list_.size()),
                                items.data());
        } else if (served && offers(target)) {
            const std::string type = !options_.answerType.empty() ? options_.answerType
                                     : target == "TEXT"           ? "UTF8_STRING"
                                                                  : target;
            std::string bytes = type == "STRING" ? latin1Of(options_.text) : options_.text;
            const int itemBytes = options_.answerFormat / 8;
            bytes.resize((bytes.size() + itemBytes - 1) / itemBytes * itemBytes, '\0');
            if (options_.incr > 0 && bytes.size() > options_.incr) {
                // Told of the requestor deleting each chunk, which asks for the next.
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                const auto size = static_cast<std::uint32_t>(bytes.size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, answer.property, atom("INCR"),
                                    32, 1, &size);
                transfers_.push_back({request.requestor, answer.property, atom(type), target, std::move(bytes), 0});
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, answer.property, atom(type),
                                    static_cast<std::uint8_t>(options_.answerFormat),
                                    static_cast<std::uint32_t>(bytes.size() / itemBytes), bytes.data());
            }
        } else {
            served = false;
        }
        if (!served) answer.property = XCB_ATOM_NONE;
        // A hand-over's time is learnt first, so that the answer and the hand-over go out at once.
        const bool handOver = served && request.target == targets_ && windows_.size() > 1 && !handedOver_ &&
                              request.owner == windows_[0].id;
        xcb_timestamp_t handOverTime = XCB_CURRENT_TIME;
        if (handOver) handOverTime = timeAfter(windows_[1].id, lastTook_);
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        if (handOver) {
            handedOver_ = true;
            windows_[1].took = lastTook_ = handOverTime;
            xcb_set_selection_owner(c, windows_[1].id, clipboard_, handOverTime);
        }
        xcb_flush(c);
        say((served ? "served " : "refused ") + target + " by " + window->windowClass);
    }

    // A chunked answer goes on once the requestor deleted its last chunk.
    void propertyDeleted(const xcb_property_notify_event_t& notify) {
        if (notify.state != XCB_PROPERTY_DELETE) return;
        for (auto transfer = transfers_.begin(); transfer != transfers_.end(); ++transfer) {
            if (transfer->window != notify.window || transfer->property != notify.atom) continue;
            const std::size_t size = std::min(options_.incr, transfer->bytes.size() - transfer->sent);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->window, transfer->property, transfer->type, 8,
                                static_cast<std::uint32_t>(size), transfer->bytes.data() + transfer->sent);
            xcb_flush(c);
            transfer->sent += size;
            if (size == 0) {
                say("sent all " + transfer->target);
                transfers_.erase(transfer);
            }
            return;
        }
    }

  private:
    struct Transfer {
        xcb_window_t window;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string target;
        std::string bytes;
        std::size_t sent;
    };

    bool offers(const std::string& target) const {
        for (const std::string& offered : options_.offered)
            if (offered == target) return true;
        return false;
    }

    const Options& options_;
    xcb_atom_t targets_ = XCB_ATOM_NONE, clipboard_ = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> list_;
    std::vector<Window> windows_;
    xcb_timestamp_t lastTook_ = XCB_CURRENT_TIME;
    bool handedOver_ = false;
    std::vector<Transfer> transfers_;
};

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(list.substr(start, comma - start));
    parts.push_back(list.substr(start));
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarvello_xcb_clipboard_owner TEXT CLASS [OPTION]...\n");
        return 2;
    }
    Options options;
    options.text = argv[1];
    const std::string windowClass = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::size_t length = std::strlen(name);
            return option.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
        };
        if (option == "--stall") {
            options.stall = true;
        } else if (option == "--take-on-input") {
            options.takeOnInput = true;
        } else if (const char* offered = value("--offer=")) {
            options.offered = split(offered);
        } else if (const char* format = value("--targets-format=")) {
            options.targetsFormat = std::atoi(format);
        } else if (const char* filler = value("--filler=")) {
            options.filler = static_cast<std::size_t>(std::atoll(filler));
        } else if (const char* type = value("--answer-type=")) {
            options.answerType = type;
        } else if (const char* format = value("--answer-format=")) {
            options.answerFormat = std::atoi(format);
        } else if (const char* to = value("--hand-over-to=")) {
            options.handOverTo = to;
        } else if (option == "--lax") {
            options.lax = true;
        } else if (const char* delay = value("--delay=")) {
            options.delayMs = std::atoi(delay);
        } else if (option == "--exit-on-error") {
            options.exitOnError = true;
        } else if (option == "--hex") {
            options.text = fromHex(options.text);
        } else if (const char* repeat = value("--repeat=")) {
            options.repeat = static_cast<std::size_t>(std::atoll(repeat));
        } else if (const char* incr = value("--incr=")) {
            options.incr = static_cast<std::size_t>(std::atoll(incr));
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (options.repeat > 1) {
        std::string repeated;
        repeated.reserve(options.text.size() * options.repeat);
        for (std::size_t i = 0; i < options.repeat; ++i)
            repeated += options.text;
        options.text = std::move(repeated);
    }
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) return 1;
    // A long list of targets goes in one request larger than the basic limit.
    xcb_get_maximum_request_length(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Owner owner(options, screen, windowClass);
    if (!options.takeOnInput && !owner.take()) return 1;
    say("ready " + std::to_string(owner.window()));

    const auto nextEvent = [] {
        if (pending.empty()) return Reply<xcb_generic_event_t>(xcb_poll_for_event(c));
        Reply<xcb_generic_event_t> event = std::move(pending.front());
        pending.pop_front();
        return event;
    };
    for (;;) {
        while (Reply<xcb_generic_event_t> event = nextEvent()) {
            if (event->response_type == 0 && options.exitOnError) {
                const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
                say("error " + std::to_string(error->error_code));
                return 1;
            }
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                owner.handle(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                owner.propertyDeleted(*reinterpret_cast<const xcb_property_notify_event_t*>(event.get()));
        }
        if (xcb_connection_has_error(c)) return 1;
        pollfd watched[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(watched, 2, -1);
        if (watched[1].revents != 0) {
            // A closed input ends the program; a line takes the clipboard where it waits for one,
            // and is of no use otherwise.
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
            if (options.takeOnInput) {
                options.takeOnInput = false;
                if (!owner.take()) return 1;
                say("took");
            }
        }
    }
    xcb_disconnect(c);
    return 0;
}
