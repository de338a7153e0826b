#pragma once
// Number reading and rounding shared by the calculator and the unit converter.

#include <optional>
#include <string_view>

namespace tarvello::CalcNumbers {

// Reads a decimal floating-point number written with the ASCII digits: an optional
// sign, digits with at most one "." ("1." and ".5" are accepted, "." is not), and an
// optional exponent ("e", an optional sign, digits). Anything else gives nothing, and
// so does a number too large for a double (a number too small becomes zero).
std::optional<double> readDecimal(std::string_view text);

// The truncation of x plus 0.49999999999999994 carrying the sign of x.
double roundHalfAwayFromZero(double x);

// True when x equals itself rounded half away from zero.
bool isWhole(double x);

// x times `scale`, rounded half away from zero, divided by `scale`. A value so large
// that the scaled number overflows has no fraction left to round and is returned as is.
double roundedTo(double x, double scale);

} // namespace tarvello::CalcNumbers
