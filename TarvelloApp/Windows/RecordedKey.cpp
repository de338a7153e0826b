/*
 * Decides what one key press means to a shortcut recorder. read drops modifier and lock keys
 * first, then looks for a key code by scan code and, failing that, by way of the Qt key's keysym;
 * the code found then gives Cancel for Escape or a hot key with its modifier mask. The functions
 * keep no state, so each press is judged on its own.
 */
#include "Windows/RecordedKey.h"

#include "Keys/X11KeyMap.h"

#include <Qt>

#include <optional>

namespace tarvello::RecordedKey {

namespace {

constexpr std::uint32_t kEscapeKeyCode = 53;

bool isModifierOrLock(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// The X11 keysym of a Qt key: Latin-1 keys share their code (letters in lower case), the
// others come from this table.
std::optional<std::uint32_t> keysymOfQtKey(int key) {
    // Must come before the printable range below, which would return the capital's code: Key_C is
    // 0x43, and 0x43 - 0x41 + 0x61 gives 0x63, the keysym of "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    if (key >= 0x20 && key <= 0x7e) return static_cast<std::uint32_t>(key);
    // Both series run without gaps, so an offset is enough: F5 is 4 after F1 and gives 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0xffbeu + static_cast<std::uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it is the same key, and Shift is recorded apart from it.
    case Qt::Key_Backtab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Insert:
        return 0xff63;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::uint32_t> keyCodeOfQtKey(int qtKey) {
    const auto keysym = keysymOfQtKey(qtKey);
    if (!keysym) return std::nullopt;
    // The first entry with this keysym wins, so the order of the map decides if several keys share
    // one.
    for (const X11KeyMap::Key& key : X11KeyMap::keys()) {
        if (key.keysym == *keysym) return key.keyCode;
    }
    return std::nullopt;
}

Outcome read(const Press& press) {
    if (isModifierOrLock(press.qtKey)) return Ignore{};
    // The key's position decides where the X server tells it; otherwise what Qt calls the key.
    std::optional<std::uint32_t> keyCode;
    if (press.nativeScanCode != 0) keyCode = X11KeyMap::keyCode(press.nativeScanCode);
    if (!keyCode) keyCode = keyCodeOfQtKey(press.qtKey);
    if (!keyCode) return Ignore{};
    // Tested on the key code, not on qtKey, so that both ways of finding the code lead to Cancel.
    if (*keyCode == kEscapeKeyCode) return Cancel{};
    using HotKey = TarvelloSettings::HotKey;
    std::uint32_t modifiers = 0;
    if (press.meta) modifiers |= HotKey::cmd;
    if (press.shift) modifiers |= HotKey::shift;
    if (press.alt) modifiers |= HotKey::option;
    if (press.control) modifiers |= HotKey::control;
    return HotKey{*keyCode, modifiers};
}

} // namespace tarvello::RecordedKey
