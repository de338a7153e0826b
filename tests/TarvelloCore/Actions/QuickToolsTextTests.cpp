// Case and naming styles, word splitting and counting.

#include "TarvelloCore/Actions/QuickToolsTestSupport.h"

namespace tarvello::testing {
namespace {

struct StyleCase {
    // The whole typed line, trigger word included; label is the subtitle without its "Return to
    // copy" ending.
    std::string input;
    std::string value;
    std::string label;
};

class QuickToolsTextTest : public QuickToolsTest {};

TEST_F(QuickToolsTextTest, CaseAndNamingStyles) {
    // Slugs fold accents away and lower-case before splitting, so "HelloWorld" stays one word. The
    // snake, kebab and camel styles split first and keep accents, so the same text gives
    // "hello-world" in kebab and "Grüße" keeps its ü and ß. Camel leaves the first word in lower
    // case and capitalises the start of each later one; a number such as "2" passes through as its
    // own word.
    const std::vector<StyleCase> cases = {
        {"upper straße", "STRASSE", "Uppercase"},
        {"uppercase éclair ǆ ﬁ", "ÉCLAIR Ǆ FI", "Uppercase"},
        {"upper !!!", "!!!", "Uppercase"},
        {"lower ÇA VA", "ça va", "Lowercase"},
        {"lowercase İ", "i\u0307", "Lowercase"}, // full mapping, not the Turkish one
        {"lower ΟΔΟΣ", "οδος", "Lowercase"},     // final sigma
        {"title hello wORLD", "Hello World", "Title case"},
        {"titlecase élan VITAL straße", "Élan Vital Straße", "Title case"},
        {"title ǆungla", "ǅungla", "Title case"}, // the title-case form of a digraph
        {"title hello-world", "Hello-World", "Title case"},
        {"slug Crème Brûlée!", "creme-brulee", "URL slug"},
        {"slug HelloWorld", "helloworld", "URL slug"}, // folded before splitting: no camel humps
        {"slug Straße in Köln", "strasse-in-koln", "URL slug"},
        {"slug  Ünïcödé   Tëxt --", "unicode-text", "URL slug"},
        {"slug 日本語 テキスト", "日本語-テキスト", "URL slug"},
        {"snake fooBar baz-qux", "foo_bar_baz_qux", "snake_case"},
        {"kebab fooBar baz-qux", "foo-bar-baz-qux", "kebab-case"},
        {"camel fooBar baz-qux", "fooBarBazQux", "camelCase"},
        {"kebab HelloWorld", "hello-world", "kebab-case"},
        {"snake Grüße ausKöln", "grüße_aus_köln", "snake_case"},
        {"snake file_name.txt", "file_name_txt", "snake_case"},
        {"kebab path/to/Été", "path-to-été", "kebab-case"},
        {"camel straße öffnen", "straßeÖffnen", "camelCase"},
        {"camel ÉCOLE normale", "écoleNormale", "camelCase"},
        {"camel version 2 release", "version2Release", "camelCase"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<QuickTool> tool = ask(c.input);
        ASSERT_TRUE(tool.has_value());
        EXPECT_EQ(tool->copy, c.value);
        // Title and value agree only because these values are single lines of at most 90
        // characters. A longer case would need its own expected title.
        EXPECT_EQ(tool->title, c.value);
        EXPECT_EQ(tool->subtitle, c.label + " · Return to copy");
        EXPECT_FALSE(tool->secret);
    }
}

TEST_F(QuickToolsTextTest, StylesNeedAnArgument) {
    // A missing argument gives no answer, and neither does one without any words: "camel !!!" has
    // nothing to join. Upper-casing works on the text itself, so "upper !!!" does answer.
    for (const char* input : {"upper", "uppercase", "lower", "lowercase", "title", "titlecase", "slug",
                              "snake", "kebab", "camel", "camel !!!", "camel -_./"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(ask(input), std::nullopt);
    }
}

TEST_F(QuickToolsTextTest, WordsSplitCamelCaseAndSeparators) {
    struct WordsCase {
        std::string input;
        std::vector<std::string> words;
    };
    // Words come back in lower case. A capital after a small letter starts a new word, so "iPhone"
    // gives "i" and "phone", while digits in a row stay together. Japanese script has no case to
    // split on and remains one word. Text without letters or digits gives an empty list.
    const std::vector<WordsCase> cases = {
        {"fooBar baz-qux", {"foo", "bar", "baz", "qux"}},
        {"iPhone", {"i", "phone"}},
        {"report_2024.pdf", {"report", "2024", "pdf"}},
        {"Crème/brûlée", {"crème", "brûlée"}},
        {"e\u0301te\u0301 d'été", {"e\u0301te\u0301", "d", "été"}}, // marks stay with their letter
        {"ÜberGröße", {"über", "größe"}},
        {"日本語テキスト", {"日本語テキスト"}},
        {"!!! ... ---", {}},
        {"", {}},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(QuickTools::words(c.input), c.words);
    }
}

TEST_F(QuickToolsTextTest, CountsWordsAndGraphemes) {
    struct CountCase {
        std::string input;
        std::string title;
        std::string counted;
    };
    // Spaces and line breaks count as characters, but a run of them separates words only once:
    // "two  words\nhere" is 3 + 2 + 5 + 1 + 4 = 15 characters in 3 words. A flag, a joined family
    // emoji and a letter with its combining mark are one character each. The noun follows the
    // number, as in "1 word".
    const std::vector<CountCase> cases = {
        {"count two  words\nhere", "3 words and 15 characters", "two  words\nhere"},
        {"count one", "1 word and 3 characters", "one"},
        {"count  lead", "1 word and 5 characters", " lead"}, // the second space belongs to the text
        {"count 🇩🇪 👩‍👩‍👧 e\u0301", "3 words and 5 characters",
         "🇩🇪 👩‍👩‍👧 e\u0301"},
        {"count a\r\nb", "2 words and 3 characters", "a\r\nb"}, // CR LF is one character
        {"count a\u3000b\u00a0c\td", "4 words and 7 characters", "a\u3000b\u00a0c\td"}, // Unicode white space
        {"count 日本語", "1 word and 3 characters", "日本語"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<QuickTool> tool = ask(c.input);
        ASSERT_TRUE(tool.has_value());
        EXPECT_EQ(tool->title, c.title);
        EXPECT_EQ(tool->subtitle, "Return to copy the text back");
        // The text after the single separating space is copied back exactly, with its own leading
        // spaces and line breaks.
        EXPECT_EQ(tool->copy, c.counted);
        EXPECT_FALSE(tool->secret);
    }
    EXPECT_EQ(ask("count"), std::nullopt);
}

TEST_F(QuickToolsTextTest, CountTitleIsNeitherCutNorMadeSingleLine) {
    // Longer than the 90-character title limit and with a line break, so a title built from the
    // text would show both changes. The count is 200 + 1 + 1 = 202, and the copy must keep all of
    // it.
    std::string text(200, 'a');
    text += "\nb";
    std::optional<QuickTool> tool = ask("count " + text);
    ASSERT_TRUE(tool.has_value());
    EXPECT_EQ(tool->title, "2 words and 202 characters");
    EXPECT_EQ(tool->copy, text);
}

TEST_F(QuickToolsTextTest, CountJoinsItsPartsInTheProgramsLanguage) {
    // English is restored right after the answer is taken, before an assertion can end the test
    // and leave German set.
    l10n::setLanguage("de");
    std::optional<QuickTool> tool = ask("count zwei Wörter");
    l10n::setLanguage("en");
    ASSERT_TRUE(tool.has_value());
    // 4 + 1 + 6 = 11 characters; the "ö" counts once although it takes two bytes.
    EXPECT_EQ(tool->title, "2 Wörter und 11 Zeichen");
}

} // namespace
} // namespace tarvello::testing
