// Reading the typed text and shaping the row.

#include "TarvelloCore/Actions/QuickToolsTestSupport.h"

#include "Support/Text.h"

namespace tarvello::testing {
namespace {

class QuickToolsReadingTest : public QuickToolsTest {};

TEST_F(QuickToolsReadingTest, TriggerWordIsTrimmedLowerCasedAndEndsAtTheFirstSpace) {
    struct ReadCase {
        std::string input;
        std::optional<std::string> copy; // nullopt: no answer
    };
    // The expected UUID is the fixture's two random numbers in order, with two digits replaced:
    // cdef becomes 4def for the version and fedc becomes bedc for the variant. It relies on the
    // sequence being at its start when the case runs.
    const std::vector<ReadCase> cases = {
        {"  UUID \n", "01234567-89ab-4def-bedc-ba9876543210"},
        {"uuid\t3", std::nullopt}, // only a space separates
        {"upper\u00a0ab", std::nullopt},
        {"UPPER ab", "AB"},
        {"upper  ab", " AB"},             // only one space is consumed
        {"\u212Aebab fooBar", "foo-bar"}, // KELVIN SIGN lower-cases to "k"
        {"sha256", std::nullopt},
        {"upper", std::nullopt},
        {"frobnicate x", std::nullopt},
        {"hello world", std::nullopt},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"unbase64 ???", std::nullopt}, // a known word whose tool refuses: no other tool is tried
        {"#fff", "rgb(255, 255, 255)"}, // colours come before trigger words
        {"rgb 0 0 255", "#0000ff"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<QuickTool> tool = ask(c.input);
        // Stops the test on a mismatch, so that both optionals are known to hold a value when they
        // are read below.
        ASSERT_EQ(tool.has_value(), c.copy.has_value());
        if (tool) {
            EXPECT_EQ(tool->copy, *c.copy);
        }
    }
    // These words answer without an argument, unlike "upper" in the table above.
    for (const char* input : {"uuid", "epoch", "pw", "unix", "guid", "password", "timestamp"}) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(ask(input).has_value());
    }
}

TEST_F(QuickToolsReadingTest, LongTextsAreNotRead) {
    // Characters are counted before trimming, in user-perceived characters.
    const std::string prefix = "upper ";
    // The limit of 20000 includes the trigger word: 6 characters of prefix and 19994 letters just
    // fit. In the last check the trailing space makes 20001, although trimming would bring the
    // text back to 20000.
    EXPECT_TRUE(ask(prefix + std::string(20000 - prefix.size(), 'a')).has_value());
    EXPECT_FALSE(ask(prefix + std::string(20001 - prefix.size(), 'a')).has_value());
    EXPECT_FALSE(ask(prefix + std::string(20000 - prefix.size(), 'a') + " ").has_value());

    std::string accented;
    for (std::size_t i = 0; i < 20000 - prefix.size(); ++i)
        accented += "e\u0301"; // 3 bytes, one character
    // This text is 59988 bytes long but 20000 characters, so a limit counted in bytes or code
    // points would refuse it.
    EXPECT_TRUE(ask(prefix + accented).has_value());
    EXPECT_FALSE(ask(prefix + accented + "e\u0301").has_value());
}

TEST_F(QuickToolsReadingTest, RowRuleCutsTitlesAtNinetyCharacters) {
    struct RowCase {
        std::string value;
        std::string title;
    };
    std::string accented; // 91 characters of "é" written with a combining mark
    for (int i = 0; i < 91; ++i)
        accented += "e\u0301";
    // A title over 90 characters keeps 89 and gains an ellipsis. Each "\n" becomes two spaces
    // before the cut: 45 + 2 + 44 makes 91, so only 42 of the y's stay. A "\r" is left in place,
    // and the accented case must be cut between whole characters, at 89 * 3 bytes.
    const std::vector<RowCase> cases = {
        {std::string(90, 'a'), std::string(90, 'a')},
        {std::string(91, 'a'), std::string(89, 'a') + "…"},
        {accented, accented.substr(0, 89 * 3) + "…"},
        {"a\nb", "a  b"},
        {"a\r\nb", "a\r  b"},
        {std::string(45, 'x') + "\n" + std::string(44, 'y'),
         std::string(45, 'x') + "  " + std::string(42, 'y') + "…"},
        {"", ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.value);
        QuickTool row = QuickTools::row({c.value, "Label"});
        EXPECT_EQ(row.title, c.title);
        EXPECT_LE(text::graphemeCount(row.title), 90u);
        EXPECT_EQ(row.subtitle, "Label · Return to copy");
        // Only the title is shortened; the value to copy keeps its full length and its line
        // breaks.
        EXPECT_EQ(row.copy, c.value);
        EXPECT_FALSE(row.secret);
    }
    EXPECT_TRUE(QuickTools::row({"x", "Label"}, true).secret);
}

TEST_F(QuickToolsReadingTest, MultiLineValuesShowOnOneLineAndCopyWhole) {
    // The line break counts as two spaces in the title alone.
    EXPECT_EQ(ask("upper a\nb"), (QuickTool{"A  B", "Uppercase · Return to copy", "A\nB", false}));
}

TEST_F(QuickToolsReadingTest, ReturnToCopy) {
    EXPECT_EQ(QuickTools::returnToCopy("New UUID"), "New UUID · Return to copy");
}

TEST_F(QuickToolsReadingTest, LabelsAreLocalised) {
    // The language stays set after this call, so all the answers are collected first and English
    // is restored before any assertion can leave the test early.
    l10n::setLanguage("de");
    std::optional<QuickTool> uuid = ask("uuid 2");
    std::optional<QuickTool> digest = ask("md5 abc");
    std::optional<QuickTool> invalid = ask("b64 d ???");
    l10n::setLanguage("en");
    ASSERT_TRUE(uuid && digest && invalid);
    EXPECT_EQ(uuid->subtitle, "2 neue UUIDs · Eingabetaste zum Kopieren");
    EXPECT_EQ(digest->subtitle, "MD5 des Textes · Eingabetaste zum Kopieren");
    EXPECT_EQ(invalid->title, "Kein gültiges Base64");
}

TEST_F(QuickToolsReadingTest, WithoutARandomSourceTheSystemOneIsUsed) {
    // Calls answer() directly because ask() would pass the fixture's fixed sequence. That sequence
    // has two numbers and a password takes 20 draws, so it would yield the same password twice.
    std::optional<QuickTool> first = QuickTools::answer("pw", now, Calendar::utc());
    std::optional<QuickTool> second = QuickTools::answer("pw", now, Calendar::utc());
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(text::graphemeCount(first->copy), 20u);
    EXPECT_TRUE(first->secret);
    EXPECT_NE(first->copy, second->copy); // 65^20 possibilities
}

} // namespace
} // namespace tarvello::testing
