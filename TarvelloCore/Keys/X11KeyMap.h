#pragma once
// The fixed map between the stored, portable key codes and modifier masks of a hot key and
// the X11 keyboard: key codes by position (the evdev code plus 8, as X servers with the
// evdev rules number keys), the keysym a US layout gives each key, and the modifier bits
// (Command → Super (Mod4), Option → Alt (Mod1), Control → Ctrl, Shift → Shift).

#include <cstdint>
#include <optional>
#include <span>

namespace tarvello::X11KeyMap {

struct Key {
    std::uint32_t keyCode;    // the stored key code
    std::uint32_t x11KeyCode; // the X11 key code at the same position
    std::uint32_t keysym;     // what a US layout gives that key (keypad: with Num Lock on); 0: nothing
};

// Every key the map knows, in the order of the stored key codes.
std::span<const Key> keys();

std::optional<std::uint32_t> x11KeyCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
// The stored key code of the key at an X11 key code.
std::optional<std::uint32_t> keyCode(std::uint32_t x11KeyCode);

// X11 modifier bits.
inline constexpr std::uint16_t shiftMask = 1;
inline constexpr std::uint16_t lockMask = 2;
inline constexpr std::uint16_t controlMask = 4;
inline constexpr std::uint16_t mod1Mask = 8;  // Alt
inline constexpr std::uint16_t mod2Mask = 16; // usually Num Lock
inline constexpr std::uint16_t mod4Mask = 64; // Super

// The X11 modifier state for a stored modifier mask; bits it does not know are left out.
std::uint16_t x11Modifiers(std::uint32_t modifiers);
// The stored modifier mask for an X11 modifier state; lock keys and other bits are left out.
std::uint32_t modifiers(std::uint16_t x11State);

} // namespace tarvello::X11KeyMap
