#pragma once
// The keyboard layout read through xkbcommon: the X server's current keymap (through the XKB
// extension, read afresh on every question), or a keymap compiled from layout names. Of
// the keymap's layouts it uses the active one when it types ASCII letters, else the first
// that does (so a Russian layout next to a US one shows Latin letters). Answers only on the
// main thread.

#include "Platform/KeyboardLayout.h"

#include <memory>
#include <string>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace tarvello {

class XkbKeyboardLayout : public KeyboardLayout {
  public:
    // The layout of the X server behind the application's connection; answers nothing when
    // there is none (Wayland, offscreen).
    static std::unique_ptr<XkbKeyboardLayout> fromApplication();
    // The layout of the X server behind `connection` (may be null: answers nothing).
    explicit XkbKeyboardLayout(xcb_connection_t* connection);
    // A keymap compiled from names (evdev rules, pc105), such as layouts "de" or "ru,us";
    // the first layout counts as the active one. Null when the names do not compile.
    static std::unique_ptr<XkbKeyboardLayout> fromNames(const std::string& layouts,
                                                        const std::string& variants = "");

    ~XkbKeyboardLayout() override;
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    std::optional<std::string> text(std::uint32_t keyCode) const override;

  private:
    XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap);

    xcb_connection_t* connection_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* fixedKeymap_ = nullptr; // set for a keymap made from names
    bool extensionReady_ = false;
    int deviceId_ = -1;
};

} // namespace tarvello
