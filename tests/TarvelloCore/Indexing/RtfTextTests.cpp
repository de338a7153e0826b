/*
 * Feeds small RTF documents to RtfText::plainText and compares the UTF-8 text that comes out. A
 * result without a value means the data is not RTF, while an RTF document without text gives an
 * empty string. Damaged documents, with unbalanced braces or cut-off escapes, must still give a
 * value.
 */
#include "Indexing/RtfText.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(RtfTextTests, Cases) {
    struct Case {
        const char* what;
        std::string rtf;
        std::string text;
    } cases[] = {
        {"plain", R"({\rtf1\ansi Hello \b bold\b0  world.})", "Hello bold world."},
        {"paragraphs and tabs", R"({\rtf1 one\par two\line three\tab four})", "one\ntwo\nthree\tfour"},
        {"leading blank lines stay", R"({\rtf1 \par\par Hello})", "\n\nHello"},
        {"escaped symbols", R"({\rtf1 a\{b\}c\\d\~e\-f\_g})",
         "a{b}c\\d\xC2\xA0"
         "ef\xE2\x80\x91g"},
        {"hex escapes in the default code page", R"({\rtf1\ansi caf\'e9 \'93quoted\'94 \'80})",
         "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"},
        {"unicode with its fallback", R"({\rtf1 \u8364?5 and \u-4064 ?})",
         "\xE2\x82\xAC"
         "5 and \xEF\x80\xA0"},
        {"uc0 has no fallback", R"({\rtf1\uc0 \u231\u228 t})", "\xC3\xA7\xC3\xA4t"},
        {"uc2 skips a hex escape and a letter", R"({\rtf1\uc2 \u26085\'93\'fa!})", "\xE6\x97\xA5!"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?.})", "\xF0\x9F\x98\x80."},
        {"lone surrogate", R"({\rtf1 \u-10179?x})", "\xEF\xBF\xBDx"},
        {"fallback ends with its group", R"({\rtf1\uc3 {\u233}abc})",
         "\xC3\xA9"
         "abc"},
        {"code page 1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"font with a Japanese charset",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss Helvetica;}{\f1\fnil\fcharset128 MS Gothic;}}\f0 A\f1 \'82\'a0\f0 \'e9})",
         "A\xE3\x81\x82\xC3\xA9"},
        {"tables and destinations left out",
         R"({\rtf1{\fonttbl\f0 Times;}{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
         R"({\*\generator Writer;}{\pict\pngblip 89504e47}{\header head}Body})",
         "Body"},
        {"field result kept, instruction left out",
         R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "https://x.org"}}{\fldrslt{link}}} now})",
         "see link now"},
        {"binary data skipped", "{\\rtf1 a\\bin3 {}\\c}", "ac"},
        {"named characters", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"},
        {"table cells", R"({\rtf1 \trowd a\cell b\cell\row c})", "a\tb\t\nc"},
        {"line ends in the source are not text", "{\\rtf1 one\r\ntwo\\\nthree}", "onetwo\nthree"},
        {"unbalanced braces", R"({\rtf1 a}}} b{{c)", "a bc"},
        {"empty document", R"({\rtf1})", ""},
        {"leading white space and byte order mark", "\xEF\xBB\xBF \n{\\rtf1 x}", "x"},
    };
    for (const auto& c : cases) {
        auto text = RtfText::plainText(c.rtf);
        // Stops before the value is dereferenced below; a mere EXPECT would go on and read an
        // empty optional.
        ASSERT_TRUE(text.has_value()) << c.what;
        EXPECT_EQ(*text, c.text) << c.what;
    }
}

TEST(RtfTextTests, NotRtf) {
    // Near misses: a signature cut short, one without its backslash and one without its opening
    // brace.
    for (const char* data : {"", "plain text", "{\\rt", "{rtf1 x}", "\\rtf1"})
        EXPECT_EQ(RtfText::plainText(data), std::nullopt) << data;
}

TEST(RtfTextTests, HostileNestingAndCutEscapes) {
    std::string deep = "{\\rtf1 a";
    // A parser that called itself for each group would need 100,000 nested calls here and could
    // run out of stack.
    for (int i = 0; i < 100000; ++i)
        deep += "{";
    deep += "b";
    for (int i = 0; i < 100000; ++i)
        deep += "}";
    deep += "c}";
    auto text = RtfText::plainText(deep);
    ASSERT_TRUE(text.has_value());
    // Only the two ends are checked. The "c" stands after all the groups have closed, so it shows
    // that the parser got through them and back to the outer level; what becomes of the "b" inside
    // is left open.
    EXPECT_EQ(text->front(), 'a');
    EXPECT_EQ(text->back(), 'c');
    // Each input ends in the middle of an escape, and the last announces 99,999 bytes of binary
    // data that are not there. The parser has to stop at the end of the data and still return a
    // value.
    for (const char* cut :
         {"{\\rtf1 \\'", "{\\rtf1 \\'4", "{\\rtf1 \\u", "{\\rtf1 \\u-", "{\\rtf1 \\", "{\\rtf1 \\bin99999"})
        EXPECT_TRUE(RtfText::plainText(cut).has_value()) << cut;
}

} // namespace
} // namespace tarvello
