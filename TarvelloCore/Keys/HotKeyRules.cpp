/*
 * Decides whether a shortcut may be assigned to one of the two hotkey slots, and words the reason
 * when it may not. assign() asks problem() first and writes the setting only when nothing is
 * found; message() turns a problem into localised text. The reserved shortcuts live in a list, a
 * table of key codes and a table of titles, which have to be kept in step. note() is separate
 * advice about shortcuts that are allowed but may already be in use.
 */
#include "Keys/HotKeyRules.h"

#include "Keys/KeyNames.h"
#include "Keys/X11KeyMap.h"
#include "Localization/Localization.h"

#include <array>

namespace tarvello::HotKeyRules {
namespace {

constexpr std::uint32_t kSpace = 49;

// problem() tests only what is listed here, so a new enumerator needs an entry as well as its
// cases in titlePattern() and shortcut().
constexpr std::array<Reserved, 11> kReserved{
    Reserved::cmdTab,
    Reserved::cmdBacktick,
    Reserved::cmdQ,
    Reserved::cmdW,
    Reserved::cmdH,
    Reserved::cmdM,
    Reserved::optionCmdEscape,
    Reserved::controlCmdQ,
    Reserved::shiftCmd3,
    Reserved::shiftCmd4,
    Reserved::shiftCmd5,
};

// True when at least one of the bits is set, not only when all are.
bool holds(std::uint32_t modifiers, std::uint32_t bits) {
    return (modifiers & bits) != 0;
}

// One localised text per title, with the shortcut as its argument.
std::string_view titlePattern(Reserved reserved) {
    switch (reserved) {
    case Reserved::cmdTab:
        return "App switcher (%@)";
    case Reserved::cmdBacktick:
        return "Switch windows (%@)";
    case Reserved::cmdQ:
        return "Quit (%@)";
    case Reserved::cmdW:
        return "Close window (%@)";
    case Reserved::cmdH:
        return "Hide (%@)";
    case Reserved::cmdM:
        return "Minimize (%@)";
    case Reserved::optionCmdEscape:
        return "Force Quit (%@)";
    case Reserved::controlCmdQ:
        return "Lock screen (%@)";
    case Reserved::shiftCmd3:
    case Reserved::shiftCmd4:
    case Reserved::shiftCmd5:
        return "Screenshot (%@)";
    }
    // Reached only by a value outside the enumerators; the text is then the shortcut alone.
    return "%@";
}

Slot otherSlot(Slot slot) {
    return slot == Slot::panel ? Slot::clipboard : Slot::panel;
}

// The writable counterpart of hotKey(); both must map a slot to the same field.
HotKey& slotKey(TarvelloSettings& settings, Slot slot) {
    return slot == Slot::panel ? settings.hotKey : settings.clipboardHotKey;
}

} // namespace

std::span<const Reserved> allReserved() {
    return kReserved;
}

// The modifiers are part of the identity: key 12 is cmdQ with cmd alone and controlCmdQ with
// control added.
HotKey shortcut(Reserved reserved) {
    switch (reserved) {
    case Reserved::cmdTab:
        return {48, HotKey::cmd};
    case Reserved::cmdBacktick:
        return {50, HotKey::cmd};
    case Reserved::cmdQ:
        return {12, HotKey::cmd};
    case Reserved::cmdW:
        return {13, HotKey::cmd};
    case Reserved::cmdH:
        return {4, HotKey::cmd};
    case Reserved::cmdM:
        return {46, HotKey::cmd};
    case Reserved::optionCmdEscape:
        return {53, HotKey::option | HotKey::cmd};
    case Reserved::controlCmdQ:
        return {12, HotKey::control | HotKey::cmd};
    case Reserved::shiftCmd3:
        return {20, HotKey::shift | HotKey::cmd};
    case Reserved::shiftCmd4:
        return {21, HotKey::shift | HotKey::cmd};
    case Reserved::shiftCmd5:
        return {23, HotKey::shift | HotKey::cmd};
    }
    return {};
}

std::string title(Reserved reserved, const KeyboardLayout* layout) {
    return l10n::trf(titlePattern(reserved), {KeyNames::describe(shortcut(reserved), layout)});
}

bool isKnown(const HotKey& shortcut) {
    constexpr std::uint32_t modifierBits = HotKey::cmd | HotKey::shift | HotKey::option | HotKey::control;
    // Refuses stray modifier bits as well as key codes without an X11 counterpart, both of which a
    // settings file could contain.
    return (shortcut.modifiers & ~modifierBits) == 0 && X11KeyMap::x11KeyCode(shortcut.keyCode).has_value();
}

// Returns the first problem found, so the order of the checks decides which message the user sees.
std::optional<Problem> problem(const HotKey& candidate, Slot slot, const TarvelloSettings& settings) {
    if (!isKnown(candidate)) return UnknownKey{};
    const std::uint32_t mods = candidate.modifiers;
    const bool functionKey = KeyNames::isFunctionKey(candidate.keyCode);
    // Shift alone does not count as a modifier here; function keys may stand without one.
    if (!functionKey && !holds(mods, HotKey::control | HotKey::option | HotKey::cmd)) return NeedsModifier{};
    for (Reserved reserved : kReserved) {
        // Comes before the general demand for control or option, so that key 12 with cmd is
        // reported with its title and not just as lacking a modifier.
        if (shortcut(reserved) == candidate) return ReservedBySystem{title(reserved, nullptr)};
    }
    // Cmd, with or without shift, is not enough for ordinary keys. The space key is exempt, and
    // note() warns about its common uses instead.
    if (!holds(mods, HotKey::control | HotKey::option) && candidate.keyCode != kSpace && !functionKey) {
        return NeedsControlOrOption{};
    }
    const Slot other = otherSlot(slot);
    // Compared with the other slot only, so assigning a slot the shortcut it already has is no
    // conflict.
    if (hotKey(settings, other) == candidate) return SameAsOther{other};
    return std::nullopt;
}

std::string message(const Problem& problem) {
    struct Visitor {
        std::string operator()(const UnknownKey&) const {
            // Translators: A shortcut from a settings file names a key or a modifier no keyboard has.
            return l10n::tr("This is not a key of the keyboard.");
        }
        std::string operator()(const ReservedBySystem& p) const {
            return l10n::trf("The desktop may use this for %@.", {p.title});
        }
        std::string operator()(const SameAsOther& p) const {
            return p.other == Slot::clipboard
                       ? l10n::tr("That is already set for the clipboard history hotkey.")
                       : l10n::tr("That is already set for the Tarvello hotkey.");
        }
        std::string operator()(const NeedsControlOrOption&) const {
            return l10n::tr("Add Ctrl or Alt, so this does not replace a desktop shortcut such as Super+L.");
        }
        std::string operator()(const NeedsModifier&) const {
            return l10n::tr("Hold Ctrl, Alt or Super with the key.");
        }
    };
    // Each kind of problem needs an overload in the visitor; one without a match would not
    // compile.
    return std::visit(Visitor{}, problem);
}

std::optional<std::string> note(const HotKey& shortcut) {
    if (shortcut.keyCode != kSpace) return std::nullopt;
    // The modifiers must match as a whole: space with control and shift gets no note.
    if (shortcut.modifiers == HotKey::cmd || shortcut.modifiers == (HotKey::option | HotKey::cmd)) {
        return l10n::tr("The desktop or an input method may use this unless you turn that shortcut off in "
                        "its keyboard settings.");
    }
    if (shortcut.modifiers == HotKey::control)
        return l10n::tr("An input method may use this to switch input sources.");
    return std::nullopt;
}

HotKey hotKey(const TarvelloSettings& settings, Slot slot) {
    return slot == Slot::panel ? settings.hotKey : settings.clipboardHotKey;
}

std::optional<Problem> assign(TarvelloSettings& settings, const HotKey& candidate, Slot slot) {
    // On a problem the settings stay as they were.
    if (std::optional<Problem> found = problem(candidate, slot, settings)) return found;
    slotKey(settings, slot) = candidate;
    return std::nullopt;
}

void resetHotKey(TarvelloSettings& settings, Slot slot) {
    // The default is read from freshly constructed settings, so it is not repeated here, and the
    // other slot is left alone.
    slotKey(settings, slot) = hotKey(TarvelloSettings(), slot);
}

} // namespace tarvello::HotKeyRules
