#include "Platform/X11ClipboardTextReader.h"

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
    std::string bytes;
    // The value went on past the bytes read.
    bool cut = false;
};

} // namespace

struct X11ClipboardTextReader::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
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
        if (ownerNotice == 0 || (event.response_type & 0x7f) != ownerNotice) return;
        const auto& notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notice.selection != clipboard) return;
        noticedOwner = notice.owner;
        noticedSince = notice.selection_timestamp;
        // An event carries the number of the last request of ours the server had carried out
        // when it made it: from `watchedFrom` on, the change came after the owner was asked.
        if (static_cast<std::int32_t>(event.full_sequence - watchedFrom) >= 0) ownerChanged = true;
    }

    // Waits until `atom`, a property of our window, gets a new value, until `deadline`; null
    // when none came or the connection broke.
    X11Properties::Reply<xcb_generic_event_t> waitForNewValue(xcb_atom_t atom,
                                                              std::chrono::steady_clock::time_point deadline);

    // Takes note of the events that arrived meanwhile: a change of owner the server told of
    // before a request is known before it is sent.
    void noteArrived() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            note(*event);
            std::free(event);
        }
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
    out.reserve(latin1.size());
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

// Reads at most `limit` bytes of the property, and deletes it when they were all; nothing when
// it cannot be read.
std::optional<Chunk> takeProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                  std::size_t limit) {
    const auto units = static_cast<std::uint32_t>(limit / 4);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr));
    if (!reply) return std::nullopt;
    Chunk chunk;
    chunk.type = reply->type;
    chunk.format = reply->format;
    chunk.cut = reply->bytes_after > 0;
    const int length = xcb_get_property_value_length(reply.get());
    if (length > 0)
        chunk.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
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
X11ClipboardTextReader::Connection::waitForNewValue(xcb_atom_t atom,
                                                    std::chrono::steady_clock::time_point deadline) {
    return waitFor(
        c, deadline,
        [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return notify.window == window && notify.atom == atom && notify.state == XCB_PROPERTY_NEW_VALUE;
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
    x->window = xcb_generate_id(x->c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x->c, XCB_COPY_FROM_PARENT, x->window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    std::vector<std::string> names{"CLIPBOARD", "INCR", "TARVELLO_CLIPBOARD_TEXT", "TARVELLO_CLIPBOARD_TIME",
                                   "TARGETS"};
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
    for (std::size_t i = 0; i < ofInterest.size(); ++i) {
        const xcb_atom_t atom = atoms[5 + i];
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
    xcb_xfixes_select_selection_input(x.c, x.window, x.clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    x.ownerNotice = static_cast<std::uint8_t>(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

void X11ClipboardTextReader::disconnect() {
    connection_.reset();
}

X11ClipboardTextReader::Conversion
X11ClipboardTextReader::convert(xcb_atom_t target, std::size_t limit,
                                std::chrono::steady_clock::time_point deadline) {
    Connection& x = *connection_;
    x.noteArrived();
    // Whatever a later owner would answer is of no use to a reading of one owner's content.
    if (x.oneOwner && x.ownerChanged) return {};
    const auto note = [&x](const xcb_generic_event_t& event) { x.note(event); };
    xcb_delete_property(x.c, x.window, x.property);
    xcb_convert_selection(x.c, x.window, x.clipboard, target, x.property, x.ownerSince);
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
        // No answer in time: a late one must not reach the next reading.
        disconnect();
        return {};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
        return {Conversion::Outcome::refused, {}, XCB_ATOM_NONE, 0};

    std::optional<Chunk> first = takeProperty(x.c, x.window, x.property, limit);
    if (!first) return {};
    if (first->cut) return {Conversion::Outcome::tooLong, {}, XCB_ATOM_NONE, 0};
    if (first->type != x.incr)
        return {Conversion::Outcome::converted, std::move(first->bytes), first->type, first->format};
    // Large values come in chunks: each deletion asks for the next; an empty one ends it.
    Conversion whole{Conversion::Outcome::converted, {}, XCB_ATOM_NONE, 0};
    for (bool firstChunk = true;; firstChunk = false) {
        auto changed = x.waitForNewValue(x.property, deadline);
        if (!changed) {
            disconnect();
            return {};
        }
        std::optional<Chunk> chunk = takeProperty(x.c, x.window, x.property, limit);
        if (!chunk) return {};
        if (chunk->bytes.empty()) return whole;
        if (chunk->cut || whole.bytes.size() + chunk->bytes.size() > limit) {
            disconnect(); // the owner goes on sending; let it talk to no one
            return {};
        }
        // The value is of the first chunk's type and format; a chunk of another makes it none.
        if (firstChunk) {
            whole.type = chunk->type;
            whole.format = chunk->format;
        } else if (chunk->type != whole.type || chunk->format != whole.format) {
            whole.format = 0;
        }
        whole.bytes += chunk->bytes;
    }
}

std::optional<xcb_window_t> X11ClipboardTextReader::begin(std::chrono::steady_clock::time_point deadline) {
    if (!connect()) {
        disconnect();
        return std::nullopt;
    }
    Connection& x = *connection_;
    // What an earlier, finished reading left behind is of no interest, but for the notices,
    // which tell when the owner took the clipboard.
    x.noteArrived();
    const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(x.c, x.clipboard);
    // A change of owner after this question is noted, whatever else the reading waits for.
    x.watchedFrom = asked.sequence;
    x.ownerChanged = false;
    x.oneOwner = false;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(x.c, asked, nullptr));
    if (!owner) {
        disconnect();
        return std::nullopt;
    }
    if (owner->owner == XCB_WINDOW_NONE) return owner->owner;
    // The notices that came before the answer name the owner and when it took the clipboard.
    x.noteArrived();
    if (!x.ownerChanged && x.noticedOwner == owner->owner && x.noticedSince != XCB_CURRENT_TIME) {
        x.ownerSince = x.noticedSince;
        return owner->owner;
    }
    // It took the clipboard before this connection was made (or the server tells of no
    // changes): the server's time now, when it owned the clipboard still or a notice of the
    // next owner came first, is one of its time as owner.
    const auto now = serverTime(deadline);
    if (!now) return std::nullopt;
    x.ownerSince = *now;
    return owner->owner;
}

std::optional<xcb_timestamp_t>
X11ClipboardTextReader::serverTime(std::chrono::steady_clock::time_point deadline) {
    Connection& x = *connection_;
    // Appending nothing to a property changes nothing but is told with the time it was done.
    xcb_change_property(x.c, XCB_PROP_MODE_APPEND, x.window, x.clock, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x.c);
    auto changed = x.waitForNewValue(x.clock, deadline);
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

std::optional<std::string> X11ClipboardTextReader::textOf(const Conversion& conversion) const {
    // Text comes in bytes (format 8) of a type of text; anything else is no text, whatever
    // was asked for.
    if (conversion.format != 8) return std::nullopt;
    const Connection& x = *connection_;
    std::string text = conversion.bytes;
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (conversion.type == x.utf8 || conversion.type == x.plainUtf8) return text;
    if (conversion.type == XCB_ATOM_STRING) return latin1ToUtf8(text);
    return std::nullopt; // COMPOUND_TEXT among them: not read
}

std::optional<std::optional<std::string>>
X11ClipboardTextReader::readText(const std::vector<xcb_atom_t>& targets,
                                 std::chrono::steady_clock::time_point deadline) {
    for (const xcb_atom_t target : targets) {
        Conversion conversion = convert(target, maximumBytes, deadline);
        if (conversion.outcome == Conversion::Outcome::failed ||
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
    std::vector<bool> seen(x.known.size());
    std::vector<std::size_t> found;
    const std::size_t count = listed.bytes.size() / sizeof(xcb_atom_t);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_atom_t atom = XCB_ATOM_NONE;
        std::memcpy(&atom, listed.bytes.data() + i * sizeof atom, sizeof atom);
        const auto known = x.knownIndex.find(atom);
        if (known == x.knownIndex.end() || seen[known->second]) continue;
        seen[known->second] = true;
        found.push_back(known->second);
    }
    return found;
}

std::optional<std::string> X11ClipboardTextReader::read(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    const Clock::time_point deadline = Clock::now() + limit;
    const auto owner = begin(deadline);
    if (!owner || *owner == XCB_WINDOW_NONE) return std::nullopt;
    auto text = readText(connection_->textTargets, deadline);
    if (!text) return std::nullopt;
    return *text;
}

std::optional<ClipboardContent> X11ClipboardTextReader::readContent(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    const Clock::time_point deadline = Clock::now() + limit;
    const auto owner = begin(deadline);
    if (!owner) return std::nullopt;
    if (*owner == XCB_WINDOW_NONE) return ClipboardContent{};
    return readOwnersContent(deadline);
}

ClipboardReading X11ClipboardTextReader::readContentOf(std::uint32_t owner, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    const Clock::time_point deadline = Clock::now() + limit;
    const auto found = begin(deadline);
    if (!found) return {};
    // Without the server's notices no reading could be shown to come from one owner alone.
    if (connection_->ownerNotice == 0) return {};
    if (*found != owner) return {std::nullopt, true};
    if (owner == XCB_WINDOW_NONE) return {ClipboardContent{}, false};
    connection_->oneOwner = true;
    auto content = readOwnersContent(deadline);
    if (!connection_) return {}; // no answer in time: the connection is gone
    if (!sameOwnerSinceBegin(owner)) return {std::nullopt, true};
    return {std::move(content), false};
}

std::optional<ClipboardContent>
X11ClipboardTextReader::readOwnersContent(std::chrono::steady_clock::time_point deadline) {
    ClipboardContent content;
    std::vector<xcb_atom_t> textTargets = connection_->textTargets;
    const Conversion listed = convert(connection_->targets, maximumTargets * sizeof(xcb_atom_t), deadline);
    if (listed.outcome == Conversion::Outcome::failed) return std::nullopt;
    // Where the owner gives no list of atoms (or one too long to be any program's), its text is
    // asked for all the same.
    if (const auto found = offered(listed)) {
        std::vector<std::string> names;
        for (const std::size_t index : *found)
            names.push_back(connection_->known[index].second);
        content.types = ClipboardTypes::mimeTypes(names);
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
