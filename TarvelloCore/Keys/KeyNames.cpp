/*
 * Turns stored key codes and modifier masks into display text. One constant table feeds the
 * lookups, with function keys and other non-printing keys being views of its tail, so the table's
 * order carries meaning. describe() joins modifierPrefix() and name(), and name() tries the
 * localised word, then the layout, then the table, then a numbered fallback. Nothing here changes
 * state, but the words and modifier names follow the current language at the time of the call.
 */
#include "Keys/KeyNames.h"

#include "Localization/Localization.h"
#include "Platform/KeyboardLayout.h"
#include "Support/Text.h"

#include <algorithm>
#include <array>

namespace tarvello::KeyNames {
namespace {

using HotKey = TarvelloSettings::HotKey;

// Entries stand in three groups: 47 printable keys, 9 symbol keys, 12 function keys. A new key
// must go into its own group, with the array size and the tail lengths below raised to match.
constexpr std::array<Entry, 68> kTable{{
    {0, "A"},
    {1, "S"},
    {2, "D"},
    {3, "F"},
    {4, "H"},
    {5, "G"},
    {6, "Z"},
    {7, "X"},
    {8, "C"},
    {9, "V"},
    {11, "B"},
    {12, "Q"},
    {13, "W"},
    {14, "E"},
    {15, "R"},
    {16, "Y"},
    {17, "T"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {22, "6"},
    {23, "5"},
    {24, "="},
    {25, "9"},
    {26, "7"},
    {27, "-"},
    {28, "8"},
    {29, "0"},
    {30, "]"},
    {31, "O"},
    {32, "U"},
    {33, "["},
    {34, "I"},
    {35, "P"},
    {37, "L"},
    {38, "J"},
    {39, "'"},
    {40, "K"},
    {41, ";"},
    {42, "\\"},
    {43, ","},
    {44, "/"},
    {45, "N"},
    {46, "M"},
    {47, "."},
    {50, "`"},
    // Keys shown by their symbols.
    {36, "↩"},
    {48, "⇥"},
    {51, "⌫"},
    {53, "⎋"},
    {117, "⌦"},
    {123, "←"},
    {124, "→"},
    {125, "↓"},
    {126, "↑"},
    // Function keys.
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
}};

// The table ends with the keys shown by their symbols and then the function keys: together
// the keys whose names never come from the keyboard layout.
constexpr std::span<const Entry> kNonPrintable = std::span(kTable).last<21>();
constexpr std::span<const Entry> kFunctionKeys = std::span(kTable).last<12>();
// Guards the borders of both tails. Too few entries for the array size would also fail here, since
// the last one would then have an empty name instead of F12.
static_assert(kNonPrintable.front().name == "↩" && kFunctionKeys.front().name == "F1" &&
              kFunctionKeys.back().name == "F12");

bool holds(std::span<const Entry> entries, std::uint32_t keyCode) {
    return std::any_of(entries.begin(), entries.end(),
                       [keyCode](const Entry& entry) { return entry.keyCode == keyCode; });
}

} // namespace

std::span<const Entry> table() {
    return kTable;
}

// The search is linear because the codes are not sorted. Code 0 is the A key, so a missing name is
// reported by an empty optional, not by a special code.
std::optional<std::string_view> tableName(std::uint32_t keyCode) {
    for (const Entry& entry : kTable) {
        if (entry.keyCode == keyCode) return entry.name;
    }
    return std::nullopt;
}

std::span<const Entry> functionKeys() {
    return kFunctionKeys;
}

bool isFunctionKey(std::uint32_t keyCode) {
    return holds(kFunctionKeys, keyCode);
}

bool isNonPrintable(std::uint32_t keyCode) {
    return holds(kNonPrintable, keyCode);
}

std::optional<std::string> word(std::uint32_t keyCode) {
    switch (keyCode) {
    case 49:
        return l10n::tr("Space");
    case 115:
        return l10n::tr("Home");
    case 116:
        return l10n::tr("Page Up");
    case 119:
        return l10n::tr("End");
    case 121:
        return l10n::tr("Page Down");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> layoutCharacter(std::uint32_t keyCode, const KeyboardLayout& layout) {
    // Keys outside the table stop here even if the layout has a character for them: code 10 is
    // mapped in X11KeyMap but has no entry, so name() shows it as "Key 10".
    if (!tableName(keyCode) || isNonPrintable(keyCode)) return std::nullopt;
    std::optional<std::string> result = layout.text(keyCode);
    // Validity is checked before the text is decoded to code points below.
    if (!result || result->empty() || !text::isValidUtf8(*result)) return std::nullopt;
    for (char32_t c : text::toUtf32(*result)) {
        if (c < 33 || text::isWhitespaceOrNewline(c)) return std::nullopt;
    }
    // Upper-casing "ß" to "SS" would go from one grapheme to two, so the layout's own text is
    // returned instead.
    std::string upper = text::upper(*result);
    if (text::graphemeCount(upper) == text::graphemeCount(*result)) return upper;
    return result;
}

std::string name(std::uint32_t keyCode, const KeyboardLayout* layout) {
    if (std::optional<std::string> w = word(keyCode)) return *w;
    if (layout != nullptr) {
        if (std::optional<std::string> c = layoutCharacter(keyCode, *layout)) return *c;
    }
    if (std::optional<std::string_view> fixed = tableName(keyCode)) return std::string(*fixed);
    // Code 105 has no word and no table entry, so it ends here. The cast selects the integer
    // alternative of the argument type that "%lld" expects.
    return l10n::trf("Key %lld", {static_cast<std::int64_t>(keyCode)});
}

// Bits other than these four add nothing, and a mask of 0 gives an empty prefix. The trailing "+"
// is what joins the prefix to the key name in describe().
std::string modifierPrefix(std::uint32_t modifiers) {
    std::string prefix;
    if ((modifiers & HotKey::control) != 0) prefix += l10n::tr("Ctrl") + "+";
    if ((modifiers & HotKey::option) != 0) prefix += l10n::tr("Alt") + "+";
    if ((modifiers & HotKey::shift) != 0) prefix += l10n::tr("Shift") + "+";
    if ((modifiers & HotKey::cmd) != 0) prefix += l10n::tr("Super") + "+";
    return prefix;
}

std::string describe(const TarvelloSettings::HotKey& shortcut, const KeyboardLayout* layout) {
    return modifierPrefix(shortcut.modifiers) + name(shortcut.keyCode, layout);
}

} // namespace tarvello::KeyNames
