/*
 * Checks the calculator by feeding it typed text and comparing the displayed answer, or the lack
 * of one, with tables worked out by hand. The tables go through one shared helper that calls
 * Calculator::evaluate, while number formatting and the unrounded value are also compared
 * directly. The later tests build their input in code to reach the limits on length, nesting and
 * magnitude. The last one makes random expression trees, writes them as text and compares the
 * evaluator with a direct walk of the same tree.
 */
#include "Actions/Calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvello {
namespace {

struct Case {
    std::string input;
    std::optional<std::string> display; // nothing: no calculation row
};

// Runs the rows in order and expects the math kind for each answer, so a unit conversion cannot be
// listed in these tables.
void expectTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const std::optional<CalcResult> result = Calculator::evaluate(c.input);
        if (!c.display) {
            // The message is only built when the expectation fails, which is when result holds a
            // value, so reading display here is valid.
            EXPECT_FALSE(result.has_value()) << "got " << result->display;
            continue;
        }
        // A failed ASSERT returns from this helper alone: the remaining rows are skipped, but the
        // calling test goes on. It also requires the helper to return void.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->display, *c.display);
        EXPECT_EQ(result->kind, CalcResult::Kind::math);
    }
}

// nested(2, "1") gives "((1))". The text grows by two characters per level, so 60 levels around
// "1" are 121 characters, well below the length limit, and only the depth can reject them.
std::string nested(int parentheses, const std::string& inner) {
    return std::string(parentheses, '(') + inner + std::string(parentheses, ')');
}

// Several rows tell apart two possible groupings. Power groups to the right, so 2^3^2 is 2^9 = 512
// and not 8^2 = 64, and it binds tighter than a leading minus, so -2^2 is -(2^2) = -4. Subtraction
// and division group to the left: 10 - 4 - 3 is 6 - 3 = 3. The remainder binds tighter than "+",
// so 2 + 3 mod 2 is 2 + 1 = 3, and it takes the sign of the left operand, so -7 mod 3 is -1.
TEST(CalculatorTests, ArithmeticAndPrecedence) {
    expectTable({
        {"2 + 2", "4"},           {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},    {"10 - 4 - 3", "3"},
        {"7 / 2", "3.5"},         {"8 / 2 / 2", "2"},
        {"1/2pi", "1.570796327"}, // (1/2)·π: the implicit product binds like "*"
        {"2^10", "1,024"},        {"-2^2", "-4"},
        {"2^3^2", "512"},         {"2^-1", "0.5"},
        {"2*-3", "-6"},           {"--3 + 1", "4"},
        {"+5 - 1", "4"},          {"5 mod 3", "2"},
        {"5mod3", "2"},           {"-7 mod 3", "-1"},
        {"7.5 mod 2", "1.5"},     {"2 + 3 mod 2", "3"},
        {"6 \u00D7 7", "42"},     {"8 \u00F7 2", "4"},
        {"5 \u2212 3", "2"}, // the minus sign counts as an operator
        {"2\t+\t3", "5"},         {"2\n+ 3", "5"},
        {"1.5 + 1.", "2.5"},      {".5 + .5", "1"},
        {"2e3 + 1", "2,001"},     {"2e-3 * 1", "0.002"},
        {"2e+3 * 1", "2,000"},    {"0 * -1", "-0"}, // negative zero keeps its sign
    });
}

// A lone number is no calculation, even with thousands separators, since the answer would only
// repeat the input. Other rows parse but have no finite real result: a zero divisor, also when
// written as -0, a fractional power of a negative number, and an overflow. "5 modulo 3" fails
// although "5mod3" works, because the letters after "mod" make it another word.
TEST(CalculatorTests, TextsThatAreNotCalculations) {
    expectTable({
        {"", std::nullopt},           {"   ", std::nullopt},        {"42", std::nullopt},
        {"3.14", std::nullopt},       {"1,000", std::nullopt},      {"hello", std::nullopt},
        {"1 +", std::nullopt},        {"(1 + 2", std::nullopt},     {"1 + 2)", std::nullopt},
        {"()", std::nullopt},         {"1.2.3 + 1", std::nullopt},  {". + 1", std::nullopt},
        {"10 / 0", std::nullopt},     {"10 / -0", std::nullopt},    {"5 mod 0", std::nullopt},
        {"5 modulo 3", std::nullopt}, {"(-8)^(1/3)", std::nullopt}, {"1e308 * 10", std::nullopt},
        {"\u0663 + 1", std::nullopt}, // a numeral other than the ASCII digits
    });
}

// Postfix operators can be stacked: 3!! is (3!)! = 6! = 720, not a double factorial. Factorials
// need a whole number that is not negative, and 170! is the largest that fits in a double. After
// "*" a percentage is simply divided by 100, so 200 * 5% is 200 * 0.05 = 10.
TEST(CalculatorTests, PostfixOperators) {
    expectTable({
        {"50%", "0.5"},
        {"200 * 5%", "10"},
        {"3!", "6"},
        {"3!!", "720"},
        {"0!", "1"},
        {"170!", "7.257416e+306"},
        {"171!", std::nullopt},
        {"2.5!", std::nullopt},
        {"(-1)!", std::nullopt},
    });
}

// Names ignore case, and a call needs its parentheses and a fitting number of arguments. "log" is
// base 10 while "ln" is the natural logarithm. round moves halves away from zero, so -2.5 becomes
// -3, and takes the number of decimals as an optional second argument. Arguments outside a
// function's domain give no answer instead of showing a NaN or an infinity.
TEST(CalculatorTests, Functions) {
    expectTable({
        {"sqrt(16)", "4"},
        {"sqrt(-1)", std::nullopt},
        {"abs(-3)", "3"},
        {"sin(0)", "0"},
        {"cos(0)", "1"},
        {"tan(0)", "0"},
        {"asin(1)", "1.570796327"},
        {"asin(2)", std::nullopt},
        {"acos(1)", "0"},
        {"acos(-2)", std::nullopt},
        {"atan(1)", "0.7853981634"},
        {"ln(e)", "1"},
        {"ln(0)", std::nullopt},
        {"log(1000)", "3"},
        {"log(-1)", std::nullopt},
        {"log10(100)", "2"},
        {"log2(8)", "3"},
        {"exp(0)", "1"},
        {"exp(1000)", std::nullopt},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(3.14159, 2)", "3.14"},
        {"floor(-1.5)", "-2"},
        {"ceil(1.2)", "2"},
        {"min()", std::nullopt},
        {"max(3, 9, 4)", "9"},
        {"min(3, -9)", "-9"},
        {"pow(2, 0.5)", "1.414213562"},
        {"pow(2)", std::nullopt},
        {"sqrt()", std::nullopt},
        {"sqrt(4, 9)", std::nullopt},
        {"max(1,)", std::nullopt},
        {"foo(1)", std::nullopt},
        {"sqrt 4", std::nullopt},
        {"SQRT(16) + PI", "7.141592654"},
    });
}

// Power binds tighter than the implicit product: 2(3)^2 is 2 * 9 = 18, not 6^2 = 36, and 2pi^2
// squares only pi. An unknown name such as "ex" rejects the whole text; it is not split into "e"
// and a rest.
TEST(CalculatorTests, ConstantsAndImplicitProducts) {
    expectTable({
        {"pi", "3.141592654"},
        {"\u03C0", "3.141592654"},
        {"e", "2.718281828"},
        {"tau", "6.283185307"},
        {"2\u03C0", "6.283185307"},
        {"2pi", "6.283185307"},
        {"2 e", "5.436563657"},
        {"2e", "5.436563657"}, // no exponent digits follow, so "e" is the constant
        {"2(3+4)", "14"},
        {"(1+2)(3+4)", "21"},
        {"3 sqrt(4)", "6"},
        {"2(3)^2", "18"},
        {"2pi^2", "19.7392088"},
        {"e(2)", "5.436563657"},  // a constant is never a call
        {"(1+2)3", std::nullopt}, // a number never starts an implicit product
        {"2 sqrt 4", std::nullopt},
        {"2ex", std::nullopt},
    });
}

// After "+" or "-" a percentage is taken of the whole total to its left: 1 + 2 + 10% is 3 + 0.3 =
// 3.3. "of" applies to the whole sum on its right, so 10% of 2 + 3 is 0.1 * 5 = 0.5, and chained
// phrases multiply: 0.5 * 0.2 * 1000 = 100.
TEST(CalculatorTests, PercentPhrases) {
    expectTable({
        {"20% of 150", "30"},
        {"20 % of 150", "30"},
        {"100 + 10%", "110"},
        {"100+10%", "110"},
        {"100 - 10%", "90"},
        {"80 - 25%", "60"},
        {"1 + 2 + 10%", "3.3"},
        {"50% of 20% of 1000", "100"},
        {"10% of 2 + 3", "0.5"},
        {"1,000 + 10%", "1,100"},
        {"20% of 1,000", "200"},
        {"1.2.3% of 5", std::nullopt},
    });
}

// A comma is accepted in a number only if exactly three digits follow it in the group. Any other
// grouping rejects the text; the comma is neither ignored nor read as a decimal point.
TEST(CalculatorTests, ThousandsSeparators) {
    expectTable({
        {"1,234 + 1", "1,235"},
        {"1,234,567 + 1", "1,234,568"},
        {"1,234.5 * 2", "2,469"},
        {"1,5 + 1", std::nullopt},
        {"1,2345 + 1", std::nullopt},
        {"12,34 + 1", std::nullopt},
    });
}

// A comma inside the parentheses of a function call separates the arguments; the
// thousands rule applies everywhere else.
TEST(CalculatorTests, CommasBetweenFunctionArgumentsAreNotThousandsSeparators) {
    // The same characters mean different things by position: max(1,234) compares 1 with 234, while
    // 1,000 outside the call is one thousand. The percent rows check that this also holds when a
    // call is part of a phrase: 234 + 23.4 = 257.4.
    expectTable({
        {"max(1,234)", "234"},
        {"pow(2,100)", "1.267651e+30"},
        {"min(1,234,567)", "1"},
        {"round(3.14159,2)", "3.14"},
        {"max(1, (2,345))", "2,345"}, // grouping parentheses inside a call
        {"2 * 1,000 + max(1,234)", "2,234"},
        {"e(1,000)", "2,718.281828"},      // a constant before "(" makes no call
        {"5 mod (1,234)", "5"},            // neither does the remainder word
        {"sqrt(1,000,000)", std::nullopt}, // three arguments
        {"max(1,234) + 10%", "257.4"},
        {"10% of max(1,234)", "23.4"},
    });
}

// Magnitudes from 1e-6 up to but not including 1e15 are written out with grouped digits; beyond
// these bounds the scientific form with six decimals is used. Rounding hides binary residue, so
// 0.1 + 0.2 shows 0.3. Fractions mostly show ten significant digits, but 12345678901.25 keeps both
// decimals, so ten is no upper limit for large numbers.
TEST(CalculatorTests, DisplayRounding) {
    expectTable({
        {"1/3", "0.3333333333"},
        {"1234567.891 * 1", "1,234,567.891"},
        {"0.00001234 * 1", "0.00001234"},
        {"0.000001 * 1", "0.000001"},
        {"0.1 + 0.2", "0.3"},
        {"1e20 + 1", "1.000000e+20"},
        {"1/3e7", "3.333333e-08"},
        {"1e15 * 1", "1.000000e+15"},
        {"999999999999999 * 1", "999,999,999,999,999"},
        {"2^60", "1.152922e+18"},
        {"1e-7 * 1", "1.000000e-07"},
        {"-1234 * 1", "-1,234"},
        {"12345678901.25 * 1", "12,345,678,901.25"},
    });
}

TEST(CalculatorTests, FormatTable) {
    // Calls format without the parser, which allows values such as a plain 7 that evaluate would
    // not answer. The pairs 999999999999999 and 1e15, and 1e-6 and 9.99e-7, sit on either side of
    // the switch to scientific form. Negative values switch at the same magnitude. 0.99999999999
    // rounds up to 1 and must then lose its decimal point.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"},
        {-0.0, "-0"},
        {7, "7"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-1234567, "-1,234,567"},
        {999999999999999, "999,999,999,999,999"},
        {1e15, "1.000000e+15"},
        {-1e15, "-1.000000e+15"},
        {1.152921504606847e18, "1.152922e+18"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {1.0 / 3, "0.3333333333"},
        {3.141592653589793, "3.141592654"},
        {1e-6, "0.000001"},
        {9.99e-7, "9.990000e-07"},
        {0.00001234, "0.00001234"},
        {12345678901.25, "12,345,678,901.25"},
        {-12345.678, "-12,345.678"},
        {0.99999999999, "1"},
        {123456.5, "123,456.5"},
    };
    for (const auto& [value, display] : cases) {
        EXPECT_EQ(Calculator::format(value), display) << value;
    }
}

TEST(CalculatorTests, ResultCarriesValueAndKind) {
    // White space around the text is ignored.
    const std::optional<CalcResult> result = Calculator::evaluate("  2 + 2  ");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (CalcResult{4, "4", CalcResult::Kind::math}));

    const std::optional<CalcResult> third = Calculator::evaluate("1/3");
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->value, 1.0 / 3); // the value is not rounded for display

    // Unit conversions come from the same entry point, with the unit in the display text and only
    // the number in value.
    const std::optional<CalcResult> conversion = Calculator::evaluate("3 km in m");
    ASSERT_TRUE(conversion.has_value());
    EXPECT_EQ(*conversion, (CalcResult{3000, "3,000 m", CalcResult::Kind::unit}));
}

TEST(CalculatorTests, LengthAndNestingLimits) {
    // 59 parentheses around a number are 60 nested atoms: the deepest allowed.
    expectTable({
        {nested(59, "1"), "1"},
        {nested(60, "1"), std::nullopt},
        {nested(58, "sqrt(4)"), "2"},
        {nested(59, "sqrt(4)"), std::nullopt},
    });

    // Starts at one character and grows by two, so it stops at exactly 199: one hundred ones
    // joined by 99 plus signs, with the sum 100. Appending "1" turns the last term into 11, hence
    // 99 + 11 = 110.
    std::string longest = "1";
    while (longest.size() < 199)
        longest += "+1";
    ASSERT_EQ(longest.size(), 199u);
    expectTable({
        {longest, "100"},
        {longest + " ", "100"},         // trimmed first
        {longest + "1", "110"},         // 200 characters
        {longest + "+1", std::nullopt}, // 201 characters
    });

    // The limit counts user-perceived characters, not bytes ("\u00D7" takes two).
    std::string product = "1";
    // Gives 199 characters but 298 bytes, so a limit counted in bytes would already reject the
    // accepted row. The escape takes exactly four hex digits, which leaves the final 1 as a digit
    // of its own. Appending "0" makes the last factor 10.
    for (int i = 0; i < 99; ++i)
        product += "\u00D71";
    expectTable({{product + "0", "10"}, {product + "+1", std::nullopt}});
}

// Numbers or results too large for a double give no answer, wherever they appear.
TEST(CalculatorTests, NonFiniteNumbersAndResultsGiveNoAnswer) {
    // Testing only the final result would not be enough: 1/1e400 would become 1/infinity = 0,
    // which is finite. Numbers and intermediate results therefore have to be finite too.
    expectTable({
        {"1e400 + 1", std::nullopt},
        {"1/1e400", std::nullopt},
        {"1e400 - 1e400", std::nullopt},
        {"1/(1e308*10)", std::nullopt},
        {"0 * 1e400", std::nullopt},
        {"200% of 1e308", std::nullopt},
        {"1e-400 + 1", "1"}, // a number too small is zero
    });
}

// Percent phrases nest both ways; a long chain of them that fails must not take an
// exponential number of steps.
TEST(CalculatorTests, LongChainOfPercentPhrasesFinishes) {
    // The parenthesis is never closed, so every way of reading the chain has to fail.
    std::string chain;
    for (int i = 0; i < 14; ++i)
        chain += "1% of ";
    chain += "(";
    for (int i = 0; i < 14; ++i)
        chain += " + 1%";
    // The chain has 14 * 6 + 1 + 14 * 5 = 155 characters. This makes sure that the parser rejects
    // it and not the length check.
    ASSERT_LE(chain.size(), 200u);
    EXPECT_FALSE(Calculator::evaluate(chain).has_value());

    // The valid counterpart: 1024 + 100% is 2048, and halving it ten times gives 2.
    std::string good;
    for (int i = 0; i < 10; ++i)
        good += "50% of ";
    good += "1024 + 100%";
    expectTable({{good, "2"}});
}

// Random expressions over + - * / and unary minus, written with the fewest
// parentheses the precedence rules allow (and sometimes more), must give exactly
// the value of the same tree worked out directly.
class ExpressionTree {
  public:
    // make and write draw from the same generator, so adding, removing or reordering a draw
    // changes all the expressions that follow.
    explicit ExpressionTree(unsigned seed) : random_(seed) {}

    // A number has no children, a negation uses only left, and the other operators need both.
    struct Node {
        char op = 0; // 0 for a number, 'n' for negation, else the operator
        double number = 0;
        std::unique_ptr<Node> left, right;
    };

    // At depth 0 only the two number picks remain, which ends the recursion. Above that, picks 0
    // and 1 are numbers, 2 is a negation and 3 to 6 index the operator string, so 5 gives "*".
    std::unique_ptr<Node> make(int depth) {
        auto node = std::make_unique<Node>();
        const int pick = std::uniform_int_distribution<int>(0, depth <= 0 ? 1 : 6)(random_);
        if (pick <= 1) {
            const int whole = std::uniform_int_distribution<int>(0, 99)(random_);
            // Whole numbers and quarters are exact in binary and short enough to be displayed
            // without rounding, so the written text reads back as the same double.
            node->number = pick == 0 ? whole : whole + 0.25;
        } else if (pick == 2) {
            node->op = 'n';
            node->left = make(depth - 1);
        } else {
            node->op = "+-*/"[pick - 3];
            node->left = make(depth - 1);
            node->right = make(depth - 1);
        }
        return node;
    }

    // The reference result. A division by zero anywhere empties the whole result, matching the
    // evaluator, which then gives no answer.
    static std::optional<double> value(const Node& node) {
        if (node.op == 0) return node.number;
        const std::optional<double> left = value(*node.left);
        if (!left) return std::nullopt;
        if (node.op == 'n') return -*left;
        const std::optional<double> right = value(*node.right);
        if (!right) return std::nullopt;
        switch (node.op) {
        case '+':
            return *left + *right;
        case '-':
            return *left - *right;
        case '*':
            return *left * *right;
        default:
            // A negative zero also equals 0 here. The explicit optional is needed because nullopt
            // and a double have no common type.
            return *right == 0 ? std::nullopt : std::optional<double>(*left / *right);
        }
    }

    // Works from the operator down, adding parentheses where the text would otherwise be read as a
    // different tree.
    std::string write(const Node& node) {
        if (node.op == 0) return Calculator::format(node.number);
        if (node.op == 'n')
            return "-" + wrap(*node.left, node.left->op != 0); // a number as it is, else in parentheses
        const bool additive = node.op == '+' || node.op == '-';
        // Only a sum or difference to the left of "*" or "/" needs them, as in (2 + 3) * 4; equal
        // precedence already groups to the left.
        const bool leftNeeds = !additive && isAdditive(*node.left);
        // On the right, equal precedence needs them too: 8/(4/2) is 4, but 8/4/2 is 1. This also
        // applies to "+" and "*", since regrouping them can change the last bits of a double.
        const bool rightNeeds = additive ? isAdditive(*node.right) : isBinary(*node.right);
        return wrap(*node.left, leftNeeds) + space() + node.op + space() + wrap(*node.right, rightNeeds);
    }

  private:
    static bool isAdditive(const Node& n) { return n.op == '+' || n.op == '-'; }
    // Negation is left out because a unary minus may directly follow an operator, as in 2*-3.
    static bool isBinary(const Node& n) { return n.op != 0 && n.op != 'n'; }

    std::string space() { return std::uniform_int_distribution<int>(0, 2)(random_) == 0 ? " " : ""; }

    // About one time in six adds parentheses that are not needed, which must not change the value.
    std::string wrap(const Node& node, bool needed) {
        if (needed || std::uniform_int_distribution<int>(0, 5)(random_) == 0) return "(" + write(node) + ")";
        return write(node);
    }
    std::mt19937 random_;
};

TEST(CalculatorTests, RandomExpressionsFollowPrecedence) {
    ExpressionTree trees(20240611);
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        const auto tree = trees.make(4);
        // A lone number is not a calculation and would get no answer.
        if (tree->op == 0) continue;
        const std::string written = trees.write(*tree);
        // The text is plain ASCII, so its byte size equals the character count that the limit
        // uses.
        if (written.size() > 200) continue;
        SCOPED_TRACE(written);
        const std::optional<double> expected = ExpressionTree::value(*tree);
        const std::optional<CalcResult> result = Calculator::evaluate(written);
        if (!expected) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        // Exact equality on purpose: the evaluator has to perform the same double operations in
        // the same order as the tree.
        EXPECT_EQ(result->value, *expected);
        ++checked;
    }
    // Guards against a test that passes because nearly all trees were skipped or divided by zero.
    EXPECT_GT(checked, 150);
}

} // namespace
} // namespace tarvello
