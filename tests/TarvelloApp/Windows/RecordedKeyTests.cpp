/*
 * A table of key presses checks how RecordedKey::read turns one press into a portable shortcut, a
 * cancel or nothing. A known key position decides the code before the Qt key does. Whether a
 * shortcut is permitted is not judged here: F5 and Return without modifiers still come out as
 * shortcuts.
 */
#include "Windows/RecordedKey.h"

#include "Keys/X11KeyMap.h"

#include <Qt>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;
using RecordedKey::Press;

struct Case {
    const char* name;
    Press press;
    RecordedKey::Outcome expected;
};

TEST(RecordedKey, TurnsPressesIntoThePortableCodes) {
    // The map returns an optional, and 49 and 12 are the portable codes of Space and Q, so both
    // must have an X11 code for the table to be built.
    const std::uint32_t x11Space = *X11KeyMap::x11KeyCode(49);
    const std::uint32_t x11Q = *X11KeyMap::x11KeyCode(12);
    // After the Qt key, a press lists Ctrl, Alt, Shift and Super in that order, then the X11 code
    // of the position. Fields left out keep their defaults. Key_Exclam shows the difference the
    // position makes: with the X11 code of key 18 it is Ctrl+Shift+1, without it the press is
    // ignored.
    const Case cases[] = {
        {"Alt+Space by Qt key", {Qt::Key_Space, false, true}, HotKey{49, HotKey::option}},
        {"Alt+Shift+V by Qt key", {Qt::Key_V, false, true, true}, HotKey{9, HotKey::option | HotKey::shift}},
        {"Ctrl+Super+Q by Qt key",
         {Qt::Key_Q, true, false, false, true},
         HotKey{12, HotKey::control | HotKey::cmd}},
        {"F5 alone", {Qt::Key_F5}, HotKey{96, 0}},
        {"Return", {Qt::Key_Return}, HotKey{36, 0}},
        {"the position wins over the character (AZERTY A on the Q key)",
         {Qt::Key_A, true, false, false, false, x11Q},
         HotKey{12, HotKey::control}},
        {"Shift+1 by position",
         {Qt::Key_Exclam, true, false, true, false, *X11KeyMap::x11KeyCode(18)},
         HotKey{18, HotKey::control | HotKey::shift}},
        {"Alt+Space by position",
         {Qt::Key_Space, false, true, false, false, x11Space},
         HotKey{49, HotKey::option}},
        {"Escape cancels", {Qt::Key_Escape}, RecordedKey::Cancel{}},
        {"Escape with Ctrl cancels too", {Qt::Key_Escape, true}, RecordedKey::Cancel{}},
        {"Shift alone", {Qt::Key_Shift, false, false, true}, RecordedKey::Ignore{}},
        {"Ctrl alone", {Qt::Key_Control, true}, RecordedKey::Ignore{}},
        {"Super alone", {Qt::Key_Meta, false, false, false, true}, RecordedKey::Ignore{}},
        {"Caps Lock", {Qt::Key_CapsLock}, RecordedKey::Ignore{}},
        {"a shifted character without position", {Qt::Key_Exclam, true, false, true}, RecordedKey::Ignore{}},
        {"a key the map does not know", {Qt::Key_VolumeUp, true}, RecordedKey::Ignore{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordedKey::read(c.press), c.expected) << c.name;
    }
}

} // namespace
} // namespace tarvello
