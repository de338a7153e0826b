/*
 * Tables of inputs and expected results pin three text functions: one cuts a string into a list of
 * words, the other two return one string with separators turned to spaces. Inputs are UTF-8 bytes,
 * so the rows also fix how accented letters, combining marks and emoji count. No state passes
 * between rows or tests.
 */
#include "Support/Words.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Words = std::vector<std::string>;

TEST(WordsTests, SplitIntoRunsOfLettersAndNumbers) {
    struct Case {
        std::string input;
        Words expected;
    };
    // The emoji row breaks its literal before b because a hex escape takes in every hex digit
    // after it: \x8Db would be one escape, too large for a char.
    const Case cases[] = {
        {"report_2024 (final).pdf", {"report", "2024", "final", "pdf"}},
        {"", {}},
        {"--..!!", {}},
        {"caf\xC3\xA9-au-lait", {"caf\xC3\xA9", "au", "lait"}},
        {"cafe\xCC\x81 noir", {"cafe\xCC\x81", "noir"}},  // the combining mark stays with its letter
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "txt"}},
        {"v\xC2\xBD" "x", {"v\xC2\xBD" "x"}},  // ½ is a number
        {"a\xF0\x9F\x91\x8D" "b", {"a", "b"}},  // an emoji separates
        {"x\r\ny", {"x", "y"}},
        {"MyReport", {"MyReport"}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(words::split(c.input), c.expected);
    }
}

TEST(WordsTests, SpacedAndUnsplit) {
    struct Case {
        std::string input;
        std::string spaced;
        std::string unsplit;
    };
    // Separators are neither merged nor trimmed: a__b keeps two spaces, and a leading slash
    // becomes a leading space. Only spaced also breaks between a lower-case letter and the capital
    // right after it, so HTMLParser stays whole.
    const Case cases[] = {
        {"MyReport-final.txt", "My Report final txt", "MyReport final txt"},
        {"iPhone", "i Phone", "iPhone"},
        {"HTMLParser", "HTMLParser", "HTMLParser"},
        {"report_2024.pdf", "report 2024 pdf", "report 2024 pdf"},
        {"/Users/me/fooBar", " Users me foo Bar", " Users me fooBar"},
        {"a__b", "a  b", "a  b"},
        {"", "", ""},
        {"plain words", "plain words", "plain words"},
        {"x2Y", "x2Y", "x2Y"},                      // a digit is not lower case
        {"a_B", "a B", "a B"},                        // only the input's previous character counts
        {"\xC3\xA9t\xC3\xA9\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9 \xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9\xC3\x89t\xC3\xA9"},
        {"cafe\xCC\x81" "Noir", "cafe\xCC\x81 Noir", "cafe\xCC\x81" "Noir"},  // decomposed lower-case é
        {"stra\xC3\x9F" "eName", "stra\xC3\x9F" "e Name", "stra\xC3\x9F" "eName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(words::spaced(c.input), c.spaced);
        EXPECT_EQ(words::unsplit(c.input), c.unsplit);
    }
}

} // namespace
} // namespace tarvello
