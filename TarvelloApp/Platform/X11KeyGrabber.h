#pragma once
// Global shortcuts on X11: passive key grabs on every root window of the program's own
// display connection. Each key is grabbed four times, with and without Caps Lock and Num Lock,
// so that the lock keys do not disable it; a key that another client already holds makes the
// server answer BadAccess, and the key counts as unavailable. When the keyboard mapping
// changes (another layout, a new keyboard, Num Lock moved to another modifier) every key is
// grabbed again under the new mapping.

#include "Platform/GlobalKeyGrabber.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarvello {

// A key as the X server knows it: a key code and the modifier state bits (Shift 1, Control 4,
// Mod1/Alt 8, Mod4/Super 64).
struct X11KeyChord {
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
    friend bool operator==(const X11KeyChord&, const X11KeyChord&) = default;
};

// Turns a stored shortcut into its X11 key; nothing when the key has no X11 counterpart.
using X11KeyTranslator = std::function<std::optional<X11KeyChord>(const TarvelloSettings::HotKey&)>;

// The stored key codes by key position (the fixed key map of Keys/X11KeyMap), Command as Super,
// Option as Alt, Control as Ctrl, Shift as Shift. By position, so that a shortcut recorded on
// any layout grabs the very key that was pressed.
std::optional<X11KeyChord> storedKeyToX11(const TarvelloSettings::HotKey& key);

class X11KeyGrabber final : public GlobalKeyGrabber {
  public:
    // Nothing when the application does not run on an X11 display (Wayland, offscreen: there
    // the native interface exists but has no connection).
    static std::unique_ptr<X11KeyGrabber> create(X11KeyTranslator translate = storedKeyToX11);
    ~X11KeyGrabber() override;

    bool grab(std::uint32_t id, const TarvelloSettings::HotKey& key) override;
    void releaseAll() override;

    // The modifier bit that Num Lock sets under the current mapping (0 when no modifier
    // carries it).
    std::uint16_t numLockMask() const;

  private:
    struct State;
    class Filter;
    explicit X11KeyGrabber(std::unique_ptr<State> state);

    // Work queued on the event loop holds this and does nothing once the grabber is gone.
    struct Alive {
        X11KeyGrabber* target;
    };

    std::unique_ptr<State> state_;
    std::unique_ptr<Filter> filter_;
    std::shared_ptr<Alive> alive_;
};

} // namespace tarvello
