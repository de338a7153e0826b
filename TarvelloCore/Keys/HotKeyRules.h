#pragma once
// Which shortcuts may serve as the program's two global hot keys, and why a refused one is
// refused. Refusals are values; the caller shows their message. Pure.

#include "Settings/TarvelloSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tarvello {

class KeyboardLayout;

namespace HotKeyRules {

using HotKey = TarvelloSettings::HotKey;

// The two hot keys: the panel (TarvelloSettings::hotKey) and the clipboard history
// (TarvelloSettings::clipboardHotKey).
enum class Slot { panel, clipboard };

// The problem cases, in order.
struct UnknownKey { // a key code no key has, or a modifier bit other than Super, Shift, Alt, Ctrl
    friend bool operator==(const UnknownKey&, const UnknownKey&) = default;
};
struct ReservedBySystem { // one of the reserved shortcuts below; `title` names it
    std::string title;
    friend bool operator==(const ReservedBySystem&, const ReservedBySystem&) = default;
};
struct SameAsOther { // the other slot already has this shortcut; `other` names that slot
    Slot other = Slot::panel;
    friend bool operator==(const SameAsOther&, const SameAsOther&) = default;
};
struct NeedsModifier { // none of Ctrl, Alt, Super is held
    friend bool operator==(const NeedsModifier&, const NeedsModifier&) = default;
};
struct NeedsControlOrOption { // neither Ctrl nor Alt is held
    friend bool operator==(const NeedsControlOrOption&, const NeedsControlOrOption&) = default;
};
using Problem = std::variant<UnknownKey, ReservedBySystem, SameAsOther, NeedsModifier, NeedsControlOrOption>;

// True when the key code is one of X11KeyMap::keys() and the modifiers hold no bits but
// Command (Super), Shift, Option (Alt) and Control.
bool isKnown(const HotKey& shortcut);

// The system shortcuts that cannot be taken over, in order.
enum class Reserved {
    cmdTab,
    cmdBacktick,
    cmdQ,
    cmdW,
    cmdH,
    cmdM,
    optionCmdEscape,
    controlCmdQ,
    shiftCmd3,
    shiftCmd4,
    shiftCmd5,
};
std::span<const Reserved> allReserved();
HotKey shortcut(Reserved reserved);
// "Quit (Super+Q)": the words of the title with the shortcut's display text inserted. The
// rules always ask without a layout.
std::string title(Reserved reserved, const KeyboardLayout* layout = nullptr);

// Checks, in order: the key is known, a modifier is needed (function keys are exempt), the reserved shortcuts
// (exact modifiers), Ctrl or Alt is needed (Space and function keys are exempt), the other
// slot's shortcut. Shift never counts as a modifier.
std::optional<Problem> problem(const HotKey& shortcut, Slot slot, const TarvelloSettings& settings);

std::string message(const Problem& problem);

// An advisory note that does not prevent using the shortcut (only for some Space shortcuts).
std::optional<std::string> note(const HotKey& shortcut);

// The slot's shortcut in a settings record.
HotKey hotKey(const TarvelloSettings& settings, Slot slot);

// Checks the shortcut against the record itself; without a problem the slot takes it.
std::optional<Problem> assign(TarvelloSettings& settings, const HotKey& shortcut, Slot slot);

// The slot takes its default shortcut (panel Alt+Space, clipboard Alt+Shift+V), unchecked.
void resetHotKey(TarvelloSettings& settings, Slot slot);

} // namespace HotKeyRules
} // namespace tarvello
