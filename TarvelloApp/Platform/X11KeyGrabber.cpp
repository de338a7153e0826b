#include "Platform/X11KeyGrabber.h"

#include "Keys/X11KeyMap.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Properties.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>
#include <memory>
#include <vector>

namespace tarvello {
namespace {

constexpr std::uint8_t badAccess = 10;
constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr std::uint16_t lockMask = XCB_MOD_MASK_LOCK;

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection) {
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

// The modifier bit the Num Lock key sets: the modifier whose key list holds a key producing
// the Num_Lock keysym.
std::uint16_t findNumLockMask(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) return 0;
    X11Properties::Reply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, numLockKeysym));
    xcb_key_symbols_free(symbols);
    if (!numLockCodes) return 0;

    X11Properties::Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) return 0;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = keys[modifier * perModifier + k];
            if (key == 0) continue;
            for (const xcb_keycode_t* code = numLockCodes.get(); *code != XCB_NO_SYMBOL; ++code)
                if (*code == key) return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return 0;
}

// The first event code of the XKEYBOARD extension, whose map notices replace the core
// MappingNotify for clients that use it (Qt does); 0 when the server has no such extension.
std::uint8_t xkbFirstEvent(xcb_connection_t* connection) {
    static const char name[] = "XKEYBOARD";
    X11Properties::Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof(name) - 1, name), nullptr));
    return reply && reply->present ? reply->first_event : 0;
}

} // namespace

std::optional<X11KeyChord> storedKeyToX11(const TarvelloSettings::HotKey& key) {
    const auto code = X11KeyMap::x11KeyCode(key.keyCode);
    if (!code || *code > 255) return std::nullopt;
    return X11KeyChord{static_cast<std::uint8_t>(*code), X11KeyMap::x11Modifiers(key.modifiers)};
}

struct X11KeyGrabber::State {
    struct Grab {
        std::uint32_t id = 0;
        TarvelloSettings::HotKey key;
        std::optional<X11KeyChord> chord; // absent while the key is not held
    };

    xcb_connection_t* connection = nullptr;
    X11KeyTranslator translate;
    std::vector<xcb_window_t> roots;
    std::uint16_t numLock = 0;
    std::uint8_t xkbEvent = 0;
    std::vector<Grab> grabs;
    std::map<xcb_keycode_t, bool> down;                // keys of held grabs now pressed
    std::map<xcb_keycode_t, xcb_timestamp_t> released; // time of each key's last release
    bool regrabQueued = false;

    std::vector<std::uint16_t> lockVariants() const {
        std::vector<std::uint16_t> variants{0, lockMask};
        if (numLock != 0 && numLock != lockMask) {
            variants.push_back(numLock);
            variants.push_back(static_cast<std::uint16_t>(numLock | lockMask));
        }
        return variants;
    }

    void ungrab(const X11KeyChord& chord) {
        for (const xcb_window_t root : roots)
            for (const std::uint16_t variant : lockVariants())
                xcb_ungrab_key(connection, chord.keycode, root,
                               static_cast<std::uint16_t>(chord.modifiers | variant));
        xcb_flush(connection);
    }

    // Takes every lock variant on every root, or nothing at all.
    bool take(const X11KeyChord& chord) {
        std::vector<xcb_void_cookie_t> cookies;
        for (const xcb_window_t root : roots)
            for (const std::uint16_t variant : lockVariants())
                cookies.push_back(xcb_grab_key_checked(
                    connection, 0, root, static_cast<std::uint16_t>(chord.modifiers | variant), chord.keycode,
                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool ok = true;
        for (const auto cookie : cookies) {
            X11Properties::Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
            if (error) ok = false; // BadAccess (10): another client holds it; anything else: refused too
        }
        if (!ok) ungrab(chord); // our own variants that did succeed
        return ok;
    }

    void regrab() {
        regrabQueued = false;
        for (auto& grab : grabs)
            if (grab.chord) ungrab(*grab.chord);
        numLock = findNumLockMask(connection);
        for (auto& grab : grabs) {
            grab.chord.reset();
            if (auto chord = translate(grab.key); chord && take(*chord)) grab.chord = chord;
        }
        down.clear();
    }

    const Grab* match(xcb_keycode_t keycode, std::uint16_t state) const {
        const auto ignored = static_cast<std::uint16_t>(lockMask | numLock);
        const auto modifiers = static_cast<std::uint16_t>(state & 0xff & ~ignored);
        for (const auto& grab : grabs)
            if (grab.chord && grab.chord->keycode == keycode && grab.chord->modifiers == modifiers)
                return &grab;
        return nullptr;
    }
};

class X11KeyGrabber::Filter final : public QAbstractNativeEventFilter {
  public:
    explicit Filter(X11KeyGrabber& owner) : owner_(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7f;
        State& state = *owner_.state_;

        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // Our grabs report on the root window, which Qt has no window for: after we have
            // seen the key, Qt may still take the event's time, which lets the panel it opens be
            // activated under a window manager that refuses focus to stale requests.
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const State::Grab* grab = state.match(key->detail, key->state);
            if (type == XCB_KEY_RELEASE) {
                // A release after the modifiers were let go no longer matches; the key is up all the same.
                if (grab || state.down.count(key->detail)) {
                    state.down.erase(key->detail);
                    state.released[key->detail] = key->time;
                }
                return false;
            }
            if (!grab) return false;
            // A held key repeats either as presses without releases, or as release and press
            // pairs carrying the same time: neither is a new press.
            const auto last = state.released.find(key->detail);
            const bool repeat =
                state.down.count(key->detail) || (last != state.released.end() && last->second == key->time);
            state.down[key->detail] = true;
            if (!repeat && owner_.onPressed) owner_.onPressed(grab->id);
            return false;
        }

        const bool coreMapping =
            type == XCB_MAPPING_NOTIFY &&
            reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER;
        // XKB: the second byte is the notice's kind; 0 a new keyboard, 1 a changed map.
        const bool xkbMapping = state.xkbEvent != 0 && type == state.xkbEvent &&
                                (reinterpret_cast<const std::uint8_t*>(event)[1] <= 1);
        if ((coreMapping || xkbMapping) && !state.regrabQueued) {
            state.regrabQueued = true;
            // After Qt has taken the new mapping too; coalesces a burst of notices into one regrab.
            QTimer::singleShot(0, QCoreApplication::instance(), [guard = owner_.alive_] {
                if (auto* self = guard->target) self->state_->regrab();
            });
        }
        return false;
    }

  private:
    X11KeyGrabber& owner_;
};

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::create(X11KeyTranslator translate) {
    xcb_connection_t* connection = X11Connection::current();
    if (!connection || xcb_connection_has_error(connection) || !translate) return nullptr;
    auto state = std::make_unique<State>();
    state->connection = connection;
    state->translate = std::move(translate);
    state->roots = rootWindows(connection);
    state->numLock = findNumLockMask(connection);
    state->xkbEvent = xkbFirstEvent(connection);
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(std::move(state)));
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<State> state)
    : state_(std::move(state)), filter_(std::make_unique<Filter>(*this)),
      alive_(std::make_shared<Alive>(Alive{this})) {
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

X11KeyGrabber::~X11KeyGrabber() {
    alive_->target = nullptr;
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter_.get());
    releaseAll();
}

bool X11KeyGrabber::grab(std::uint32_t id, const TarvelloSettings::HotKey& key) {
    const auto chord = state_->translate(key);
    if (!chord || !state_->take(*chord)) return false;
    state_->grabs.push_back(State::Grab{id, key, chord});
    return true;
}

void X11KeyGrabber::releaseAll() {
    for (const auto& grab : state_->grabs)
        if (grab.chord) state_->ungrab(*grab.chord);
    state_->grabs.clear();
    state_->down.clear();
}

std::uint16_t X11KeyGrabber::numLockMask() const {
    return state_->numLock;
}

} // namespace tarvello
