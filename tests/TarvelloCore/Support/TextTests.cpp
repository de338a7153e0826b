/*
 * Pins down the text helpers on UTF-8 strings, often with a table of inputs and expected results
 * run through one loop. The constants below let a case give the same character composed or
 * decomposed, or use an emoji or flag made of several code points. Two rules run through the
 * matching tests: spellings that are equal under NFC are equal, and a match begins and ends
 * between user-perceived characters. The ASCII helpers stand apart and leave everything beyond the
 * letters A to Z as it is.
 */
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello {
namespace {

// Spelled with escapes so that the sources themselves cannot be normalised by an editor.
const std::string eAcuteComposed = "\xC3\xA9";          // é U+00E9
const std::string eAcuteDecomposed = "e\xCC\x81";       // e + U+0301
// Three emoji of 4 bytes held together by two joiners (U+200D) of 3 bytes: 18 bytes and 5 scalars,
// but one character to the reader.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
const std::string man = "\xF0\x9F\x91\xA8";             // 👨
// A flag is a pair of regional indicators. Two flags in a row are four indicators with nothing
// between them, so only pairing from the start tells where one flag ends.
const std::string flagDE = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // 🇩🇪
const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // 🇫🇷
const std::string sharpS = "\xC3\x9F";                  // ß
const std::string capitalIDot = "\xC4\xB0";             // İ U+0130
const std::string dotAbove = "\xCC\x87";                // U+0307

// One text measured three ways: UTF-8 bytes, code points and user-perceived characters. For "e" +
// U+0301 these are 3, 2 and 1.
struct CountCase {
    std::string text;
    std::size_t bytes;
    std::size_t scalars;
    std::size_t graphemes;
};

TEST(TextTests, AsciiCaseLeavesEverythingButAToZAlone) {
    EXPECT_EQ(text::asciiLower("PDF Report_2024.DOCX"), "pdf report_2024.docx");
    EXPECT_EQ(text::asciiLower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89"); // "ÉTÉ": only the T
    EXPECT_EQ(text::asciiLower("@[`{"), "@[`{"); // the neighbours of the letters
    EXPECT_EQ(text::asciiLower(""), "");

    struct Case {
        const char* text;
        // Given in lower case throughout this table; the letter case varies in the text only.
        const char* lowerPrefix;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {"HTTPS://example.com", "https://", true},
             {"Https://", "https://", true},
             {"http:", "https://", false}, // shorter than the prefix
             {"rgb(1, 2, 3)", "rgb", true},
             {"\xC3\x89t\xC3\xA9", "\xC3\xA9t", false}, // no case mapping beyond ASCII
             {"anything", "", true},
         })
        EXPECT_EQ(text::hasPrefixIgnoringAsciiCase(c.text, c.lowerPrefix), c.expected) << c.text;
}

TEST(TextTests, ByteScalarAndGraphemeCountsDiffer) {
    const CountCase cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 3, 3},
        {"\r\n", 2, 2, 1},
        {eAcuteComposed, 2, 1, 1},
        {eAcuteDecomposed, 3, 2, 1},
        {"caf" + eAcuteDecomposed + "s", 7, 6, 5},
        {family, 18, 5, 1},
        {flagDE + flagFR, 16, 4, 2},
        {"a" + man + "b", 6, 3, 3},
        {"\xE3\x81\x8B\xE3\x82\x99", 6, 2, 1},  // か + combining dakuten
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text.size(), c.bytes);
        EXPECT_EQ(text::toUtf32(c.text).size(), c.scalars);
        EXPECT_EQ(text::graphemeCount(c.text), c.graphemes);
        EXPECT_EQ(text::graphemes(c.text).size(), c.graphemes);
        // Joined without a separator, the clusters must give back the input byte for byte, so
        // splitting may not drop anything or compose "e" + U+0301 on the way.
        EXPECT_EQ(text::join(text::graphemes(c.text), ""), c.text);
    }
}

TEST(TextTests, GraphemePrefixNeverCutsACluster) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"hi", 5, "hi"},
        {"x" + eAcuteDecomposed + "y", 2, "x" + eAcuteDecomposed},
        {family + "z", 1, family},
        {flagDE + flagFR, 1, flagDE},
        {"a\r\nb", 2, "a\r\n"},
        {"abc", 0, ""},
    };
    // A count beyond the end gives the whole text, as "hi" with 5 does. CR LF counts as one
    // character, so two characters of "a\r\nb" are three bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::graphemePrefix(c.text, c.count), c.expected);
    }
}

TEST(TextTests, CanonicalEquivalenceInEqualityPrefixSuffixAndContains) {
    EXPECT_EQ(text::nfc(eAcuteDecomposed), eAcuteComposed);
    EXPECT_TRUE(text::equal("caf" + eAcuteComposed, "caf" + eAcuteDecomposed));
    EXPECT_FALSE(text::equal("cafe", "caf" + eAcuteComposed));
    // The two sides spell their accents in opposite ways, so comparing the bytes as given would
    // fail; both have to be brought to one form first.
    EXPECT_TRUE(text::hasPrefix(eAcuteDecomposed + "t" + eAcuteComposed, eAcuteComposed + "t"));
    EXPECT_TRUE(text::hasSuffix("caf" + eAcuteComposed, eAcuteDecomposed));
    EXPECT_TRUE(text::contains("le caf" + eAcuteDecomposed + " noir", "caf" + eAcuteComposed + " "));
    EXPECT_TRUE(text::contains("anything", ""));
    EXPECT_TRUE(text::hasPrefix("anything", ""));
    EXPECT_FALSE(text::contains("ab", "abc"));
}

TEST(TextTests, MatchesStopAtUserPerceivedCharacters) {
    // The decomposed letter is one character: a bare "e" is not its prefix or part of it.
    EXPECT_FALSE(text::hasPrefix(eAcuteDecomposed + "x", "e"));
    // The text starts with exactly the bytes of "cafe", so a search over the raw bytes would find
    // it.
    EXPECT_FALSE(text::contains("caf" + eAcuteDecomposed, "cafe"));
    // A mark that does not compose stays with its letter in NFC: "é" + U+0302 is one character.
    const std::string stacked = eAcuteDecomposed + "\xCC\x82";
    // In NFC the stacked letter is U+00E9 followed by U+0302, so the composed letter is a true
    // byte prefix of it. Only the check for a character boundary after the match refuses it.
    EXPECT_FALSE(text::hasPrefix(stacked, eAcuteComposed));
    EXPECT_TRUE(text::hasPrefix(stacked + "z", stacked));
    // Parts of a joined emoji or a flag pair are not found on their own.
    EXPECT_FALSE(text::contains("I am " + family, man));
    EXPECT_TRUE(text::contains("I am " + man + "!", man));
    // The indicators read D E F R. The bytes of E F do occur in the middle, but they begin inside
    // the first flag and end inside the second.
    EXPECT_FALSE(text::contains(flagDE + flagFR, "\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB"));  // 🇪🇫 across the pair
    EXPECT_TRUE(text::contains(flagDE + flagFR, flagFR));
    // CR LF is a single cluster, so a carriage return inside it is not a character of its own.
    EXPECT_FALSE(text::contains("a\r\nb", "\r"));
}

TEST(TextTests, OrderingByScalarValuesOfNfc) {
    EXPECT_LT(text::compare("Z", "a"), 0);
    EXPECT_GT(text::compare("a", "Z"), 0);
    EXPECT_EQ(text::compare(eAcuteComposed, eAcuteDecomposed), 0);
    // "é" (U+00E9) sorts after "f" by scalar, whatever its spelling.
    EXPECT_LT(text::compare("f", eAcuteDecomposed), 0);
    EXPECT_LT(text::compare("ab", "abc"), 0);
    // Astral scalars sort after U+FFFD: byte order of UTF-8 is scalar order.
    EXPECT_LT(text::compare("\xEF\xBF\xBD", man), 0);
    // By scalar value digits come first, then capitals, "_" (0x5F) and small letters. "10"
    // precedes "9" because "1" is less than "9"; naturalCompare() is the one that reads digits as
    // numbers.
    std::vector<std::string> names = {"b", "a", "B", "_", "A", "10", "9"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return text::less(x, y); });
    EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A", "B", "_", "a", "b"}));
}

TEST(TextTests, FullLocaleIndependentCaseMapping) {
    struct Case {
        std::string input;
        std::string lower;
        std::string upper;
    };
    // Mapping can change the length, so it cannot be done in place, character by character: sharp
    // s becomes "SS", the ligature becomes "FI", and the 2 bytes of U+0130 become the 3 bytes of
    // "i" + U+0307.
    const Case cases[] = {
        {"Hello World", "hello world", "HELLO WORLD"},
        {"Stra" + sharpS + "e", "stra" + sharpS + "e", "STRASSE"},
        {capitalIDot, "i" + dotAbove, capitalIDot},
        {"I", "i", "I"},  // no Turkish dotless i
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"},  // ΣΑ → σα
        {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},  // ﬁ ligature
        {family, family, family},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text::lower(c.input), c.lower);
        EXPECT_EQ(text::upper(c.input), c.upper);
    }
    // Needs case mapping and canonical equivalence together: a composed capital on one side, a
    // decomposed small letter on the other.
    EXPECT_TRUE(text::equalIgnoringCase(std::string("CAF\xC3\x89"), "caf" + eAcuteDecomposed));
    EXPECT_TRUE(text::containsIgnoringCase("My Report", "REPORT"));
    EXPECT_TRUE(text::hasPrefixIgnoringCase("Stra" + sharpS + "e", "STRA"));
    EXPECT_FALSE(text::equalIgnoringCase(sharpS, "SS"));  // only lower-casing both sides
}

TEST(TextTests, ScalarConversionsReplaceBrokenInput) {
    EXPECT_EQ(text::toUtf32("a\xC3\xA9" + man), (std::u32string{U'a', U'\u00E9', U'\U0001F468'}));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(text::toUtf32("a\xFF" "b"), (std::u32string{U'a', U'\uFFFD', U'b'}));
    EXPECT_EQ(text::fromUtf32(U"a\u00E9\U0001F468"), "a\xC3\xA9" + man);
    // Surrogates and values above 0x10FFFF are not scalar values and have no UTF-8 form, so both
    // give U+FFFD, which is EF BF BD.
    EXPECT_EQ(text::fromCodePoint(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(text::fromCodePoint(0x110000), "\xEF\xBF\xBD");
    EXPECT_TRUE(text::isValidUtf8("plain " + family));
    EXPECT_FALSE(text::isValidUtf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(text::isValidUtf8("\xE2\x82"));          // cut short
    // Normalising repairs as well: the broken byte comes out as U+FFFD, so the result can differ
    // from the input even where nothing was composed.
    EXPECT_EQ(text::nfc("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(TextTests, CharacterClasses) {
    EXPECT_TRUE(text::isLetter(U'\u00E9'));
    EXPECT_TRUE(text::isLetter(U'\u65E5'));  // 日
    EXPECT_FALSE(text::isLetter(U'\u0301'));
    EXPECT_TRUE(text::isMark(U'\u0301'));
    EXPECT_TRUE(text::isNumber(U'7'));
    EXPECT_TRUE(text::isNumber(U'\u0663'));  // Arabic-Indic three
    EXPECT_TRUE(text::isNumber(U'\u00BD'));  // ½
    EXPECT_FALSE(text::isLetterOrNumber(U'_'));
    EXPECT_TRUE(text::isUpper(U'\u00C9'));
    EXPECT_TRUE(text::isLower(U'\u00DF'));
    EXPECT_TRUE(text::isWhitespace(U'\u00A0'));
    EXPECT_TRUE(text::isWhitespace(U'\t'));
    // Line breaks, U+2028 among them, are kept out of isWhitespace() and belong to
    // isWhitespaceOrNewline() only. The two trim functions tested below differ in the same way.
    EXPECT_FALSE(text::isWhitespace(U'\n'));
    EXPECT_FALSE(text::isWhitespace(U'\u2028'));
    EXPECT_TRUE(text::isWhitespaceOrNewline(U'\u2028'));
    EXPECT_TRUE(text::isWhitespaceOrNewline(U'\r'));
    EXPECT_FALSE(text::isWhitespaceOrNewline(U'\u200B'));  // zero width space is no White_Space

    // These take a whole user-perceived character as a string, not one scalar: the mark after the
    // letter does not stop "E" + U+0301 from counting as upper case.
    EXPECT_TRUE(text::isUpperCharacter("E\xCC\x81"));
    EXPECT_TRUE(text::isLowerCharacter(eAcuteDecomposed));
    EXPECT_FALSE(text::isUpperCharacter("1"));
    EXPECT_TRUE(text::isLetterOrNumberCharacter(eAcuteDecomposed));
    EXPECT_FALSE(text::isLetterOrNumberCharacter(family));
}

TEST(TextTests, TrimSets) {
    struct Case {
        std::string input;
        std::string allTrimmed;
        // Trimming stops at the first line break, so "\t\na\n\t" loses its outer tabs and keeps
        // both line feeds. Spaces beyond ASCII, such as U+00A0 and U+3000, go in both forms.
        std::string spacesTrimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b", "a b"},
        {"\t\na\n\t", "a", "\na\n"},
        {"\xC2\xA0x\xE3\x80\x80", "x", "x"},  // no-break space, ideographic space
        {"\xE2\x80\xA8y\r\n", "y", "\xE2\x80\xA8y\r\n"},
        {" \t ", "", ""},
        {"", "", ""},
        {eAcuteDecomposed + " ", eAcuteDecomposed, eAcuteDecomposed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text::trimWhitespaceAndNewlines(c.input), c.allTrimmed);
        EXPECT_EQ(text::trimSpacesAndTabs(c.input), c.spacesTrimmed);
    }
}

TEST(TextTests, SplittingAndJoining) {
    using V = std::vector<std::string>;
    // Empty fields are kept, so there is one field more than there are separators: three commas
    // give four fields, and an empty text gives one empty field.
    EXPECT_EQ(text::split("a,,b,", U','), (V{"a", "", "b", ""}));
    EXPECT_EQ(text::split("", U','), (V{""}));
    EXPECT_EQ(text::split("x\xE2\x86\x92y", U'\u2192'), (V{"x", "y"}));
    EXPECT_EQ(text::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(text::join({}, ", "), "");
    EXPECT_EQ(text::replaceAll("aaa", "a", "bb"), "bbbbbb");
    // An empty search text leaves the input unchanged; a plain find-and-advance loop would match
    // it at every position without moving on.
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");

    EXPECT_EQ(text::splitOnWhitespace("  one\ttwo\n\nthree  "), (V{"one", "two", "three"}));
    // The number limits the splits, not the parts. After one split the rest is kept as it stands,
    // with the second of the two spaces still in front.
    EXPECT_EQ(text::splitOnWhitespace("a  b c", 1), (V{"a", " b c"}));
    // With false the empty parts stay, as in split(): three separators give four parts.
    EXPECT_EQ(text::splitOnWhitespace(" a  b", SIZE_MAX, false), (V{"", "a", "", "b"}));
    EXPECT_EQ(text::splitOnWhitespace("x\xC2\xA0y"), (V{"x", "y"}));
    // Unlike split(), which gives one empty field for an empty text, nothing but whitespace gives
    // no parts at all.
    EXPECT_EQ(text::splitOnWhitespace("   "), V{});
}

// Outside text shown on one line can neither break it nor turn itself or its neighbours
// around: a name "\u202Etxt.exe" would draw as "exe.txt".
TEST(TextTests, OutsideTextIsShownSoItCannotAddLinesOrTurnAround) {
    struct Case {
        const char* name;
        // The two forms differ only in line feed and tab, which asLines keeps and oneLine
        // replaces. Each hazardous character becomes one U+FFFD in both, and broken UTF-8 passes
        // through unchanged.
        std::string text, oneLine, asLines;
    } cases[] = {
        {"plain, accents and CJK", "Résumé 履歴書.txt", "Résumé 履歴書.txt", "Résumé 履歴書.txt"},
        {"right-to-left override", "\u202Etxt.exe", "\uFFFDtxt.exe", "\uFFFDtxt.exe"},
        {"embeddings and pop", "a\u202Ab\u202Bc\u202Cd\u202De", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe",
         "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", "\uFFFDa\uFFFDb\uFFFDc\uFFFD",
         "\uFFFDa\uFFFDb\uFFFDc\uFFFD"},
        {"direction marks", "a\u200Eb\u200Fc\u061Cd", "a\uFFFDb\uFFFDc\uFFFDd", "a\uFFFDb\uFFFDc\uFFFDd"},
        {"line feed and tab", "a\nb\tc", "a\uFFFDb\uFFFDc", "a\nb\tc"},
        {"carriage return, escape and bell", "a\r\x1b[2Jb\x07", "a\uFFFD\uFFFD[2Jb\uFFFD",
         "a\uFFFD\uFFFD[2Jb\uFFFD"},
        {"line and paragraph separators, next line",
         "a\u2028b\u2029c\xC2\x85"
         "d",
         "a\uFFFDb\uFFFDc\uFFFDd", "a\uFFFDb\uFFFDc\uFFFDd"},
        {"Arabic and Hebrew letters stay", "\u0645\u0644\u0641 \u05E7\u05D5\u05D1\u05E5",
         "\u0645\u0644\u0641 \u05E7\u05D5\u05D1\u05E5", "\u0645\u0644\u0641 \u05E7\u05D5\u05D1\u05E5"},
        {"neighbours of the hazards stay (U+2027, U+202F, U+2065, U+206A)", "\u2027\u202F\u2065\u206A",
         "\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"},
        {"bytes that are not UTF-8 are left to the display", "bad\xFF\xFE.txt", "bad\xFF\xFE.txt",
         "bad\xFF\xFE.txt"},
        {"a sequence cut at the end", "a\xE2\x80", "a\xE2\x80", "a\xE2\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::shownOnOneLine(c.text), c.oneLine) << c.name;
        EXPECT_EQ(text::shownAsLines(c.text), c.asLines) << c.name;
    }
}

TEST(TextTests, NaturalCompareSortsAsFileManagersDo) {
    // No two of these names differ in letter case alone: naturalCompare() calls such names equal,
    // and std::sort may leave equal elements in either order, which would make the expected list
    // ambiguous.
    std::vector<std::string> names = {"file10.txt", "File2.txt", "file1.txt", "b", "A", "a10b", "a9b",
                                      "\xC3\xA9" "cole", "ecole"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return text::naturalCompare(x, y) < 0; });
    // Digit runs compare by value, so 9 comes before 10, and case is ignored, so "File2.txt" falls
    // between "file1.txt" and "file10.txt".
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a9b", "a10b", "b", "ecole", "\xC3\xA9" "cole", "file1.txt",
                                               "File2.txt", "file10.txt"}));
    EXPECT_EQ(text::naturalCompare("README", "readme"), 0);
    // Accents are a difference where case is not, so names that differ only in accents keep a
    // fixed order.
    EXPECT_NE(text::naturalCompare("resume", "r\xC3\xA9sum\xC3\xA9"), 0);
}

} // namespace
} // namespace tarvello
