#pragma once
// Turns the text typed into the panel into a number when it is a calculation or a
// unit conversion. Pure functions; safe on any thread.

#include "Actions/CalcResult.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::Calculator {

// The answer for a query, or nothing when the text is not a calculation. Unit
// conversions are tried first; a bare number ("42", "1,000") is not offered.
std::optional<CalcResult> evaluate(std::string_view text);

// The display of a number: whole numbers grouped by thousands ("1,234,567"), very
// large or small ones in exponent form ("1.000000e+15"), the rest with at most ten
// significant digits and no trailing zeros ("0.3333333333", "1,234,567.891").
std::string format(double value);

} // namespace tarvello::Calculator
