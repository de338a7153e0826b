#pragma once
// The names under which keys and shortcuts are shown ("Alt+Space", "Alt+Shift+V", "Key 105").
// Key codes are the stored, portable virtual key codes of TarvelloSettings::HotKey; the
// fixed names are those printed on a US keyboard. Pure, except that a keyboard layout may
// be consulted for the character a key gives.

#include "Settings/TarvelloSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvello {

class KeyboardLayout;

namespace KeyNames {

struct Entry {
    std::uint32_t keyCode;
    std::string_view name;
};

// The 68 fixed key names: letters, digits and punctuation, the keys with symbols
// (↩ ⇥ ⌫ ⎋ ⌦ ← → ↓ ↑) and F1 to F12.
std::span<const Entry> table();
std::optional<std::string_view> tableName(std::uint32_t keyCode);

// The twelve function keys F1…F12, in order.
std::span<const Entry> functionKeys();
bool isFunctionKey(std::uint32_t keyCode);

// The 21 keys whose names never come from the keyboard layout: Return, Tab, Delete,
// Escape, Forward Delete, the four arrows and the function keys.
bool isNonPrintable(std::uint32_t keyCode);

// The localised word of Space, Home, Page Up, End and Page Down; these win over any other name.
std::optional<std::string> word(std::uint32_t keyCode);

// The character the layout gives a key of the fixed table that is not non-printable, in upper
// case when upper-casing keeps its character count ("a" → "A", "ß" stays). Nothing when the
// layout gives nothing, white space or a control character.
std::optional<std::string> layoutCharacter(std::uint32_t keyCode, const KeyboardLayout& layout);

// The display name of one key: its word, else the layout's character (only when a layout is
// given), else the fixed name, else "Key " and the number.
std::string name(std::uint32_t keyCode, const KeyboardLayout* layout = nullptr);

// The names of the held modifiers, in the order Ctrl, Alt, Shift, Super, each followed by "+".
std::string modifierPrefix(std::uint32_t modifiers);

// The whole shortcut: the held modifiers, then the key's name ("Alt+Shift+V").
std::string describe(const TarvelloSettings::HotKey& shortcut, const KeyboardLayout* layout = nullptr);

} // namespace KeyNames
} // namespace tarvello
