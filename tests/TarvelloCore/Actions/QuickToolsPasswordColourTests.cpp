// Generated passwords and colour conversions.

#include "TarvelloCore/Actions/QuickToolsTestSupport.h"

#include <set>

namespace tarvello::testing {
namespace {

const std::string kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_.!?#$%";

class QuickToolsPasswordTest : public QuickToolsTest {};

TEST_F(QuickToolsPasswordTest, LengthFollowsTheArgumentWithinLimits) {
    struct LengthCase {
        std::string input;
        std::size_t length;
    };
    // A readable number is clamped to 8 through 64, so 4 and -3 both give 8, and 1000 gives 64.
    // Anything that does not parse falls back to 20, including a number too large to hold,
    // trailing words, and "pw  12", whose argument still starts with the second space.
    const std::vector<LengthCase> cases = {
        {"pw", 20},    {"password 12", 12}, {"pw 4", 8},         {"pw 1000", 64},
        {"pw -3", 8},  {"pw x", 20},        {"pw +16", 16},      {"PASSWORD 8", 8},
        {"pw 64", 64}, {"pw  12", 20},      {"pw 12 chars", 20}, {"pw 99999999999999999999", 20},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The fixture's source is shared by all the cases, so without this reset the draw count
        // below would add up from case to case.
        random.draws = 0;
        std::optional<QuickTool> tool = ask(c.input);
        ASSERT_TRUE(tool.has_value());
        EXPECT_EQ(tool->copy.size(), c.length);
        EXPECT_EQ(tool->title, tool->copy); // never shortened
        EXPECT_EQ(tool->subtitle, "Random " + std::to_string(c.length) +
                                      "-character password, made on this computer · Return to copy");
        EXPECT_TRUE(tool->secret);
        EXPECT_EQ(random.draws, c.length); // one draw per character
    }
}

TEST_F(QuickToolsPasswordTest, EachDrawPicksByItsRemainder) {
    struct DrawCase {
        std::vector<std::uint64_t> draws;
        std::string password;
    };
    std::vector<std::uint64_t> walk;
    for (std::uint64_t i = 0; i < 65; ++i)
        walk.push_back(i);
    // A draw picks the character at its remainder by 65, so 65 + 64 = 129 leaves 64 and gives '%',
    // and UINT64_MAX leaves 15 and gives 'R'. A one-number source repeats that number, hence eight
    // equal characters.
    const std::vector<DrawCase> cases = {
        {{0}, std::string(8, 'A')},
        {{64}, std::string(8, '%')},
        {{65}, std::string(8, 'A')},
        {{65 + 64}, std::string(8, '%')},
        {{UINT64_MAX}, std::string(8, kAlphabet[UINT64_MAX % 65])},
        {walk, kAlphabet.substr(0, 64)},
    };
    for (const DrawCase& c : cases) {
        SequenceRandom source(c.draws);
        EXPECT_EQ(QuickTools::password(c.password.size(), source), c.password);
    }
    SequenceRandom source(walk);
    // All 65 remainders in order spell the alphabet. The length is above 64 here, which shows that
    // the upper limit belongs to reading the typed argument and not to password() itself.
    EXPECT_EQ(QuickTools::password(65, source), kAlphabet);
    EXPECT_EQ(QuickTools::password(0, source), "");
}

TEST_F(QuickToolsPasswordTest, SeededPasswordsUseTheWholeAlphabetAndNothingElse) {
    SeededRandomSource seeded(42);
    std::set<char> seen;
    // 200 passwords of 64 characters make 12800 draws, about 197 for each character, so a missing
    // one points to a broken pick and not to chance. The fixed seed keeps the result repeatable.
    for (int i = 0; i < 200; ++i) {
        std::string pw = QuickTools::password(64, seeded);
        ASSERT_EQ(pw.size(), 64u);
        for (char c : pw) {
            ASSERT_NE(kAlphabet.find(c), std::string::npos) << c;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 65u);
    // Checked apart from kAlphabet, so adding one of these to both the generator and the constant
    // still fails.
    for (char confusable : std::string("IOl01"))
        EXPECT_EQ(seen.count(confusable), 0u);

    // The same seed gives the same password.
    SeededRandomSource again(42);
    SeededRandomSource first(42);
    EXPECT_EQ(QuickTools::password(20, again), QuickTools::password(20, first));
}

class QuickToolsColourTest : public QuickToolsTest {};

TEST_F(QuickToolsColourTest, ConvertsBetweenHexAndRGB) {
    struct ColourCase {
        std::string input;
        std::string value;
        std::string label;
    };
    // Three-digit hex doubles each digit: F80 becomes ff, 88, 00, which is 255, 136, 0. The label
    // shows the expanded lower-case form, whatever was typed.
    const std::vector<ColourCase> cases = {
        {"#FFF", "rgb(255, 255, 255)", "Hex #ffffff as RGB"},
        {"#ff8800", "rgb(255, 136, 0)", "Hex #ff8800 as RGB"},
        {"#F80", "rgb(255, 136, 0)", "Hex #ff8800 as RGB"},
        {"#000000", "rgb(0, 0, 0)", "Hex #000000 as RGB"},
        {"  #0A141e\t", "rgb(10, 20, 30)", "Hex #0a141e as RGB"},
        {"rgb(255, 136, 0)", "#ff8800", "RGB as hex"},
        {"RGB 10 20 30", "#0a141e", "RGB as hex"},
        {"rgb -10 20 30", "#0a141e", "RGB as hex"}, // the minus sign only separates
        {"rgb(0,0,255)", "#0000ff", "RGB as hex"},
        {"rgb(007, 8, 255)", "#0708ff", "RGB as hex"},
        {"rgb ١ 2 3 4", "#020304", "RGB as hex"}, // a run of other digits is not read
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.input);
        QuickTool expected{c.value, c.label + " · Return to copy", c.value, false};
        EXPECT_EQ(QuickTools::color(c.input), expected);
        // The full answer must equal the direct conversion, so a colour passes through ask()
        // unchanged.
        EXPECT_EQ(ask(c.input), expected);
    }
}

TEST_F(QuickToolsColourTest, OtherTextIsNoColour) {
    // Hex needs exactly three or six ASCII digits straight after the sign. RGB needs exactly three
    // numbers up to 255: 256 is refused, not clamped, and "1.5, 2, 3" holds four runs of digits.
    for (const char* input : {"#ff88", "#ggg", "#", "#fffffff", "# fff", "#ff 880", "#+ff880", "#ﬀf",
                              "rgb(256, 0, 0)", "rgba(1, 2, 3, 0.5)", "rgb(1.5, 2, 3)", "rgb", "rgb 1 2",
                              "rgb 1 2 3 4", "rgb 99999999999999999999999 1 2", "red", "hsl(0, 0%, 0%)"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(QuickTools::color(input), std::nullopt);
    }
}

} // namespace
} // namespace tarvello::testing
