#pragma once
// Turns a key press that a shortcut recorder receives into a stored hot key: the portable key
// code of the key's position (through the X11 key map, so settings files stay the same on
// every system) and the stored modifier masks (Super → Command, Alt → Option, Ctrl → Control,
// Shift → Shift; keypad and lock states dropped). Pure.

#include "Settings/TarvelloSettings.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace tarvello::RecordedKey {

// What Qt says of one key press, without Qt types.
struct Press {
    int qtKey = 0;                    // Qt::Key
    bool control = false;             // Ctrl held
    bool alt = false;                 // Alt held
    bool shift = false;               // Shift held
    bool meta = false;                // Super held
    std::uint32_t nativeScanCode = 0; // the X11 key code; 0 when unknown (offscreen, synthesised)
};

// A modifier or lock key pressed on its own, or a key the map does not know: recording goes on.
struct Ignore {
    friend bool operator==(const Ignore&, const Ignore&) = default;
};
// Escape, with or without modifiers: recording ends and the shortcut stays.
struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
using Outcome = std::variant<Ignore, Cancel, TarvelloSettings::HotKey>;

Outcome read(const Press& press);

// The stored key code of a Qt key, through what a US layout types on that key; for keys whose
// character needs Shift ("!") there is none.
std::optional<std::uint32_t> keyCodeOfQtKey(int qtKey);

} // namespace tarvello::RecordedKey
