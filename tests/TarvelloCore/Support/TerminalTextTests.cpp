/*
 * Runs terminaltext::escaped() over a table of inputs and compares the exact result. Printable
 * text passes unchanged, ASCII controls become a short form or a two-digit hex byte, and hazardous
 * code points beyond ASCII become a braced hex number.
 */
#include "Support/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvello {
namespace {

TEST(TerminalTextTests, EscapesWhatATerminalWouldObeyAndKeepsTheRest) {
    struct Case {
        const char* name;
        // A std::string and not a pointer, because the NUL case needs its length of 3: a pointer
        // would end the text after "a".
        std::string text;
        // Bytes that do not decode are escaped one by one, so E2 82 at the end gives two escapes,
        // while the valid pair C2 9B gives a single one for U+009B.
        std::string shown;
    } cases[] = {
        {"plain", "Report 2024.pdf", "Report 2024.pdf"},
        {"accents and CJK", "Résumé 履歴書.txt", "Résumé 履歴書.txt"},
        {"emoji", "\xF0\x9F\x93\x84 notes", "\xF0\x9F\x93\x84 notes"},
        {"line feed would split the row", "a\nb", "a\\nb"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"escape sequence", "\x1b[31mred", "\\x1B[31mred"},
        {"bell and DEL", std::string("\x07x\x7f", 3), "\\x07x\\x7F"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"backslash stays unambiguous", "a\\nb", "a\\\\nb"},
        {"C1 control (8-bit CSI)",
         "a\xC2\x9B"
         "31m",
         "a\\u{009B}31m"},
        {"line separator", "a\xE2\x80\xA8z", "a\\u{2028}z"},
        {"right-to-left override would turn the name around", "\u202Etxt.exe", "\\u{202E}txt.exe"},
        {"isolates and direction marks", "\u2068a\u2069\u200F\u061C",
         "\\u{2068}a\\u{2069}\\u{200F}\\u{061C}"},
        {"stray continuation byte", "a\x80z", "a\\x80z"},
        {"Latin-1 byte", "caf\xE9", "caf\\xE9"},
        {"truncated sequence at the end", "x\xE2\x82", "x\\xE2\\x82"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminaltext::escaped(c.text), c.shown) << c.name;
}

} // namespace
} // namespace tarvello
