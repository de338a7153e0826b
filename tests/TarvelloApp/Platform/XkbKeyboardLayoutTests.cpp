/*
 * Checks what a keyboard layout calls a key. Most tests build a layout from names, ask it for the
 * text at a stored key code, then pass it to KeyNames::name, which falls back to its fixed name
 * where the layout has no answer. The last test goes round both and compares the fixed map, key by
 * key, with a keymap compiled through xkbcommon.
 */
#include "Platform/XkbKeyboardLayout.h"

#include "Keys/KeyNames.h"
#include "Keys/X11KeyMap.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace tarvello {
namespace {

class XkbKeyboardLayoutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::qtTestApp(); }
};

TEST_F(XkbKeyboardLayoutTest, GermanLayoutSwapsYAndZOnlyWhenTheLayoutIsUsed) {
    auto german = XkbKeyboardLayout::fromNames("de");
    ASSERT_NE(german, nullptr);
    // Stored codes stand for positions: 16 is Y in the fixed map, and the German layout types z
    // there. text() gives it in lower case, name() in upper case.
    EXPECT_EQ(german->text(16), "z");
    EXPECT_EQ(german->text(6), "y");
    EXPECT_EQ(KeyNames::name(16, german.get()), "Z");
    EXPECT_EQ(KeyNames::name(6, german.get()), "Y");
    EXPECT_EQ(KeyNames::name(16), "Y");
    EXPECT_EQ(KeyNames::name(6), "Z");
    EXPECT_EQ(KeyNames::name(27, german.get()), "ß");
    EXPECT_EQ(KeyNames::name(41, german.get()), "Ö");
    EXPECT_EQ(KeyNames::name(24, german.get()), "´") << "a dead key shows its accent";
    EXPECT_EQ(KeyNames::name(36, german.get()), "↩");
    EXPECT_EQ(KeyNames::name(49, german.get()), "Space");
}

TEST_F(XkbKeyboardLayoutTest, TheFirstAsciiLayoutStandsInForOneThatIsNot) {
    auto russianFirst = XkbKeyboardLayout::fromNames("ru,us");
    ASSERT_NE(russianFirst, nullptr);
    // Russian comes first in the list, yet key 0 gives "a", taken from the second layout.
    EXPECT_EQ(russianFirst->text(0), "a");
    EXPECT_EQ(KeyNames::name(12, russianFirst.get()), "Q");

    auto russianOnly = XkbKeyboardLayout::fromNames("ru");
    ASSERT_NE(russianOnly, nullptr);
    EXPECT_EQ(russianOnly->text(0), std::nullopt);
    EXPECT_EQ(KeyNames::name(0, russianOnly.get()), "A") << "the fixed name";

    auto french = XkbKeyboardLayout::fromNames("fr");
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(KeyNames::name(0, french.get()), "Q") << "AZERTY";
    EXPECT_EQ(KeyNames::name(12, french.get()), "A");
}

TEST_F(XkbKeyboardLayoutTest, AnswersOnlyOnTheMainThread) {
    auto us = XkbKeyboardLayout::fromNames("us");
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->text(0), "a");
    // Starts with a value, so that an empty result can only have been written by the thread.
    std::optional<std::string> elsewhere = "unset";
    std::thread([&] { elsewhere = us->text(0); }).join();
    EXPECT_EQ(elsewhere, std::nullopt);
}

TEST_F(XkbKeyboardLayoutTest, WithoutAnXServerTheFixedNamesStay) {
    auto live = XkbKeyboardLayout::fromApplication(); // offscreen: no X11 connection
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->text(0), std::nullopt);
    EXPECT_EQ(KeyNames::describe({9, TarvelloSettings::HotKey::option}, live.get()), "Alt+V");
}

// The fixed map checked against xkbcommon's own US keymap: every key sits where the map
// says, giving the keysym it names.
TEST_F(XkbKeyboardLayoutTest, FixedMapAgreesWithTheUsKeymap) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(context, nullptr);
    const xkb_rule_names names{"evdev", "pc105", "us", "", nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr);
    for (const X11KeyMap::Key& key : X11KeyMap::keys()) {
        std::set<xkb_keysym_t> given;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key.x11KeyCode, 0);
        // A level is one shift state and may give several keysyms. All are gathered, because the
        // map's keysym may sit on any level.
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key.x11KeyCode, 0, level, &syms);
            // A negative count would move the end pointer before the start, so it is raised to
            // zero.
            given.insert(syms, syms + std::max(count, 0));
        }
        // A zero keysym in the map means the key must give nothing at all here.
        if (key.keysym == 0) {
            EXPECT_TRUE(given.empty()) << "stored key " << key.keyCode;
        } else {
            EXPECT_TRUE(given.count(key.keysym))
                << "stored key " << key.keyCode << " at X11 key " << key.x11KeyCode << " lacks keysym 0x"
                << std::hex << key.keysym;
        }
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

} // namespace
} // namespace tarvello
