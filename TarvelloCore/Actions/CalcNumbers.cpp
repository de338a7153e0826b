/*
 * Turns decimal text into a double and rounds doubles. readDecimal() checks the text against its
 * own grammar in one forward pass, rebuilds it in a form std::from_chars accepts and leaves the
 * conversion to that; only for an out-of-range result does it work out the magnitude itself.
 * isWhole() and roundedTo() both build on roundHalfAwayFromZero(), so they agree on what rounding
 * means.
 */
#include "Actions/CalcNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace tarvello::CalcNumbers {

namespace {

// ASCII only: the calculator's parser also collects other Unicode number characters, and
// readDecimal() then refuses the text.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<double> readDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t wholeBegin = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::string_view whole = text.substr(wholeBegin, i - wholeBegin);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionBegin = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fraction = text.substr(fractionBegin, i - fractionBegin);
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    std::string_view exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t exponentBegin = ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t digitsBegin = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // "2e" and "2e+" are refused, not read as 2.
        if (i == digitsBegin) return std::nullopt;
        exponent = text.substr(exponentBegin, i - exponentBegin);
    }
    if (i != text.size()) return std::nullopt;

    // from_chars takes no leading "+", so the text is respelled: "+.5e+3" becomes "0.5e3".
    std::string normal;
    normal.reserve(text.size() + 4);
    if (negative) normal += '-';
    normal += whole.empty() ? std::string_view("0") : whole;
    if (!fraction.empty()) {
        normal += '.';
        normal += fraction;
    }
    if (!exponent.empty()) {
        normal += 'e';
        normal += exponent.front() == '+' ? exponent.substr(1) : exponent;
    }

    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (error == std::errc() && end == normal.data() + normal.size()) {
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    // from_chars leaves `value` unchanged on this error, so it cannot tell overflow from
    // underflow.
    if (error != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: too large (nothing) or too small (zero). The decimal exponent of
    // the first significant digit tells which.
    long long exponentValue = 0;
    {
        std::string_view digits = exponent;
        bool exponentNegative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            exponentNegative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        for (char c : digits) {
            // The cap keeps a very long exponent from overflowing the integer.
            exponentValue = std::min<long long>(exponentValue * 10 + (c - '0'), 1'000'000'000LL);
        }
        if (exponentNegative) exponentValue = -exponentValue;
    }
    // The power of ten of the first non-zero digit: 2 for "123", -3 for ".004".
    long long leading = 0;
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    if (firstNonZero != std::string_view::npos) {
        leading = static_cast<long long>(whole.size() - firstNonZero) - 1;
    } else {
        const std::size_t inFraction = fraction.find_first_not_of('0');
        if (inFraction == std::string_view::npos) return negative ? -0.0 : 0.0;
        leading = -static_cast<long long>(inFraction) - 1;
    }
    // The sign is enough, as the number is known to be out of range: "1e400" gives 0 + 400, so
    // nothing; "0.001e-400" gives -3 - 400, so zero.
    if (leading + exponentValue >= 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

double roundHalfAwayFromZero(double x) {
    // The constant is the largest double below 0.5. Adding 0.5 itself would lift
    // 0.49999999999999994 to 1; this way it gives 0, while 2.5 still gives 3 and -2.5 gives -3.
    return std::trunc(x + std::copysign(0.49999999999999994, x));
}

bool isWhole(double x) {
    return x == roundHalfAwayFromZero(x);
}

double roundedTo(double x, double scale) {
    // `scale` is a factor, not a count of digits, and must not be zero: 3.14159 with 100 becomes
    // 314.159, then 314, then 3.14.
    const double scaled = x * scale;
    if (!std::isfinite(scaled)) return x;
    return roundHalfAwayFromZero(scaled) / scale;
}

} // namespace tarvello::CalcNumbers
