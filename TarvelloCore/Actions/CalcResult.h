#pragma once
// The answer of the calculator and of the unit converter.

#include <string>

namespace tarvello {

struct CalcResult {
    enum class Kind { math, unit };

    double value = 0;    // for a conversion, the converted number before rounding for display
    std::string display; // what the row shows and what is copied
    Kind kind = Kind::math;

    // Numbers compare as numbers (so 0 equals -0, and NaN equals nothing).
    friend bool operator==(const CalcResult&, const CalcResult&) = default;
};

} // namespace tarvello
