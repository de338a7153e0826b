/*
 * Checks how a key code becomes the text shown to the user. A fixed table names keys by their
 * position, a keyboard layout may replace the names of character keys when one is passed in, and
 * words such as Space follow the interface language. Codes with no name fall back to "Key" and the
 * number. A fake layout with canned answers and a call counter shows both what is taken from a
 * layout and when it is consulted at all.
 */
#include "Keys/KeyNames.h"

#include "Localization/Localization.h"
#include "Platform/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tarvello {
namespace {

using HotKey = TarvelloSettings::HotKey;

// A layout that answers from a table, as a German layout would for a few keys.
class FakeLayout : public KeyboardLayout {
  public:
    explicit FakeLayout(std::map<std::uint32_t, std::string> texts) : texts_(std::move(texts)) {}
    std::optional<std::string> text(std::uint32_t keyCode) const override {
        // Counted before the lookup, so a question without an answer counts too.
        ++asked;
        auto found = texts_.find(keyCode);
        if (found == texts_.end()) return std::nullopt;
        return found->second;
    }
    // Mutable because text() is const and the tests hold the layout as const.
    mutable int asked = 0;

  private:
    std::map<std::uint32_t, std::string> texts_;
};

// Swaps Y and Z against the fixed names. Return, Escape, Tab, Space and key 105 have texts too, so
// that a wrong question to the layout would show in the name and not only in the counter. Key 1 is
// left out to test the fallback.
FakeLayout german() {
    return FakeLayout({{16, "z"},
                       {6, "y"},
                       {27, "ß"},
                       {41, "ö"},
                       {0, "a"},
                       {36, "\r"},
                       {53, "\x1b"},
                       {48, "\t"},
                       {49, " "},
                       {105, "x"},
                       {24, "´"},
                       {39, "ä"}});
}

class KeyNamesTest : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }
    void TearDown() override { l10n::setLanguage("en"); }
};

struct Named {
    std::uint32_t keyCode;
    const char* name;
};

TEST_F(KeyNamesTest, FixedNamesOfLettersDigitsAndPunctuation) {
    const Named cases[] = {
        {0, "A"},  {1, "S"},   {6, "Z"},  {11, "B"}, {12, "Q"}, {16, "Y"}, {31, "O"}, {45, "N"},
        {46, "M"}, {18, "1"},  {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"},
        {28, "8"}, {25, "9"},  {29, "0"}, {24, "="}, {27, "-"}, {30, "]"}, {33, "["}, {39, "'"},
        {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {47, "."}, {50, "`"},
    };
    for (const Named& c : cases)
        EXPECT_EQ(KeyNames::name(c.keyCode), c.name) << c.keyCode;
}

// The last three rows have no name and show their number. The largest 32-bit code must print as
// 4294967295, not as a negative number.
TEST_F(KeyNamesTest, FunctionKeysAndSpecialKeys) {
    const Named cases[] = {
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
        {36, "↩"},
        {48, "⇥"},
        {51, "⌫"},
        {53, "⎋"},
        {117, "⌦"},
        {123, "←"},
        {124, "→"},
        {125, "↓"},
        {126, "↑"},
        {49, "Space"},
        {115, "Home"},
        {116, "Page Up"},
        {119, "End"},
        {121, "Page Down"},
        {105, "Key 105"},
        {10, "Key 10"},
        {4294967295u, "Key 4294967295"},
    };
    for (const Named& c : cases)
        EXPECT_EQ(KeyNames::name(c.keyCode), c.name) << c.keyCode;
}

TEST_F(KeyNamesTest, TableHoldsSixtyEightDistinctKeysAndTwentyOneNonPrintable) {
    std::set<std::uint32_t> codes;
    int nonPrintable = 0;
    for (const KeyNames::Entry& entry : KeyNames::table()) {
        // insert reports false for a code already seen, which names the duplicate; the size check
        // below would only show that the total is off.
        EXPECT_TRUE(codes.insert(entry.keyCode).second) << "twice: " << entry.keyCode;
        if (KeyNames::isNonPrintable(entry.keyCode)) ++nonPrintable;
    }
    EXPECT_EQ(codes.size(), 68u);
    // The 12 function keys and the 9 keys shown as symbols, such as ↩ and ←, make 21. That leaves
    // 68 - 21 = 47 keys that print a character.
    EXPECT_EQ(nonPrintable, 21);
    EXPECT_EQ(KeyNames::functionKeys().size(), 12u);
    EXPECT_FALSE(KeyNames::isNonPrintable(49)) << "Space has a word, not a fixed symbol";
}

// The order is Ctrl, Alt, Shift, Super, whatever order the flags are combined in, because they are
// only bits of one number.
TEST_F(KeyNamesTest, DescribeListsModifiersInFixedOrder) {
    const struct {
        HotKey shortcut;
        const char* text;
    } cases[] = {
        {{49, HotKey::option}, "Alt+Space"},
        {{9, HotKey::option | HotKey::shift}, "Alt+Shift+V"},
        {{53, HotKey::option | HotKey::cmd}, "Alt+Super+⎋"},
        {{105, HotKey::cmd | HotKey::shift | HotKey::option | HotKey::control},
         "Ctrl+Alt+Shift+Super+Key 105"},
        {{96, 0}, "F5"},
        {{12, HotKey::control | HotKey::cmd}, "Ctrl+Super+Q"},
        {{40, HotKey::cmd | 0x400}, "Super+K"}, // bits that are no modifier show nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyNames::describe(c.shortcut), c.text);
}

TEST_F(KeyNamesTest, LayoutCharactersReplaceFixedNamesOnlyWhenAsked) {
    const FakeLayout layout = german();
    // The layout answers "z" in lower case; the name shown is upper-cased.
    EXPECT_EQ(KeyNames::name(16, &layout), "Z");
    EXPECT_EQ(KeyNames::name(6, &layout), "Y");
    EXPECT_EQ(KeyNames::name(16), "Y");
    EXPECT_EQ(KeyNames::name(6), "Z");
    EXPECT_EQ(KeyNames::name(41, &layout), "Ö");
    EXPECT_EQ(KeyNames::name(27, &layout), "ß") << "upper-casing would make two characters";
    EXPECT_EQ(KeyNames::name(24, &layout), "´");
    EXPECT_EQ(KeyNames::describe({16, HotKey::option | HotKey::shift}, &layout), "Alt+Shift+Z");
}

TEST_F(KeyNamesTest, LayoutIsNotAskedForWordsSymbolKeysOrUnknownKeys) {
    const FakeLayout layout = german();
    EXPECT_EQ(KeyNames::name(36, &layout), "↩");
    EXPECT_EQ(KeyNames::name(53, &layout), "⎋");
    EXPECT_EQ(KeyNames::name(48, &layout), "⇥");
    EXPECT_EQ(KeyNames::name(49, &layout), "Space");
    EXPECT_EQ(KeyNames::name(105, &layout), "Key 105");
    // Must come before the next check, which does ask the layout and would raise the count.
    EXPECT_EQ(layout.asked, 0);
    EXPECT_EQ(KeyNames::name(1, &layout), "S") << "a key the layout has no text for keeps its fixed name";
}

TEST_F(KeyNamesTest, LayoutTextThatIsBlankOrControlFallsBack) {
    // Each text is unfit to show as a key name: blank, empty, a control character, a no-break
    // space, text with a space inside, or a byte that is not valid UTF-8.
    const FakeLayout odd(
        {{0, " "}, {1, "\x7f"}, {2, ""}, {3, "\u00a0"}, {4, "a b"}, {5, "\x01"}, {7, "\xff"}});
    for (std::uint32_t code : {0u, 2u, 3u, 4u, 5u, 7u}) {
        EXPECT_EQ(KeyNames::layoutCharacter(code, odd), std::nullopt) << code;
        // Key 0 answers " " and so keeps its fixed name "A". The dereference requires each code in
        // the loop to be in the fixed table.
        EXPECT_EQ(KeyNames::name(code, &odd), *KeyNames::tableName(code)) << code;
    }
}

TEST_F(KeyNamesTest, WordsAndModifiersAreLocalised) {
    l10n::setLanguage("de");
    EXPECT_EQ(KeyNames::describe({49, HotKey::control | HotKey::shift}), "Strg+Umschalt+Leertaste");
    EXPECT_EQ(KeyNames::name(105), "Taste 105");
}

} // namespace
} // namespace tarvello
