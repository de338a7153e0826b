#include "Platform/X11ClipboardTextReader.h"

#include "Clipboard/ClipPolicy.h"
#include "Platform/ClipboardTypes.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace tarvello {

namespace {

struct Chunk {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    wipe::WipedString bytes;
    // The value went on past the bytes read.
    bool cut = false;
};

} // namespace

struct X11ClipboardTextReader::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_visualid_t visual = 0;
    // The window the server's notices and times come to; it lives as long as the connection.
    xcb_window_t home = XCB_WINDOW_NONE;
    // The window the owner is asked to write its answers to.
    xcb_window_t window = XCB_WINDOW_NONE;
    // A window whose request the owner has not answered in time: it is kept until the answer has
    // landed or the owner's window is gone, so that writing to it never fails the owner.
    struct Retired {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t owner = XCB_WINDOW_NONE;
        // The answer comes in chunks: each is deleted unread, which asks for the next.
        bool incremental = false;
        // What was asked for, and the time the request carried (one of the owner's time as owner).
        xcb_atom_t target = XCB_ATOM_NONE;
        xcb_timestamp_t since = XCB_CURRENT_TIME;
    };
    std::vector<Retired> retired;
    // The owner the running reading asks.
    xcb_window_t asked = XCB_WINDOW_NONE;
    // A property of the home window holding zeros, read to overwrite the receive buffer.
    xcb_atom_t scrub = XCB_ATOM_NONE;
    // An answer's bytes were received since the receive buffer was last overwritten.
    bool received = false;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    // A property of our window changed only to learn the server's time.
    xcb_atom_t clock = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    // The atoms of UTF-8 text, the types an answer's text may come in besides STRING.
    xcb_atom_t utf8 = XCB_ATOM_NONE;
    xcb_atom_t plainUtf8 = XCB_ATOM_NONE;
    // The targets of interest (ClipboardTypes::targetsOfInterest), interned once: atom and
    // name, the text targets first in the order they are asked for. An owner's list is only
    // compared with these.
    std::vector<std::pair<xcb_atom_t, std::string>> known;
    std::unordered_map<xcb_atom_t, std::size_t> knownIndex;
    std::vector<xcb_atom_t> textTargets;
    // The server's notices of the clipboard's owner changing (XFixes), where it gives them: the
    // event code of the notice, 0 without.
    std::uint8_t ownerNotice = 0;
    // Whether a notice came of a change after the request numbered `watchedFrom`.
    std::uint32_t watchedFrom = 0;
    bool ownerChanged = false;
    // The notices of changes taken note of so far.
    std::uint64_t notices = 0;
    // The owner the last reading asked, the time its requests carried, and the notices noted
    // by then: while no notice came since, the same owner holds the same copy.
    xcb_window_t lastAsked = XCB_WINDOW_NONE;
    xcb_timestamp_t lastSince = XCB_CURRENT_TIME;
    std::uint64_t lastNotices = 0;
    // Set for a reading of one owner's content: once the owner changed, nothing more is asked.
    bool oneOwner = false;
    // The owner the newest notice named, and the time it took the clipboard.
    xcb_window_t noticedOwner = XCB_WINDOW_NONE;
    xcb_timestamp_t noticedSince = XCB_CURRENT_TIME;
    // The time each request of a reading carries: one at which the owner asked about owned the
    // clipboard. An owner that took it later refuses such a request (as the selection rules
    // let it), so that it never answers for the one asked about.
    xcb_timestamp_t ownerSince = XCB_CURRENT_TIME;

    // Takes note of an event that no step waits for.
    void note(const xcb_generic_event_t& event) {
        if (noteRetired(event)) return;
        if (ownerNotice == 0 || (event.response_type & 0x7f) != ownerNotice) return;
        const auto& notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notice.selection != clipboard) return;
        ++notices;
        noticedOwner = notice.owner;
        noticedSince = notice.selection_timestamp;
        // An event carries the number of the last request of ours the server had carried out
        // when it made it: from `watchedFrom` on, the change came after the owner was asked.
        if (static_cast<std::int32_t>(event.full_sequence - watchedFrom) >= 0) ownerChanged = true;
    }

    // Waits until `atom`, a property of `on` (one of our windows), gets a new value, until
    // `deadline`; null when none came or the connection broke.
    X11Properties::Reply<xcb_generic_event_t> waitForNewValue(xcb_window_t on, xcb_atom_t atom,
                                                              std::chrono::steady_clock::time_point deadline);

    // Takes note of the events that arrived meanwhile: a change of owner the server told of
    // before a request is known before it is sent.
    void noteArrived() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            note(*event);
            std::free(event);
        }
    }

    // A new window for the owner to write its answers to.
    xcb_window_t newWindow() const {
        const xcb_window_t id = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual, XCB_CW_EVENT_MASK, &events);
        return id;
    }

    // Keeps the window the owner asked last (for `target`) may still write to, and asks from a
    // new one from now on. `incremental`: the owner has begun an answer in chunks.
    void retire(xcb_atom_t target, bool incremental) {
        const Retired kept{window, asked, incremental, target, ownerSince};
        window = newWindow();
        // Told when the owner's window goes, after which nothing will be written.
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        X11Properties::Reply<xcb_generic_error_t> gone(xcb_request_check(
            c, xcb_change_window_attributes_checked(c, kept.owner, XCB_CW_EVENT_MASK, &events)));
        if (gone) {
            xcb_destroy_window(c, kept.window);
            return;
        }
        // A chunk waiting is deleted so that the owner can go on to its end.
        if (incremental) xcb_delete_property(c, kept.window, property);
        retired.push_back(kept);
        if (retired.size() > maximumRetired) forget(retired.front().window);
        xcb_flush(c);
    }

    // Destroys a retired window; the owner's window is no longer watched once no kept window
    // waits for it.
    void forget(xcb_window_t window) {
        const auto kept = std::find_if(retired.begin(), retired.end(),
                                       [&](const Retired& r) { return r.window == window; });
        if (kept == retired.end()) return;
        const xcb_window_t owner = kept->owner;
        retired.erase(kept);
        xcb_destroy_window(c, window);
        unwatchUnlessWaitedFor(owner);
        xcb_flush(c);
    }

    // The owner's window is no longer watched once no kept window waits for it.
    void unwatchUnlessWaitedFor(xcb_window_t owner) {
        if (std::any_of(retired.begin(), retired.end(), [&](const Retired& r) { return r.owner == owner; }))
            return;
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &none);
    }

    // Where the owner asked has not answered a request for `target` of the copy it holds now,
    // the window that request went out from becomes the one asked from again, and true: its
    // answer is waited for rather than a new request sent, which would queue behind it at the
    // owner (a slow owner then never catches up, and a hung one would gain a window per try).
    bool resumeUnanswered(xcb_atom_t target) {
        const auto kept = std::find_if(retired.begin(), retired.end(), [&](const Retired& r) {
            return r.owner == asked && r.target == target && r.since == ownerSince && !r.incremental;
        });
        if (kept == retired.end()) return false;
        // The window asked from now has no request outstanding: it goes.
        xcb_destroy_window(c, window);
        window = kept->window;
        retired.erase(kept);
        unwatchUnlessWaitedFor(asked);
        return true;
    }

    // The value's type and length as the server holds it, without a byte of it.
    X11Properties::Reply<xcb_get_property_reply_t> peek(xcb_window_t window) const {
        return X11Properties::Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    }

    // Lets a late answer to a retired window land: its value is deleted unread (and the next
    // chunk thereby asked for) until it has ended; then the window goes. True when the event was
    // for a retired window.
    bool noteRetired(const xcb_generic_event_t& event) {
        if (retired.empty()) return false;
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_DESTROY_NOTIFY) {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            std::vector<xcb_window_t> gone;
            for (const Retired& r : retired)
                if (r.owner == destroyed.window) gone.push_back(r.window);
            for (const xcb_window_t window : gone)
                forget(window);
            return !gone.empty();
        }
        const auto find = [this](xcb_window_t window) {
            return std::find_if(retired.begin(), retired.end(),
                                [&](const Retired& r) { return r.window == window; });
        };
        if (type == XCB_SELECTION_NOTIFY) {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            const auto kept = find(notify.requestor);
            if (kept == retired.end()) return false;
            if (notify.property == XCB_ATOM_NONE) {
                forget(kept->window);
                return true;
            }
            const auto value = peek(kept->window);
            if (value && value->type == incr) {
                kept->incremental = true;
                xcb_delete_property(c, kept->window, property);
                xcb_flush(c);
            } else {
                xcb_delete_property(c, kept->window, property);
                forget(kept->window);
            }
            return true;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            const auto kept = find(notify.window);
            if (kept == retired.end()) return false;
            if (!kept->incremental || notify.atom != property || notify.state != XCB_PROPERTY_NEW_VALUE)
                return true;
            const auto value = peek(kept->window);
            // Gone already: a chunk deleted when the window was retired.
            if (!value || value->type == XCB_ATOM_NONE) return true;
            xcb_delete_property(c, kept->window, property);
            // An empty chunk ends the answer.
            if (value->bytes_after == 0)
                forget(kept->window);
            else
                xcb_flush(c);
            return true;
        }
        return false;
    }

    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

namespace {

using Clock = std::chrono::steady_clock;
using X11Properties::Reply;

// ISO 8859-1, the encoding of the STRING target, to UTF-8.
std::string latin1ToUtf8(const std::string& latin1) {
    std::string out;
    // Each byte becomes at most two: the buffer never grows (leaving a copy behind in freed memory).
    out.reserve(2 * latin1.size());
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Waits for the first event that `wanted` accepts, until `deadline`; null when none came or the
// connection broke. Other events go to `other` and are dropped: the connection serves nothing else.
Reply<xcb_generic_event_t> waitFor(xcb_connection_t* c, Clock::time_point deadline,
                                   const std::function<bool(const xcb_generic_event_t&)>& wanted,
                                   const std::function<void(const xcb_generic_event_t&)>& other) {
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> owned(event);
            if (wanted(*event)) return owned;
            other(*event);
        }
        if (xcb_connection_has_error(c)) return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

// A property's value as xcb hands it over, wiped before it is freed: xcb allocates the reply's
// 32 bytes and its `length` 4-byte units beyond, the value among them.
struct WipingFree {
    void operator()(xcb_get_property_reply_t* reply) const {
        if (!reply) return;
        wipe::bytes(reply, sizeof(xcb_generic_reply_t) + std::size_t{reply->length} * 4);
        std::free(reply);
    }
};
using ValueReply = std::unique_ptr<xcb_get_property_reply_t, WipingFree>;

// Reads at most `limit` bytes of the property, and deletes it when they were all; nothing when
// it cannot be read.
std::optional<Chunk> takeProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                  std::size_t limit) {
    const auto units = static_cast<std::uint32_t>(limit / 4);
    ValueReply reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr));
    if (!reply) return std::nullopt;
    Chunk chunk;
    chunk.type = reply->type;
    chunk.format = reply->format;
    chunk.cut = reply->bytes_after > 0;
    const int length = xcb_get_property_value_length(reply.get());
    if (length > 0)
        chunk.bytes.get().assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 static_cast<std::size_t>(length));
    return chunk;
}

// The atoms of `names`, made where the server does not know them yet, in one trip; XCB_ATOM_NONE
// for each that failed.
std::vector<xcb_atom_t> internAll(xcb_connection_t* c, const std::vector<std::string>& names) {
    std::vector<xcb_intern_atom_cookie_t> asked;
    asked.reserve(names.size());
    for (const std::string& name : names)
        asked.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto cookie : asked) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    }
    return atoms;
}

} // namespace

Reply<xcb_generic_event_t>
X11ClipboardTextReader::Connection::waitForNewValue(xcb_window_t on, xcb_atom_t atom,
                                                    std::chrono::steady_clock::time_point deadline) {
    return waitFor(
        c, deadline,
        [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return notify.window == on && notify.atom == atom && notify.state == XCB_PROPERTY_NEW_VALUE;
        },
        [this](const xcb_generic_event_t& event) { note(event); });
}

X11ClipboardTextReader::X11ClipboardTextReader(std::string display) : display_(std::move(display)) {}

X11ClipboardTextReader::~X11ClipboardTextReader() = default;

std::unique_ptr<X11ClipboardTextReader> X11ClipboardTextReader::forThisSession() {
    if (!X11Connection::current()) return nullptr;
    const char* display = std::getenv("DISPLAY");
    return std::make_unique<X11ClipboardTextReader>(display ? display : "");
}

bool X11ClipboardTextReader::connect() {
    if (connection_) return true;
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
    if (!x->c || xcb_connection_has_error(x->c)) return false;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return false;
    const xcb_screen_t* screen = screens.data;
    x->root = screen->root;
    x->visual = screen->root_visual;
    x->home = x->newWindow();
    x->window = x->newWindow();
    std::vector<std::string> names{"CLIPBOARD", "INCR", "TARVELLO_CLIPBOARD_TEXT", "TARVELLO_CLIPBOARD_TIME",
                                   "TARGETS", "TARVELLO_CLIPBOARD_SCRUB"};
    const std::vector<std::string> ofInterest = ClipboardTypes::targetsOfInterest();
    names.insert(names.end(), ofInterest.begin(), ofInterest.end());
    const std::vector<xcb_atom_t> atoms = internAll(x->c, names);
    if (std::find(atoms.begin(), atoms.end(), XCB_ATOM_NONE) != atoms.end() || xcb_connection_has_error(x->c))
        return false;
    x->clipboard = atoms[0];
    x->incr = atoms[1];
    x->property = atoms[2];
    x->clock = atoms[3];
    x->targets = atoms[4];
    x->scrub = atoms[5];
    // Twice the receive buffer of xcb (16 KiB): reading it back fills that buffer with zeros.
    const std::string zeros(32u << 10, '\0');
    xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, x->home, x->scrub, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(zeros.size()), zeros.data());
    for (std::size_t i = 0; i < ofInterest.size(); ++i) {
        const xcb_atom_t atom = atoms[6 + i];
        x->knownIndex.emplace(atom, x->known.size());
        x->known.emplace_back(atom, ofInterest[i]);
        if (i < ClipboardTypes::textTargets.size()) x->textTargets.push_back(atom);
    }
    x->utf8 = x->textTargets[0];
    x->plainUtf8 = x->textTargets[1];
    watchOwner(*x);
    connection_ = std::move(x);
    return true;
}

void X11ClipboardTextReader::watchOwner(Connection& x) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.c, &xcb_xfixes_id);
    if (!extension || !extension->present) return;
    // The extension's requests work only once its version was agreed.
    Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        x.c, xcb_xfixes_query_version(x.c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version || version->major_version < 1) return;
    xcb_xfixes_select_selection_input(x.c, x.home, x.clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    x.ownerNotice = static_cast<std::uint8_t>(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

void X11ClipboardTextReader::disconnect() {
    connection_.reset();
}

std::size_t X11ClipboardTextReader::retiredWindows() {
    std::lock_guard lock(mutex_);
    if (!connection_) return 0;
    connection_->noteArrived();
    return connection_->retired.size();
}

X11ClipboardTextReader::Conversion
X11ClipboardTextReader::convert(xcb_atom_t target, std::size_t limit,
                                std::chrono::steady_clock::time_point deadline) {
    Connection& x = *connection_;
    x.noteArrived();
    // Whatever a later owner would answer is of no use to a reading of one owner's content.
    if (x.oneOwner && x.ownerChanged) return {};
    const auto note = [&x](const xcb_generic_event_t& event) { x.note(event); };
    if (!x.resumeUnanswered(target)) {
        if (beforeRequest) {
            const auto known = x.knownIndex.find(target);
            beforeRequest(known != x.knownIndex.end() ? std::string_view(x.known[known->second].second)
                                                      : std::string_view("TARGETS"));
        }
        xcb_delete_property(x.c, x.window, x.property);
        xcb_convert_selection(x.c, x.window, x.clipboard, target, x.property, x.ownerSince);
    }
    xcb_flush(x.c);
    auto notified = waitFor(
        x.c, deadline,
        [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return notify.requestor == x.window && notify.selection == x.clipboard;
        },
        note);
    if (!notified) {
        if (xcb_connection_has_error(x.c)) {
            disconnect();
            return {};
        }
        // No answer in time: the owner may still write to this window; the next request goes
        // out from another, so that a late answer is never taken for its.
        x.retire(target, false);
        return {Conversion::Outcome::late, {}, XCB_ATOM_NONE, 0};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
        return {Conversion::Outcome::refused, {}, XCB_ATOM_NONE, 0};

    std::optional<Chunk> first = takeProperty(x.c, x.window, x.property, limit);
    x.received = true;
    if (!first) return {};
    if (first->cut) return {Conversion::Outcome::tooLong, {}, XCB_ATOM_NONE, 0};
    if (first->type != x.incr)
        return {Conversion::Outcome::converted, std::move(first->bytes), first->type, first->format};
    // Large values come in chunks: each deletion asks for the next; an empty one ends it.
    Conversion whole{Conversion::Outcome::converted, {}, XCB_ATOM_NONE, 0};
    for (bool firstChunk = true;; firstChunk = false) {
        auto changed = x.waitForNewValue(x.window, x.property, deadline);
        if (!changed) {
            if (xcb_connection_has_error(x.c)) {
                disconnect();
                return {};
            }
            x.retire(target, true);
            return {Conversion::Outcome::late, {}, XCB_ATOM_NONE, 0};
        }
        std::optional<Chunk> chunk = takeProperty(x.c, x.window, x.property, limit);
        if (!chunk) return {};
        if (chunk->bytes.get().empty()) return whole;
        if (chunk->cut || whole.bytes.get().size() + chunk->bytes.get().size() > limit) {
            // The owner goes on sending: its chunks land on a window of their own, unread.
            x.retire(target, true);
            return {Conversion::Outcome::tooLong, {}, XCB_ATOM_NONE, 0};
        }
        // The value is of the first chunk's type and format; a chunk of another makes it none.
        if (firstChunk) {
            whole.type = chunk->type;
            whole.format = chunk->format;
        } else if (chunk->type != whole.type || chunk->format != whole.format) {
            whole.format = 0;
        }
        wipe::append(whole.bytes.get(), chunk->bytes.get());
    }
}

std::optional<xcb_window_t> X11ClipboardTextReader::begin(std::chrono::steady_clock::time_point deadline) {
    if (!connect()) {
        disconnect();
        return std::nullopt;
    }
    Connection& x = *connection_;
    // What an earlier, finished reading left behind is of no interest, but for the notices,
    // which tell when the owner took the clipboard, and late answers to windows kept for them.
    x.noteArrived();
    const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(x.c, x.clipboard);
    // A change of owner after this question is noted, whatever else the reading waits for.
    x.watchedFrom = asked.sequence;
    x.ownerChanged = false;
    x.oneOwner = false;
    late_ = false;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(x.c, asked, nullptr));
    if (!owner) {
        disconnect();
        return std::nullopt;
    }
    x.asked = owner->owner;
    if (owner->owner == XCB_WINDOW_NONE) return owner->owner;
    // The notices that came before the answer name the owner and when it took the clipboard.
    x.noteArrived();
    if (!x.ownerChanged && x.noticedOwner == owner->owner && x.noticedSince != XCB_CURRENT_TIME) {
        x.ownerSince = x.noticedSince;
    } else if (x.ownerNotice != 0 && !x.ownerChanged && x.notices == x.lastNotices &&
               x.lastAsked == owner->owner && x.lastSince != XCB_CURRENT_TIME) {
        // No change since the last reading: the same copy, asked with the same time (so that a
        // request of it still unanswered is recognised as one).
        x.ownerSince = x.lastSince;
    } else {
        // It took the clipboard before this connection was made (or the server tells of no
        // changes): the server's time now, when it owned the clipboard still or a notice of the
        // next owner came first, is one of its time as owner.
        const auto now = serverTime(deadline);
        if (!now) return std::nullopt;
        x.ownerSince = *now;
    }
    x.lastAsked = owner->owner;
    x.lastSince = x.ownerSince;
    x.lastNotices = x.notices;
    return owner->owner;
}

std::optional<xcb_timestamp_t>
X11ClipboardTextReader::serverTime(std::chrono::steady_clock::time_point deadline) {
    Connection& x = *connection_;
    // Appending nothing to a property changes nothing but is told with the time it was done.
    xcb_change_property(x.c, XCB_PROP_MODE_APPEND, x.home, x.clock, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x.c);
    auto changed = x.waitForNewValue(x.home, x.clock, deadline);
    if (!changed) {
        disconnect();
        return std::nullopt;
    }
    return reinterpret_cast<const xcb_property_notify_event_t*>(changed.get())->time;
}

bool X11ClipboardTextReader::sameOwnerSinceBegin(xcb_window_t owner) {
    Connection& x = *connection_;
    // The answer comes after every notice of a change the server made before this question.
    Reply<xcb_get_selection_owner_reply_t> now(
        xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, x.clipboard), nullptr));
    if (!now) {
        disconnect();
        return false;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x.c)) {
        Reply<xcb_generic_event_t> owned(event);
        x.note(*event);
    }
    return !x.ownerChanged && now->owner == owner;
}

void X11ClipboardTextReader::scrubReceived() {
    if (!connection_ || !connection_->received) return;
    Connection& x = *connection_;
    x.received = false;
    // xcb reads the server's answers into a buffer of its own before handing them over, and
    // leaves there what it handed: a reply larger than that buffer, read right after, fills it.
    // Twice, for the server may hand the first over in pieces.
    for (int pass = 0; pass < 2; ++pass) {
        Reply<xcb_get_property_reply_t> zeros(xcb_get_property_reply(
            x.c, xcb_get_property(x.c, 0, x.home, x.scrub, XCB_ATOM_STRING, 0, (32u << 10) / 4), nullptr));
        if (!zeros) {
            disconnect();
            return;
        }
    }
}

std::optional<std::string> X11ClipboardTextReader::textOf(Conversion& conversion) const {
    // Text comes in bytes (format 8) of a type of text; anything else is no text, whatever
    // was asked for.
    if (conversion.format != 8) return std::nullopt;
    const Connection& x = *connection_;
    std::string& bytes = conversion.bytes.get();
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    if (conversion.type == x.utf8 || conversion.type == x.plainUtf8) return std::move(bytes);
    if (conversion.type == XCB_ATOM_STRING) return latin1ToUtf8(bytes);
    return std::nullopt; // COMPOUND_TEXT among them: not read
}

std::optional<std::optional<std::string>>
X11ClipboardTextReader::readText(const std::vector<xcb_atom_t>& targets,
                                 std::chrono::steady_clock::time_point deadline) {
    for (const xcb_atom_t target : targets) {
        Conversion conversion = convert(target, maximumBytes, deadline);
        if (conversion.outcome == Conversion::Outcome::late) late_ = true;
        if (conversion.outcome == Conversion::Outcome::failed || conversion.outcome == Conversion::Outcome::late ||
            conversion.outcome == Conversion::Outcome::tooLong)
            return std::nullopt;
        if (conversion.outcome == Conversion::Outcome::refused) continue;
        if (auto text = textOf(conversion)) return std::optional<std::string>(std::move(*text));
    }
    return std::optional<std::string>();
}

std::optional<std::vector<std::size_t>> X11ClipboardTextReader::offered(const Conversion& listed) const {
    const Connection& x = *connection_;
    if (listed.outcome != Conversion::Outcome::converted || listed.format != 32 ||
        (listed.type != XCB_ATOM_ATOM && listed.type != x.targets))
        return std::nullopt;
    // Each atom is only compared with the known ones: however many the owner lists, no name
    // is looked up and nothing is kept.
    const std::string& bytes = listed.bytes.get();
    std::vector<bool> seen(x.known.size());
    std::vector<std::size_t> found;
    const std::size_t count = bytes.size() / sizeof(xcb_atom_t);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_atom_t atom = XCB_ATOM_NONE;
        std::memcpy(&atom, bytes.data() + i * sizeof atom, sizeof atom);
        const auto known = x.knownIndex.find(atom);
        if (known == x.knownIndex.end() || seen[known->second]) continue;
        seen[known->second] = true;
        found.push_back(known->second);
    }
    return found;
}

std::optional<ClipboardContent> X11ClipboardTextReader::readContent(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    // Another reading may hold the connection for longer than this one may wait.
    std::unique_lock lock(mutex_, deadline);
    if (!lock.owns_lock()) return std::nullopt;
    const auto owner = begin(deadline);
    if (!owner) return std::nullopt;
    if (*owner == XCB_WINDOW_NONE) return ClipboardContent{};
    auto content = readOwnersContent(deadline);
    scrubReceived();
    return content;
}

ClipboardReading X11ClipboardTextReader::readContentOf(std::uint32_t owner, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::unique_lock lock(mutex_, deadline);
    if (!lock.owns_lock()) return {std::nullopt, false, true};
    const auto found = begin(deadline);
    if (!found) return {};
    // Without the server's notices no reading could be shown to come from one owner alone.
    if (connection_->ownerNotice == 0) return {};
    if (*found != owner) return {std::nullopt, true};
    if (owner == XCB_WINDOW_NONE) return {ClipboardContent{}, false};
    connection_->oneOwner = true;
    auto content = readOwnersContent(deadline);
    if (!connection_) {
        wipeText(content);
        return {}; // the connection broke
    }
    if (!sameOwnerSinceBegin(owner)) {
        // Its text may be a later owner's, answering a request made for this one: it goes unread.
        wipeText(content);
        scrubReceived();
        return {std::nullopt, true};
    }
    scrubReceived();
    return {std::move(content), false, late_};
}

std::optional<ClipboardContent>
X11ClipboardTextReader::readOwnersContent(std::chrono::steady_clock::time_point deadline) {
    ClipboardContent content;
    std::vector<xcb_atom_t> textTargets = connection_->textTargets;
    const Conversion listed = convert(connection_->targets, maximumTargets * sizeof(xcb_atom_t), deadline);
    if (listed.outcome == Conversion::Outcome::late) late_ = true;
    if (listed.outcome == Conversion::Outcome::failed || listed.outcome == Conversion::Outcome::late)
        return std::nullopt;
    // Where the owner gives no list of atoms (or one too long to be any program's), its text is
    // asked for all the same.
    if (const auto found = offered(listed)) {
        std::vector<std::string> names;
        for (const std::size_t index : *found)
            names.push_back(connection_->known[index].second);
        content.types = ClipboardTypes::mimeTypes(names);
        // A copy marked private is not asked for its text at all: no byte of it enters the
        // program.
        if (ClipPolicy::marksPrivate(content.types)) return content;
        // Only the text forms the owner offers are asked for: an image copy has none.
        std::erase_if(textTargets, [&](xcb_atom_t target) {
            return std::none_of(found->begin(), found->end(),
                                [&](std::size_t index) { return connection_->known[index].first == target; });
        });
    }
    auto text = readText(textTargets, deadline);
    if (!text) return std::nullopt;
    content.text = std::move(*text);
    return content;
}

} // namespace tarvello
