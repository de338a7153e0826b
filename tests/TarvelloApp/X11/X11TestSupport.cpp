/*
 * Lets a test program act on a real X server from outside its own Qt connection, and start the
 * servers, window managers and test runs it needs. An OtherClient holds an xcb connection; its
 * setters end in a round trip where the effect must be in place on return, and its getters turn a
 * missing reply into an empty or zero value. The waiting helpers share one pattern: choose the
 * events to watch, send a request, then poll that client's queue until the answer shows up. Child
 * processes belong to the object or function that started them, which also ends them. A global
 * test environment switches key repeat off before the tests start.
 */
#include "TarvelloApp/X11/X11TestSupport.h"

#include "Platform/X11Properties.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tarvello::testing {

// A null display name makes xcb read DISPLAY. xcb_connect hands back an object even when it fails,
// so a non-null pointer proves nothing and ok() has to be asked before the other methods are used.
OtherClient::OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}

// A connection in error is still an allocated object and has to be released too. Closing it makes
// the server destroy this client's windows, which also ends any clipboard ownership and grabs it
// had.
OtherClient::~OtherClient() {
    if (connection_) xcb_disconnect(connection_);
}

bool OtherClient::ok() const {
    return connection_ && !xcb_connection_has_error(connection_);
}

// Needs ok(): a failed connection has no setup data to read the screen from. Takes the first
// screen of the server.
xcb_window_t OtherClient::root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

// The checked request waits for the server's verdict, so a grab that another client already holds
// comes back as an error and gives false. The grab matches the exact modifier set: one made for
// Control does not fire while Num Lock is on as well. Both modes are asynchronous so that the
// keyboard does not freeze when the grab fires.
bool OtherClient::grabKey(std::uint8_t keycode, std::uint16_t modifiers) {
    X11Properties::Reply<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root(), modifiers, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !error;
}

// Flushes without waiting for the server. A caller that needs the key free before another client
// tries to grab it calls sync() afterwards.
void OtherClient::ungrabKey(std::uint8_t keycode, std::uint16_t modifiers) {
    xcb_ungrab_key(connection_, keycode, root(), modifiers);
    xcb_flush(connection_);
}

// xcb returns a list of key codes closed by XCB_NO_SYMBOL, and the first one is taken when several
// keys carry the keysym. 0 can stand for "none" because X key codes start at 8.
std::uint8_t OtherClient::keycodeOf(std::uint32_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    X11Properties::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    xcb_key_symbols_free(symbols);
    return codes && codes.get()[0] != XCB_NO_SYMBOL ? codes.get()[0] : 0;
}

// The eight rows are Shift, Lock, Control and Mod1 to Mod5, in the protocol's order. The reply is
// one flat array with the same number of slots per row: with two per modifier, Control (row 2)
// sits at indexes 4 and 5. Unused slots hold 0 and are skipped. A failed request gives eight empty
// lists, which looks the same as a map without any modifier keys.
std::vector<std::vector<std::uint8_t>> OtherClient::modifierMapping() {
    X11Properties::Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    std::vector<std::vector<std::uint8_t>> mapping(8);
    if (!reply) return mapping;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply.get());
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < reply->keycodes_per_modifier; ++k)
            if (const auto key = keys[m * reply->keycodes_per_modifier + k]) mapping[m].push_back(key);
    return mapping;
}

// Rebuilds the flat array the protocol wants, as wide as the longest list and padded with 0. Lists
// of 2, 1 and 2 keys give per = 2 and 16 slots, with the third list starting at index 4. The
// server can refuse with a busy status while affected keys are held down, and that gives false as
// well.
bool OtherClient::setModifierMapping(const std::vector<std::vector<std::uint8_t>>& mapping) {
    // Starts at 1 so that a mapping of empty lists still sends one zero slot per modifier, which
    // clears the map.
    std::size_t per = 1;
    for (const auto& keys : mapping)
        per = std::max(per, keys.size());
    std::vector<xcb_keycode_t> flat(8 * per, 0);
    for (std::size_t m = 0; m < 8 && m < mapping.size(); ++m)
        for (std::size_t k = 0; k < mapping[m].size(); ++k)
            flat[m * per + k] = mapping[m][k];
    X11Properties::Reply<xcb_set_modifier_mapping_reply_t> reply(xcb_set_modifier_mapping_reply(
        connection_, xcb_set_modifier_mapping(connection_, static_cast<std::uint8_t>(per), flat.data()),
        nullptr));
    return reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
}

// The 0 asks the server to create the atom if it does not exist yet, so a name nobody has used
// still gets a value. Each call is a round trip.
xcb_atom_t OtherClient::atom(const char* name) {
    X11Properties::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window gets its class and pid before it is mapped and before the root names it, so a client
// that reacts to the change of _NET_ACTIVE_WINDOW can already read them. The closing sync() makes
// the result visible to other connections on return.
xcb_window_t OtherClient::makeActiveWindow(const std::string& instance, const std::string& windowClass,
                                           std::uint32_t pid) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds two strings, each closed by a zero byte: "app" and "App" make 8 bytes. The
    // size sent counts both zeros.
    std::string wmClass = instance;
    wmClass.push_back('\0');
    wmClass += windowClass;
    wmClass.push_back('\0');
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_map_window(connection_, window);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen->root, atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    sync();
    return window;
}

// Deletes the property rather than setting it to no window, so a reader finds it missing.
void OtherClient::clearActiveWindow() {
    xcb_delete_property(connection_, root(), atom("_NET_ACTIVE_WINDOW"));
    sync();
}

// Has to come before closeRequested(), since requests sent to the root reach this client through
// the mask chosen here. An empty vector writes an empty list, which differs from the missing
// property that clearClientList() leaves.
void OtherClient::manageClients(const std::vector<xcb_window_t>& windows) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                        32, static_cast<std::uint32_t>(windows.size()), windows.data());
    const xcb_atom_t supported[] = {atom("_NET_CLIENT_LIST"), atom("_NET_CLOSE_WINDOW")};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        2, supported);
    // An event mask belongs to one client, so this leaves what others watch on the root unchanged,
    // but it replaces any mask this connection had there.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &mask);
    sync();
}

// Undoes manageClients(), including the watch on the root, so close requests sent after this no
// longer arrive here.
void OtherClient::clearClientList() {
    xcb_delete_property(connection_, root(), atom("_NET_CLIENT_LIST"));
    xcb_delete_property(connection_, root(), atom("_NET_SUPPORTED"));
    const std::uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &mask);
    sync();
}

void OtherClient::listClients(const std::vector<xcb_window_t>& windows) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                        32, static_cast<std::uint32_t>(windows.size()), windows.data());
    sync();
}

// Polls this client's queue and throws away whatever does not match. A request for another window
// that is read during the wait is therefore gone, and a later call for that window will not find
// it.
bool OtherClient::closeRequested(xcb_window_t window, std::chrono::milliseconds limit) {
    const xcb_atom_t close = atom("_NET_CLOSE_WINDOW");
    return waitUntil(
        [&] {
            while (X11Properties::Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                // The top bit marks events made with SendEvent, as client messages are: 161 & 0x7f
                // is 33, XCB_CLIENT_MESSAGE. Without the mask the comparison would fail.
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                if (message->type == close && message->window == window) return true;
            }
            return false;
        },
        limit);
}

xcb_window_t OtherClient::makeWindow(const std::string& windowClass, std::uint32_t pid, xcb_window_t leader,
                                     const std::string& clientMachine) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    if (!windowClass.empty()) {
        // The one name serves as both the instance and the class part of WM_CLASS.
        const std::string wmClass = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    }
    if (pid != 0)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (leader != XCB_WINDOW_NONE)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("WM_CLIENT_LEADER"),
                            XCB_ATOM_WINDOW, 32, 1, &leader);
    if (!clientMachine.empty())
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(clientMachine.size()),
                            clientMachine.data());
    sync();
    return window;
}

void OtherClient::ownClipboardSilently() {
    ownClipboardWith(makeWindow());
}

// The server sends requests for the content to this client, where nothing answers them. The
// ownership lasts while the window exists and no other client claims the selection, so this object
// has to outlive the part of the test that needs the hanging owner.
void OtherClient::ownClipboardWith(xcb_window_t window) {
    xcb_set_selection_owner(connection_, window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    sync();
}

// Looks at the root's direct children, from the bottom of the stack to the top. Mapped and
// unmapped windows are both included; under a window manager that reparents, a managed window sits
// inside a frame and is not itself a direct child.
std::vector<std::string> OtherClient::topLevelNames() {
    std::vector<std::string> names;
    X11Properties::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr));
    if (!tree) return names;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto name = X11Properties::property(connection_, children[i], atom("_NET_WM_NAME"), utf8, 1024);
        if (!name)
            name = X11Properties::property(connection_, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024);
        if (name && !name->empty()) names.push_back(*name);
    }
    return names;
}

// A window without the property gives a reply of format 0, hence an empty list. The request reads
// up to 64 four-byte units, so up to 64 atoms.
std::vector<xcb_atom_t> OtherClient::windowStates(xcb_window_t window) {
    std::vector<xcb_atom_t> atoms;
    X11Properties::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->format != 32) return atoms;
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 12 bytes are 3 atoms.
    atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return atoms;
}

void OtherClient::sync() {
    // A round trip: every request sent before has been carried out when its answer arrives.
    X11Properties::Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

xcb_window_t OtherClient::clipboardOwner() {
    X11Properties::Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom("CLIPBOARD")), nullptr));
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// Names no single key, so the setting applies to the keyboard as a whole and other clients see it
// too.
void OtherClient::setAutoRepeat(bool on) {
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(connection_, XCB_KB_AUTO_REPEAT_MODE, &mode);
    sync();
}

bool OtherClient::autoRepeat() {
    X11Properties::Reply<xcb_get_keyboard_control_reply_t> reply(
        xcb_get_keyboard_control_reply(connection_, xcb_get_keyboard_control(connection_), nullptr));
    return reply && reply->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
}

// On a 1280x800 screen a height of 40 puts the panel at y = 760, with a bottom strut of 40 running
// from x = 0 to 1279. Type and struts are set before the map request, so a window manager finds
// them when it first handles the window.
xcb_window_t OtherClient::makeBottomPanel(int height) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    const int width = screen->width_in_pixels;
    const int top = screen->height_in_pixels - height;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0,
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the start and end of each band along its edge.
    const std::uint32_t strut[12] = {0, 0, 0, std::uint32_t(height),   0, 0, 0, 0,
                                     0, 0, 0, std::uint32_t(width - 1)};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    // The older property has the same first four values and no bands, so the start of the same
    // array serves for it.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL,
                        32, 4, strut);
    xcb_map_window(connection_, window);
    sync();
    return window;
}

KeysRepeat::KeysRepeat() {
    client_.setAutoRepeat(true);
}

// Sets repeat off without looking at what it was before, so of two nested objects the inner one
// ends repeating for the outer one as well.
KeysRepeat::~KeysRepeat() {
    client_.setAutoRepeat(false);
}

// Works because the server delivers events to a connection in order: the ping is queued behind
// what Qt was already sent, so its answer shows that the earlier events were taken first. Needs a
// running Qt application on the same X server, and the main thread, as it creates a QWindow and
// counts in an unguarded static.
bool qtCaughtUp(std::chrono::milliseconds limit) {
    // A window of the program that is never shown; Qt answers pings to any window of its own.
    static QWindow* const pinged = [] {
        auto* window = new QWindow;
        window->create();
        return window;
    }();
    OtherClient client;
    if (!client.ok()) return false;
    // Qt sends its answer to the root window, for those that watch its structure.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Comes before the ping on the same connection, so the server is already reporting to this
    // client when the answer is sent.
    xcb_change_window_attributes(client.connection(), client.root(), XCB_CW_EVENT_MASK, &mask);
    static std::uint32_t stamp = 0;
    // A fresh number per call tells this answer from a late one to an earlier ping that ran out of
    // time, which would also arrive at the root.
    const std::uint32_t sent = ++stamp;
    const xcb_atom_t protocols = client.atomNamed("WM_PROTOCOLS");
    const xcb_atom_t ping = client.atomNamed("_NET_WM_PING");
    const auto window = static_cast<xcb_window_t>(pinged->winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = sent;
    message.data.data32[2] = window;
    // With an empty mask the server delivers the event to the client that created the window, here
    // Qt's own connection.
    xcb_send_event(client.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    client.sync();
    // The event loop has to run here: Qt answers from this same thread, so a plain waitUntil()
    // would block the answer it waits for.
    return processEventsUntil(
        [&] {
            while (X11Properties::Reply<xcb_generic_event_t> event{xcb_poll_for_event(client.connection())}) {
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                if (answer->type == protocols && answer->data.data32[0] == ping &&
                    answer->data.data32[1] == sent)
                    return true;
            }
            return false;
        },
        limit);
}

// The window is shown first so that the title change happens on a window that exists on the
// server, and it stays alive until qtCaughtUp() returns so that the notice is handled before it
// goes.
bool qtTimeUpToDate() {
    QWindow window;
    window.show();
    window.setTitle(QStringLiteral("brings the time up to date"));
    return qtCaughtUp();
}

// Tests the condition before the clock, so a limit of 0 still checks once, and a condition that
// comes true during the last sleep still counts. With a limit of 50 ms the checks fall at about 0,
// 20, 40 and 60 ms. The steady clock keeps changes of the system time out of the wait.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An early return leaves running_ false, and the destructor still ends whatever was started. Tests
// therefore have to check running() before relying on the manager.
WindowManager::WindowManager(std::chrono::milliseconds limit) : process_(std::make_unique<QProcess>()) {
    process_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_->waitForStarted(static_cast<int>(limit.count()))) return;
    OtherClient client;
    if (!client.ok()) return;
    // A window manager takes the screen's manager selection once it manages the screen (ICCCM),
    // and names its check window on the root.
    const xcb_atom_t selection = client.atomNamed("WM_S0");
    const xcb_atom_t check = client.atomNamed("_NET_SUPPORTING_WM_CHECK");
    running_ = waitUntil(
        [&] {
            if (process_->state() != QProcess::Running) return false;
            X11Properties::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                client.connection(), xcb_get_selection_owner(client.connection(), selection), nullptr));
            if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
            auto cookie =
                xcb_get_property(client.connection(), 0, client.root(), check, XCB_ATOM_WINDOW, 0, 1);
            X11Properties::Reply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(client.connection(), cookie, nullptr));
            // One window id is four bytes. A missing property or one of another type has no value
            // and gives 0.
            return reply && xcb_get_property_value_length(reply.get()) == 4;
        },
        limit);
}

// The probe window is never mapped and disappears with the local client. As the manager receives
// its events in order, the answer about this window means that what was sent before has been read.
bool WindowManager::caughtUp(std::chrono::milliseconds limit) {
    OtherClient client;
    if (!client.ok()) return false;
    xcb_connection_t* c = client.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Chosen when the window is created, so the property change cannot slip by before the watch
    // begins.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t extents = client.atomNamed("_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = client.atomNamed("_NET_REQUEST_FRAME_EXTENTS");
    // Requests to a window manager go to the root with these two masks, which is how they reach
    // the client that manages the screen.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    client.sync();
    return waitUntil(
        [&] {
            while (X11Properties::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (change->window == window && change->atom == extents) return true;
            }
            return false;
        },
        limit);
}

// Asks politely first and kills after the limit. The last wait collects the ended process before
// QProcess is destroyed.
WindowManager::~WindowManager() {
    process_->terminate();
    if (!process_->waitForFinished(static_cast<int>(waitLimit.count()))) process_->kill();
    process_->waitForFinished(static_cast<int>(waitLimit.count()));
}

OwnXServer::OwnXServer(const QString& size) : server_(std::make_unique<QProcess>()) {
    // -displayfd: the server takes the first display number free and prints it once it accepts
    // connections. -noreset: it keeps its state when its last client goes, between two runs.
    // It ends with this program, whichever way this program ends.
    server_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Descriptor 1 is the server's standard output, which is why the number is read from that
    // channel below. "1280x800" becomes "1280x800x24", the last part being the colour depth.
    server_->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_->setReadChannel(QProcess::StandardOutput);
    const int limit = static_cast<int>(waitLimit.count());
    if (!server_->waitForStarted(limit)) return;
    // Waits for a whole line, since the digits may arrive in pieces: reading after the first byte
    // could turn 123 into 1. If the server ends or stays silent past the limit, display_ stays
    // empty.
    while (!server_->canReadLine())
        if (!server_->waitForReadyRead(limit)) return;
    bool number = false;
    const int display = server_->readLine().trimmed().toInt(&number);
    if (number) display_ = QStringLiteral(":%1").arg(display);
}

OwnXServer::~OwnXServer() {
    if (server_->state() == QProcess::NotRunning) return;
    server_->terminate();
    if (!server_->waitForFinished(static_cast<int>(waitLimit.count()))) server_->kill();
    server_->waitForFinished(static_cast<int>(waitLimit.count()));
}

// Returns the default result, with started false, when the server or the program does not start.
// `adjust` is called without a check, so it must hold a function. A filter that matches the
// calling test runs that test in the child too.
OwnServerRun runOnOwnServer(const QString& filter, const QString& size,
                            const std::function<void(QProcessEnvironment&)>& adjust,
                            std::chrono::milliseconds limit) {
    OwnServerRun result;
    // Declared before the run, so it is destroyed after it and the server outlasts the program
    // that uses it.
    OwnXServer server(size);
    if (server.display().isEmpty()) return result;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    adjust(environment);
    // Set after `adjust`, so the caller's changes cannot point the run at another display or
    // platform.
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a run that never ends is ended with the window manager it
    // started.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The link is followed in the child just before the exec, when it still names this program's
    // own file, so no path has to be known.
    run.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_brief=1")});
    if (!run.waitForStarted(static_cast<int>(waitLimit.count()))) return result;
    result.started = true;
    result.ended = run.waitForFinished(static_cast<int>(limit.count()));
    if (!result.ended) {
        // A negative id signals the whole process group, whose number is the child's pid because
        // of setpgid above. The check for > 0 matters: processId() is 0 once the process is gone,
        // and kill(0) would hit this program's own group.
        if (const qint64 group = run.processId(); group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
        run.waitForFinished(static_cast<int>(waitLimit.count()));
    }
    // Read after a forced end as well, so the output up to that point is there to explain a run
    // that hung. The exit code stays -1 in that case.
    result.output = run.readAll().toStdString();
    result.normalExit = result.ended && run.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.ended ? run.exitCode() : -1;
    return result;
}

// False covers a program that could not be started, one that ran past the limit, a crash and a
// non-zero exit code alike.
bool xdotool(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral("xdotool"), list);
    if (!process.waitForFinished(static_cast<int>(waitLimit.count()))) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks the server for the physical state of the keyboard, so a key pressed by any client through
// XTest counts. An empty result also stands for a failed connection or query.
std::vector<std::string> heldModifiers() {
    static constexpr std::pair<const char*, std::uint32_t> modifiers[] = {
        {"Shift_L", 0xffe1},          {"Shift_R", 0xffe2},     {"Control_L", 0xffe3}, {"Control_R", 0xffe4},
        {"Meta_L", 0xffe7},           {"Meta_R", 0xffe8},      {"Alt_L", 0xffe9},     {"Alt_R", 0xffea},
        {"Super_L", 0xffeb},          {"Super_R", 0xffec},     {"Hyper_L", 0xffed},   {"Hyper_R", 0xffee},
        {"ISO_Level3_Shift", 0xfe03}, {"Mode_switch", 0xff7e},
    };
    std::vector<std::string> held;
    OtherClient client;
    if (!client.ok()) return held;
    X11Properties::Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(client.connection(), xcb_query_keymap(client.connection()), nullptr));
    if (!keymap) return held;
    for (const auto& [name, keysym] : modifiers) {
        const std::uint8_t keycode = client.keycodeOf(keysym);
        // The key map has one bit per key code, eight to a byte: key code 50 is bit 2 of byte 6.
        // Keysyms the keyboard lacks have key code 0 and are passed over.
        if (keycode != 0 && (keymap->keys[keycode / 8] & (1u << (keycode % 8)))) held.emplace_back(name);
    }
    return held;
}

// Reads the held keys and passes them to one call, such as "keyup Shift_L Control_L". With nothing
// held it starts no process.
void releaseModifiers() {
    const std::vector<std::string> held = heldModifiers();
    if (held.empty()) return;
    std::vector<std::string> arguments{"keyup"};
    arguments.insert(arguments.end(), held.begin(), held.end());
    xdotool(arguments);
}

namespace {

// Keys sent through XTest never repeat on their own on the test's X server: a busy machine may
// hold xdotool between a key's press and its release past the server's repeat delay, and the key
// would arrive twice ("zebbra", a second Return). A test of repeats turns it on for itself.
// Its client stays connected for the whole run: an X server whose last client leaves resets
// itself, and the keyboard's settings with it.
class KeysNeverRepeat final : public ::testing::Environment {
  public:
    // Without DISPLAY there is no server to set up, and the tests run on. Google Test may call
    // this again when tests are repeated; the existing client is then kept, and repeat is switched
    // off once more.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        if (!client_) client_ = std::make_unique<OtherClient>();
        if (client_->ok()) client_->setAutoRepeat(false);
    }

  private:
    std::unique_ptr<OtherClient> client_;
};

// The variable exists for its initializer, which registers the environment before main() runs the
// tests. Google Test takes ownership of the object, so it must not be deleted here. A program
// started by runOnOwnServer() registers its own and so sets up its own server.
[[maybe_unused]] const ::testing::Environment* const keysNeverRepeat =
    ::testing::AddGlobalTestEnvironment(new KeysNeverRepeat);

} // namespace

} // namespace tarvello::testing
