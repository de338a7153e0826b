#pragma once
// Takes keyboard shortcuts for the whole desktop, whichever window has the focus, and
// reports their presses. The X11 implementation grabs keys on the root windows; tests give
// a fake. A session where no key can be taken (Wayland, no display) has no grabber at all.

#include "Settings/TarvelloSettings.h"

#include <cstdint>
#include <functional>

namespace tarvello {

class GlobalKeyGrabber {
  public:
    virtual ~GlobalKeyGrabber() = default;

    // Takes `key` under `id`. False when it cannot be had (another program holds it, or the
    // key has no counterpart on this keyboard); nothing of it stays taken then.
    virtual bool grab(std::uint32_t id, const TarvelloSettings::HotKey& key) = 0;
    // Gives back every key taken.
    virtual void releaseAll() = 0;

    // Called on the main thread, from the event loop, with the id of a key just pressed.
    // Auto-repeat of a held key is not reported.
    std::function<void(std::uint32_t id)> onPressed;
};

} // namespace tarvello
