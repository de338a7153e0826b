/*
 * Pins down which shortcuts the two hot key slots accept, what the user is told on refusal, and
 * how assigning and resetting change the settings. Most tests run a table of key code and modifier
 * pairs against settings that start at their defaults, so the clash cases depend on those
 * defaults. Keys are given as bare codes: 12 is Q, 40 is K, 49 is Space, 9 is V. Expected texts
 * are English except in the last test, so the language must be set before any text is made.
 */
#include "Keys/HotKeyRules.h"

#include "Keys/KeyNames.h"
#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace tarvello {

namespace HotKeyRules {
// Lets googletest print the message instead of raw bytes when a comparison fails. It finds this
// function through the argument's namespaces, so it has to stay in HotKeyRules and not move to the
// unnamed namespace below.
void PrintTo(const Problem& problem, std::ostream* os) {
    *os << "problem: " << message(problem);
}
} // namespace HotKeyRules

namespace {

using namespace HotKeyRules;
constexpr std::uint32_t cmd = HotKey::cmd, shift = HotKey::shift, option = HotKey::option,
                        control = HotKey::control;

class HotKeyRulesTest : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }
    // The language outlives the fixture, so without this the German test would leave its language
    // on for whatever runs next in the same program.
    void TearDown() override { l10n::setLanguage("en"); }
    // googletest builds a new fixture for each test, so changes made by assign or resetHotKey do
    // not carry over.
    TarvelloSettings settings; // panel Alt+Space, clipboard Alt+Shift+V
};

struct RuleCase {
    HotKey shortcut;
    Slot slot;
    // Empty means the shortcut is accepted; `message` is then null.
    std::optional<Problem> problem;
    const char* message; // of the problem, when there is one
};

// The rows also fix which rule wins. Super+Q has neither Ctrl nor Alt, yet the answer is the
// reserved shortcut and not the missing modifier. Adding Alt makes it acceptable, because a
// reserved entry matches its exact modifiers only. Shift alone never counts as a modifier for K,
// Tab or Space, while a function key is accepted with Shift or with nothing at all.
TEST_F(HotKeyRulesTest, RulesOverKeyAndModifierPairs) {
    const RuleCase cases[] = {
        // Reserved system shortcuts, exact modifiers only.
        {{12, cmd},
         Slot::panel,
         ReservedBySystem{"Quit (Super+Q)"},
         "The desktop may use this for Quit (Super+Q)."},
        {{12, option | cmd}, Slot::panel, std::nullopt, nullptr},
        {{48, cmd},
         Slot::panel,
         ReservedBySystem{"App switcher (Super+⇥)"},
         "The desktop may use this for App switcher (Super+⇥)."},
        {{50, cmd},
         Slot::clipboard,
         ReservedBySystem{"Switch windows (Super+`)"},
         "The desktop may use this for Switch windows (Super+`)."},
        {{53, option | cmd},
         Slot::panel,
         ReservedBySystem{"Force Quit (Alt+Super+⎋)"},
         "The desktop may use this for Force Quit (Alt+Super+⎋)."},
        {{12, control | cmd},
         Slot::panel,
         ReservedBySystem{"Lock screen (Ctrl+Super+Q)"},
         "The desktop may use this for Lock screen (Ctrl+Super+Q)."},
        {{21, shift | cmd},
         Slot::panel,
         ReservedBySystem{"Screenshot (Shift+Super+4)"},
         "The desktop may use this for Screenshot (Shift+Super+4)."},
        {{21, option | shift | cmd}, Slot::panel, std::nullopt, nullptr},
        // Space and function keys are exempt from the Ctrl-or-Alt rule.
        {{49, cmd}, Slot::panel, std::nullopt, nullptr},
        {{49, control}, Slot::panel, std::nullopt, nullptr},
        {{96, 0}, Slot::panel, std::nullopt, nullptr},
        {{96, cmd}, Slot::panel, std::nullopt, nullptr},
        {{122, shift}, Slot::clipboard, std::nullopt, nullptr},
        // Modifiers missing.
        {{40, cmd},
         Slot::panel,
         NeedsControlOrOption{},
         "Add Ctrl or Alt, so this does not replace a desktop shortcut such as Super+L."},
        {{40, shift | cmd},
         Slot::panel,
         NeedsControlOrOption{},
         "Add Ctrl or Alt, so this does not replace a desktop shortcut such as Super+L."},
        {{40, shift}, Slot::panel, NeedsModifier{}, "Hold Ctrl, Alt or Super with the key."},
        {{40, 0}, Slot::panel, NeedsModifier{}, "Hold Ctrl, Alt or Super with the key."},
        {{49, shift}, Slot::panel, NeedsModifier{}, "Hold Ctrl, Alt or Super with the key."},
        {{48, shift}, Slot::panel, NeedsModifier{}, "Hold Ctrl, Alt or Super with the key."},
        {{40, control}, Slot::panel, std::nullopt, nullptr},
        {{40, option}, Slot::panel, std::nullopt, nullptr},
        // The other slot's shortcut; a slot's own shortcut is no problem.
        {{49, option},
         Slot::clipboard,
         SameAsOther{Slot::panel},
         "That is already set for the Tarvello hotkey."},
        {{9, option | shift},
         Slot::panel,
         SameAsOther{Slot::clipboard},
         "That is already set for the clipboard history hotkey."},
        {{49, option}, Slot::panel, std::nullopt, nullptr},
        {{49, option | shift}, Slot::clipboard, std::nullopt, nullptr},
    };
    for (const RuleCase& c : cases) {
        // All rows run even after a failure, so the trace tells which shortcut a failure belongs
        // to.
        SCOPED_TRACE(KeyNames::describe(c.shortcut));
        const std::optional<Problem> found = problem(c.shortcut, c.slot, settings);
        EXPECT_EQ(found, c.problem);
        // EXPECT_EQ does not stop the test, so `found` can be empty here even when a message is
        // expected; it must be checked before it is dereferenced.
        if (found && c.message) {
            EXPECT_EQ(message(*found), c.message);
        }
    }
}

TEST_F(HotKeyRulesTest, ReservedShortcutsAndTheirTitles) {
    // Rows must stand in the order of allReserved(), because the loop compares the two by index. A
    // new reserved shortcut needs a row here at the same place.
    const struct {
        Reserved reserved;
        HotKey shortcut;
        const char* title;
    } cases[] = {
        {Reserved::cmdTab, {48, cmd}, "App switcher (Super+⇥)"},
        {Reserved::cmdBacktick, {50, cmd}, "Switch windows (Super+`)"},
        {Reserved::cmdQ, {12, cmd}, "Quit (Super+Q)"},
        {Reserved::cmdW, {13, cmd}, "Close window (Super+W)"},
        {Reserved::cmdH, {4, cmd}, "Hide (Super+H)"},
        {Reserved::cmdM, {46, cmd}, "Minimize (Super+M)"},
        {Reserved::optionCmdEscape, {53, option | cmd}, "Force Quit (Alt+Super+⎋)"},
        {Reserved::controlCmdQ, {12, control | cmd}, "Lock screen (Ctrl+Super+Q)"},
        {Reserved::shiftCmd3, {20, shift | cmd}, "Screenshot (Shift+Super+3)"},
        {Reserved::shiftCmd4, {21, shift | cmd}, "Screenshot (Shift+Super+4)"},
        {Reserved::shiftCmd5, {23, shift | cmd}, "Screenshot (Shift+Super+5)"},
    };
    // Has to be an ASSERT: with fewer reserved shortcuts than rows, the loop would index past the
    // end.
    ASSERT_EQ(allReserved().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allReserved()[i], cases[i].reserved);
        EXPECT_EQ(shortcut(cases[i].reserved), cases[i].shortcut);
        EXPECT_EQ(title(cases[i].reserved), cases[i].title);
        // Every reserved shortcut is refused as such, for either slot.
        EXPECT_EQ(problem(cases[i].shortcut, Slot::clipboard, settings),
                  Problem(ReservedBySystem{cases[i].title}));
    }
}

// A note is advice and not a refusal: Super+Space gets one here, while the rule table above
// accepts it. The modifiers must match exactly, so Super+Space has a note but Shift+Super+Space
// has none.
TEST_F(HotKeyRulesTest, NotesOnlyForSomeSpaceShortcuts) {
    const char* desktop = "The desktop or an input method may use this unless you turn that shortcut off in "
                          "its keyboard settings.";
    const char* inputSources = "An input method may use this to switch input sources.";
    const struct {
        HotKey shortcut;
        const char* note;
    } cases[] = {
        {{49, cmd}, desktop},    {{49, option | cmd}, desktop}, {{49, control}, inputSources},
        {{49, option}, nullptr}, {{49, shift | cmd}, nullptr},  {{49, control | cmd}, nullptr},
        {{40, cmd}, nullptr},    {{40, control}, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> found = note(c.shortcut);
        // Null stands for no note. It needs its own branch because a std::string must not be built
        // from a null pointer.
        if (c.note) {
            EXPECT_EQ(found, std::optional<std::string>(c.note)) << KeyNames::describe(c.shortcut);
        } else {
            EXPECT_EQ(found, std::nullopt) << KeyNames::describe(c.shortcut);
        }
    }
}

TEST_F(HotKeyRulesTest, AssignTakesOnlyAcceptedShortcuts) {
    // A copy of all settings, so the check after the two refusals catches a change to any compared
    // field and not just to the hot keys.
    const TarvelloSettings before = settings;
    EXPECT_EQ(assign(settings, {12, cmd}, Slot::panel), Problem(ReservedBySystem{"Quit (Super+Q)"}));
    EXPECT_EQ(assign(settings, {49, option}, Slot::clipboard), Problem(SameAsOther{Slot::panel}));
    EXPECT_EQ(settings, before);

    // Moves the clipboard off Alt+Shift+V. Without this step the last assignment in this test
    // would be refused as the same as the other slot.
    EXPECT_EQ(assign(settings, {40, control | option}, Slot::clipboard), std::nullopt);
    EXPECT_EQ(settings.clipboardHotKey, (HotKey{40, control | option}));
    EXPECT_EQ(settings.hotKey, before.hotKey);
    // Reading through the slot must give the same value as reading the field.
    EXPECT_EQ(hotKey(settings, Slot::clipboard), (HotKey{40, control | option}));

    // The panel may now take the clipboard's old default.
    EXPECT_EQ(assign(settings, {9, option | shift}, Slot::panel), std::nullopt);
    EXPECT_EQ(settings.hotKey, (HotKey{9, option | shift}));
}

TEST_F(HotKeyRulesTest, ResetRestoresDefaultsWithoutChecking) {
    // The two defaults are swapped by writing the fields directly, since assign would refuse the
    // first write as a clash. Resetting the panel alone then puts Alt+Space in both slots, and
    // resetting the clipboard clears the clash.
    settings.hotKey = {9, option | shift};
    settings.clipboardHotKey = {49, option};
    resetHotKey(settings, Slot::panel);
    EXPECT_EQ(settings.hotKey, (HotKey{49, option}));
    EXPECT_EQ(settings.clipboardHotKey, (HotKey{49, option})) << "the two now clash: reset does not check";
    resetHotKey(settings, Slot::clipboard);
    EXPECT_EQ(settings.clipboardHotKey, (HotKey{9, option | shift}));
}

TEST_F(HotKeyRulesTest, MessagesAreLocalised) {
    l10n::setLanguage("de");
    EXPECT_EQ(message(NeedsModifier{}), "Halten Sie Strg, Alt oder Super zusammen mit der Taste gedrückt.");
    // The reserved title is text held in the problem itself, so the language has to be set before
    // problem() runs, not just before message(). The dereference relies on Super+Q being refused,
    // as the rule table checks.
    EXPECT_EQ(message(*problem({12, cmd}, Slot::panel, settings)),
              "Die Arbeitsumgebung verwendet dies möglicherweise für Beenden (Super+Q).");
}

} // namespace
} // namespace tarvello
