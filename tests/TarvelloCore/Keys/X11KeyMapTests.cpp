/*
 * Checks the translation between stored key codes and X11 key codes, keysyms and modifier masks.
 * Key codes and modifiers are tested in both directions, since a hot key is stored in one form and
 * seen by X11 in the other.
 */
#include "Keys/X11KeyMap.h"

#include "Keys/KeyNames.h"
#include "Settings/TarvelloSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;

TEST(X11KeyMap, EveryNamedKeyHasAPositionAndTheMapIsOneToOne) {
    for (const KeyNames::Entry& entry : KeyNames::table()) {
        EXPECT_TRUE(X11KeyMap::x11KeyCode(entry.keyCode)) << entry.name;
    }
    // Space, Home, Page Up, End and Page Down are named by words and checked by code here, apart
    // from the table loop above.
    for (std::uint32_t word : {49u, 115u, 116u, 119u, 121u})
        EXPECT_TRUE(X11KeyMap::x11KeyCode(word)) << word;

    // One set for each side: a repeated code on either would make one direction of the lookup
    // ambiguous.
    std::set<std::uint32_t> stored, x11;
    for (const X11KeyMap::Key& key : X11KeyMap::keys()) {
        EXPECT_TRUE(stored.insert(key.keyCode).second) << key.keyCode;
        EXPECT_TRUE(x11.insert(key.x11KeyCode).second) << key.x11KeyCode;
        // X11 key codes run from 8 to 255.
        EXPECT_GE(key.x11KeyCode, 8u);
        EXPECT_LE(key.x11KeyCode, 255u);
        EXPECT_EQ(X11KeyMap::keyCode(key.x11KeyCode), key.keyCode);
    }
}

// Letters have the keysym of their lower-case character, which equals its character code.
TEST(X11KeyMap, KnownPositionsAndKeysyms) {
    const struct {
        std::uint32_t keyCode, x11KeyCode, keysym;
    } cases[] = {
        {0, 38, 'a'},      {6, 52, 'z'},      {16, 29, 'y'},      {18, 10, '1'},      {29, 19, '0'},
        {49, 65, ' '},     {36, 36, 0xff0d},  {53, 9, 0xff1b},    {48, 23, 0xff09},   {51, 22, 0xff08},
        {122, 67, 0xffbe}, {111, 96, 0xffc9}, {117, 119, 0xffff}, {123, 113, 0xff51}, {126, 111, 0xff52},
        {50, 49, '`'},     {42, 51, '\\'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11KeyMap::x11KeyCode(c.keyCode), c.x11KeyCode) << c.keyCode;
        EXPECT_EQ(X11KeyMap::keysym(c.keyCode), c.keysym) << c.keyCode;
    }
    EXPECT_EQ(X11KeyMap::x11KeyCode(52), std::nullopt);
    // 255 is a valid X11 key code, but no key maps to it, so the lookup gives nothing.
    EXPECT_EQ(X11KeyMap::keyCode(255), std::nullopt);
}

TEST(X11KeyMap, ModifiersMapCommandToSuperAndOptionToAlt) {
    const struct {
        std::uint32_t stored;
        std::uint16_t x11;
    } cases[] = {
        {0, 0},
        {HotKey::option, X11KeyMap::mod1Mask},
        {HotKey::option | HotKey::shift, X11KeyMap::mod1Mask | X11KeyMap::shiftMask},
        {HotKey::cmd, X11KeyMap::mod4Mask},
        {HotKey::control, X11KeyMap::controlMask},
        {HotKey::cmd | HotKey::shift | HotKey::option | HotKey::control,
         X11KeyMap::mod4Mask | X11KeyMap::shiftMask | X11KeyMap::mod1Mask | X11KeyMap::controlMask},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11KeyMap::x11Modifiers(c.stored), c.x11);
        // The way back must give exactly the stored bits, including 0 for no modifiers.
        EXPECT_EQ(X11KeyMap::modifiers(c.x11), c.stored);
        // Num Lock and Caps Lock never change which hot key was pressed.
        EXPECT_EQ(X11KeyMap::modifiers(c.x11 | X11KeyMap::lockMask | X11KeyMap::mod2Mask), c.stored);
    }
}

} // namespace
} // namespace tarvello
