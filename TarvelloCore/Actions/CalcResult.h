#pragma once
// The answer of the calculator or of a unit conversion.

#include <string>

namespace tarvello {

struct CalcResult {
    enum class Kind { math, unit };

    double value = 0;    // for a conversion, the converted number before rounding for display
    std::string display; // what the row shows and what Return copies
    Kind kind = Kind::math;

    friend bool operator==(const CalcResult&, const CalcResult&) = default;
};

} // namespace tarvello
