#include "Actions/Calculator.h"

#include "Actions/CalcNumbers.h"
#include "Actions/Units.h"
#include "Support/Regex.h"
#include "Support/Text.h"

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace tarvello::Calculator {

namespace {

constexpr std::size_t maxLength = 200; // characters
constexpr int maxDepth = 60;           // nested atoms

constexpr double pi = 3.141592653589793;
constexpr double e = 2.718281828459045;
constexpr double tau = 6.283185307179586;

// One user-perceived character of the text being read.
struct Char {
    std::string text;
    char32_t first = 0;  // its first scalar value
    bool single = false; // it is that one scalar and nothing else
};

std::vector<Char> charsOf(std::string_view s) {
    std::vector<Char> chars;
    for (std::string& g : text::graphemes(s)) {
        const std::u32string scalars = text::toUtf32(g);
        Char c;
        c.first = scalars.empty() ? 0 : scalars.front();
        c.single = scalars.size() == 1;
        c.text = std::move(g);
        chars.push_back(std::move(c));
    }
    return chars;
}

std::string textOf(const std::vector<Char>& chars) {
    std::string s;
    for (const Char& c : chars)
        s += c.text;
    return s;
}

bool is(const Char& c, char32_t scalar) {
    return c.single && c.first == scalar;
}
bool isLetter(const Char& c) {
    return text::isLetter(c.first);
}
bool isNumber(const Char& c) {
    return text::isNumber(c.first);
}

std::optional<double> finite(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// The patterns of every evaluation, compiled on first use and shared by all of them.
struct Patterns {
    Regex whitespace{"\\s+"};
    Regex groupingComma{"(?<=\\d),(?=\\d{3}(\\D|$))"};
    Regex percentOf{"^([0-9.]+) ?% of (.+)$"};
    Regex percentUpDown{"^(.+?) ?([+-]) ?([0-9.]+) ?%$"};
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// One evaluation: the answers already worked out for the sub-texts of percent phrases,
// shared by its recursive steps.
struct Context {
    // Percent phrases nest in two directions (a phrase before "% of", a phrase
    // before "+ n%"), so without remembering answers a long chain of them would
    // be worked out an exponential number of times.
    std::map<std::string, std::optional<double>> known;
};

// The texts of the capture groups of the first match, an empty text for a group
// that took no part; nothing without a match.
std::optional<std::vector<std::string>> firstMatch(const Regex& pattern, std::string_view s) {
    if (!pattern.valid()) return std::nullopt;
    const std::optional<RegexMatch> match = pattern.firstMatch(s);
    if (!match) return std::nullopt;
    std::vector<std::string> groups;
    for (std::size_t i = 1; i < match->groups.size(); ++i)
        groups.push_back(match->groups[i].value_or(""));
    return groups;
}

std::string collapseWhitespace(const std::string& s) {
    std::string out;
    std::size_t at = 0;
    for (const RegexMatch& m : patterns().whitespace.allMatches(s)) {
        out.append(s, at, m.begin - at);
        out += ' ';
        at = m.end;
    }
    out.append(s, at, std::string::npos);
    return out;
}

// Thousands separators: a comma between a digit and exactly three digits that are
// followed by a non-digit or the end ("1,234,567"). Inside the parentheses of a
// function call a comma separates the arguments instead ("max(1,234)" has two), so
// such commas stay. Whether a "(" opens a call is decided the way the parser reads
// the text: it follows a name that is not a constant and not the word "mod".
std::vector<Char> removeGroupingCommas(const std::vector<Char>& chars) {
    const std::size_t n = chars.size();
    std::vector<bool> candidate(n, false);
    {
        const std::string s = textOf(chars);
        std::map<std::size_t, std::size_t> indexAt; // byte offset -> character index
        std::size_t offset = 0;
        for (std::size_t i = 0; i < n; ++i) {
            indexAt[offset] = i;
            offset += chars[i].text.size();
        }
        for (const RegexMatch& m : patterns().groupingComma.allMatches(s)) {
            const auto found = indexAt.find(m.begin);
            if (found != indexAt.end() && is(chars[found->second], ',')) candidate[found->second] = true;
        }
    }

    std::vector<bool> drop(n, false);
    std::vector<bool> parens; // for each open "(": whether it holds the arguments of a call
    const auto inCall = [&] { return !parens.empty() && parens.back(); };
    // Steps over separators that are to go, marking them.
    const auto skip = [&](std::size_t i) {
        while (i < n && candidate[i] && !inCall())
            drop[i++] = true;
        return i;
    };
    const auto isLetterAt = [&](std::size_t i) { return i < n && isLetter(chars[i]); };

    enum class Last { other, number, name };
    Last last = Last::other;
    bool lastNameOpensCall = false;
    std::size_t i = 0;
    while ((i = skip(i)) < n) {
        const Char& c = chars[i];
        if (is(c, ' ')) {
            ++i;
        } else if (is(c, '(')) {
            parens.push_back(last == Last::name && lastNameOpensCall);
            last = Last::other;
            ++i;
        } else if (is(c, ')')) {
            if (!parens.empty()) parens.pop_back();
            last = Last::other;
            ++i;
        } else if (isNumber(c) || is(c, '.')) {
            while ((i = skip(i)) < n && (isNumber(chars[i]) || is(chars[i], '.')))
                ++i;
            if (i < n && is(chars[i], 'e')) {
                std::size_t j = i + 1;
                if (j < n && (is(chars[j], '+') || is(chars[j], '-'))) ++j;
                if (j < n && isNumber(chars[j])) {
                    i = j;
                    while ((i = skip(i)) < n && isNumber(chars[i]))
                        ++i;
                }
            }
            last = Last::number;
        } else if (isLetter(c)) {
            // "mod" not followed by a letter is the remainder operator (or, where an
            // operand is expected, a call to an unknown name that fails either way).
            if (i + 2 < n && is(chars[i], 'm') && is(chars[i + 1], 'o') && is(chars[i + 2], 'd') &&
                !isLetterAt(i + 3)) {
                i += 3;
                last = Last::other;
                continue;
            }
            std::string name;
            while ((i = skip(i)) < n && (isLetter(chars[i]) || isNumber(chars[i])))
                name += chars[i++].text;
            last = Last::name;
            lastNameOpensCall = name != "pi" && name != "e" && name != "tau";
        } else {
            last = Last::other;
            ++i;
        }
    }

    std::vector<Char> kept;
    kept.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!drop[k]) kept.push_back(chars[k]);
    }
    return kept;
}

double factorialOf(double n) {
    double product = 1;
    for (int k = 2; k <= static_cast<int>(n); ++k)
        product *= k;
    return product;
}

// The function table. Names are already lower case; angles are in radians.
std::optional<double> call(const std::string& name, const std::vector<double>& args) {
    const std::size_t count = args.size();
    const auto one = [&](auto f) -> std::optional<double> {
        if (count != 1) return std::nullopt;
        return finite(f(args[0]));
    };
    const auto positive = [&](auto f) -> std::optional<double> {
        if (count != 1 || !(args[0] > 0)) return std::nullopt;
        return finite(f(args[0]));
    };
    const auto unitRange = [&](auto f) -> std::optional<double> {
        if (count != 1 || std::fabs(args[0]) > 1) return std::nullopt;
        return finite(f(args[0]));
    };

    if (name == "sqrt") {
        if (count != 1 || args[0] < 0) return std::nullopt;
        return finite(std::sqrt(args[0]));
    }
    if (name == "abs") return one([](double x) { return std::fabs(x); });
    if (name == "sin") return one([](double x) { return std::sin(x); });
    if (name == "cos") return one([](double x) { return std::cos(x); });
    if (name == "tan") return one([](double x) { return std::tan(x); });
    if (name == "asin") return unitRange([](double x) { return std::asin(x); });
    if (name == "acos") return unitRange([](double x) { return std::acos(x); });
    if (name == "atan") return one([](double x) { return std::atan(x); });
    if (name == "ln") return positive([](double x) { return std::log(x); });
    if (name == "log" || name == "log10") return positive([](double x) { return std::log10(x); });
    if (name == "log2") return positive([](double x) { return std::log2(x); });
    if (name == "exp") return one([](double x) { return std::exp(x); });
    if (name == "round") {
        if (count == 1) return finite(CalcNumbers::roundHalfAwayFromZero(args[0]));
        if (count == 2) {
            const double scale = std::pow(10.0, args[1]);
            return finite(CalcNumbers::roundHalfAwayFromZero(args[0] * scale) / scale);
        }
        return std::nullopt;
    }
    if (name == "floor") return one([](double x) { return std::floor(x); });
    if (name == "ceil") return one([](double x) { return std::ceil(x); });
    if (name == "min" || name == "max") {
        if (count == 0) return std::nullopt;
        double best = args[0];
        for (double x : args) {
            if (name == "min" ? x < best : x > best) best = x;
        }
        return finite(best);
    }
    if (name == "pow") {
        if (count != 2) return std::nullopt;
        return finite(std::pow(args[0], args[1]));
    }
    return std::nullopt;
}

// One recursive-descent reading of a normalised text. Every rule gives a number or
// nothing; nothing fails the whole evaluation.
class Parser {
  public:
    explicit Parser(std::vector<Char> chars) : chars_(std::move(chars)) {}

    // An expression that runs to the end of the text.
    std::optional<double> parseAll() {
        const std::optional<double> value = parseExpression();
        if (!value || peek()) return std::nullopt;
        return value;
    }

  private:
    // Steps over spaces and returns the next character without taking it.
    const Char* peek() {
        while (pos_ < chars_.size() && is(chars_[pos_], ' '))
            ++pos_;
        return pos_ < chars_.size() ? &chars_[pos_] : nullptr;
    }

    bool peekIs(char32_t scalar) {
        const Char* c = peek();
        return c && is(*c, scalar);
    }

    bool isAt(std::size_t index, char32_t scalar) const {
        return index < chars_.size() && is(chars_[index], scalar);
    }
    bool isNumberAt(std::size_t index) const { return index < chars_.size() && isNumber(chars_[index]); }
    bool isLetterAt(std::size_t index) const { return index < chars_.size() && isLetter(chars_[index]); }

    // A word at the position, not followed by a letter; taken when it matches.
    bool matchWord(std::string_view word) {
        peek();
        std::size_t at = pos_;
        for (char c : word) {
            if (!isAt(at, static_cast<unsigned char>(c))) return false;
            ++at;
        }
        if (isLetterAt(at)) return false;
        pos_ = at;
        return true;
    }

    std::optional<double> parseExpression() {
        std::optional<double> value = parseTerm();
        while (value) {
            if (peekIs('+')) {
                ++pos_;
                const std::optional<double> rhs = parseTerm();
                if (!rhs) return std::nullopt;
                value = finite(*value + *rhs);
            } else if (peekIs('-')) {
                ++pos_;
                const std::optional<double> rhs = parseTerm();
                if (!rhs) return std::nullopt;
                value = finite(*value - *rhs);
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> parseTerm() {
        std::optional<double> value = parseUnary();
        while (value) {
            if (peekIs('*')) {
                ++pos_;
                const std::optional<double> rhs = parseUnary();
                if (!rhs) return std::nullopt;
                value = finite(*value * *rhs);
            } else if (peekIs('/')) {
                ++pos_;
                const std::optional<double> rhs = parseUnary();
                if (!rhs || *rhs == 0) return std::nullopt;
                value = finite(*value / *rhs);
            } else if (matchWord("mod")) {
                const std::optional<double> rhs = parseUnary();
                if (!rhs || *rhs == 0) return std::nullopt;
                value = finite(std::fmod(*value, *rhs));
            } else if (const Char* c = peek(); c && (is(*c, '(') || isLetter(*c))) {
                // An implicit product: "2pi", "2(3+4)", "3 sqrt(4)".
                std::optional<double> factor = parsePostfix();
                if (!factor) return std::nullopt;
                if (peekIs('^')) {
                    ++pos_;
                    const std::optional<double> exponent = parseUnary();
                    if (!exponent) return std::nullopt;
                    factor = finite(std::pow(*factor, *exponent));
                    if (!factor) return std::nullopt;
                }
                value = finite(*value * *factor);
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> parseUnary() {
        if (peekIs('-')) {
            ++pos_;
            const std::optional<double> value = parseUnary();
            if (!value) return std::nullopt;
            return -*value;
        }
        if (peekIs('+')) {
            ++pos_;
            return parseUnary();
        }
        return parsePower();
    }

    std::optional<double> parsePower() {
        const std::optional<double> base = parsePostfix();
        if (!base) return std::nullopt;
        if (!peekIs('^')) return base;
        ++pos_;
        const std::optional<double> exponent = parseUnary();
        if (!exponent) return std::nullopt;
        return finite(std::pow(*base, *exponent));
    }

    std::optional<double> parsePostfix() {
        std::optional<double> value = parseAtom();
        while (value) {
            if (peekIs('%')) {
                ++pos_;
                value = *value / 100;
            } else if (peekIs('!')) {
                ++pos_;
                const double n = *value;
                if (!(n >= 0 && n <= 170) || !CalcNumbers::isWhole(n)) return std::nullopt;
                value = finite(factorialOf(n));
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> parseAtom() {
        if (depth_ + 1 > maxDepth) return std::nullopt;
        ++depth_;
        const std::optional<double> value = parseAtomBody();
        --depth_;
        return value;
    }

    std::optional<double> parseAtomBody() {
        const Char* c = peek();
        if (!c) return std::nullopt;
        if (is(*c, '(')) {
            ++pos_;
            const std::optional<double> value = parseExpression();
            if (!value || !peekIs(')')) return std::nullopt;
            ++pos_;
            return value;
        }
        if (isNumber(*c) || is(*c, '.')) return parseNumber();
        if (isLetter(*c)) {
            std::string name;
            while (pos_ < chars_.size() && (isLetter(chars_[pos_]) || isNumber(chars_[pos_]))) {
                name += chars_[pos_++].text;
            }
            if (name == "pi") return pi;
            if (name == "e") return e;
            if (name == "tau") return tau;
            if (!peekIs('(')) return std::nullopt;
            ++pos_;
            std::vector<double> args;
            if (peekIs(')')) {
                ++pos_;
            } else {
                while (true) {
                    const std::optional<double> arg = parseExpression();
                    if (!arg) return std::nullopt;
                    args.push_back(*arg);
                    if (peekIs(',')) {
                        ++pos_;
                    } else if (peekIs(')')) {
                        ++pos_;
                        break;
                    } else {
                        return std::nullopt;
                    }
                }
            }
            return call(name, args);
        }
        return std::nullopt;
    }

    // Digits (any Unicode number character) and one ".", then an exponent when "e"
    // is followed by a number character or by a sign and a number character.
    std::optional<double> parseNumber() {
        std::string collected;
        bool point = false;
        while (pos_ < chars_.size() && (isNumber(chars_[pos_]) || is(chars_[pos_], '.'))) {
            if (is(chars_[pos_], '.')) {
                if (point) return std::nullopt;
                point = true;
            }
            collected += chars_[pos_++].text;
        }
        if (isAt(pos_, 'e')) {
            std::size_t at = pos_ + 1;
            if (isAt(at, '+') || isAt(at, '-')) ++at;
            if (isNumberAt(at)) {
                for (std::size_t k = pos_; k < at; ++k)
                    collected += chars_[k].text;
                pos_ = at;
                while (isNumberAt(pos_))
                    collected += chars_[pos_++].text;
            }
        }
        return CalcNumbers::readDecimal(collected);
    }

    std::vector<Char> chars_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

std::optional<double> evaluateMath(Context& context, const std::string& input);

std::optional<double> evaluateMathUncached(Context& context, const std::string& input) {
    std::string s = text::lower(input);
    s = text::replaceAll(s, "\u00D7", "*");
    s = text::replaceAll(s, "\u00F7", "/");
    s = text::replaceAll(s, "\u2212", "-");
    s = text::replaceAll(s, "\u03C0", "pi");
    // White space first: it only turns runs of non-digits into one non-digit, which
    // changes nothing for the thousands rule.
    s = collapseWhitespace(s);
    std::vector<Char> chars = removeGroupingCommas(charsOf(s));
    s = textOf(chars);

    if (const auto groups = firstMatch(patterns().percentOf, s)) {
        const std::optional<double> percent = CalcNumbers::readDecimal((*groups)[0]);
        const std::optional<double> of = evaluateMath(context, (*groups)[1]);
        if (percent && of) return finite(*percent * *of / 100);
    }
    if (const auto groups = firstMatch(patterns().percentUpDown, s)) {
        const std::optional<double> base = evaluateMath(context, (*groups)[0]);
        const std::optional<double> percent = CalcNumbers::readDecimal((*groups)[2]);
        if (base && percent) {
            const double factor = (*groups)[1] == "+" ? *percent / 100 + 1 : *percent / -100 + 1;
            return finite(factor * *base);
        }
    }
    return Parser(std::move(chars)).parseAll();
}

std::optional<double> evaluateMath(Context& context, const std::string& input) {
    if (const auto found = context.known.find(input); found != context.known.end()) return found->second;
    const std::optional<double> value = evaluateMathUncached(context, input);
    context.known.emplace(input, value);
    return value;
}

// Puts "," before every further group of three digits, counted from the right.
std::string grouped(std::string_view digits) {
    std::string sign;
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.remove_prefix(1);
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return sign + out;
}

// printf-style conversions that never depend on the process locale.
std::string printed(double value, std::chars_format style, int precision) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, style, precision);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

// The eleven operator characters; the minus sign U+2212 counts as well, since the
// normalisation reads it as "-".
bool hasOperatorOrLetter(std::string_view s) {
    static const std::u32string operators = U"+-*/^%!\u00D7\u00F7()\u2212";
    for (const Char& c : charsOf(s)) {
        if (isLetter(c)) return true;
        if (c.single && operators.find(c.first) != std::u32string::npos) return true;
    }
    return false;
}

} // namespace

std::optional<CalcResult> evaluate(std::string_view input) {
    const std::string trimmed = text::trimSpacesAndTabs(input);
    if (trimmed.empty() || text::graphemeCount(trimmed) > maxLength) return std::nullopt;
    if (std::optional<CalcResult> conversion = Units::convert(trimmed)) return conversion;

    Context context;
    const std::optional<double> value = evaluateMath(context, trimmed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (!hasOperatorOrLetter(trimmed)) return std::nullopt;
    return CalcResult{*value, format(*value), CalcResult::Kind::math};
}

std::string format(double value) {
    const double magnitude = std::fabs(value);
    if (CalcNumbers::isWhole(value) && magnitude < 1e15)
        return grouped(printed(value, std::chars_format::fixed, 0));
    if (magnitude >= 1e15 || magnitude < 1e-6) return printed(value, std::chars_format::scientific, 6);

    std::string s = printed(value, std::chars_format::general, 10);
    if (s.find('e') != std::string::npos) s = printed(value, std::chars_format::fixed, 8);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    const std::size_t point = s.find('.');
    if (point == std::string::npos) return grouped(s);
    return grouped(std::string_view(s).substr(0, point)) + "." + s.substr(point + 1);
}

} // namespace tarvello::Calculator
