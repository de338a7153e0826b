#pragma once
// Conversion phrases such as "5 km to miles" or "100 c in f". Reached through the
// calculator, which offers every query here before reading it as arithmetic.

#include "Actions/CalcResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::Units {

// One row of the unit table.
struct Unit {
    std::vector<std::string> names; // every lower-case name that selects the unit
    double toBase = 1;              // how many base units one unit is
    std::string category;           // "length", "mass", "volume", "time", "data" or "speed"
};

// The 40 units (base units: metre, gram, litre, second, byte, metre per second).
// Temperatures are not in it. Built once, on first use.
const std::vector<Unit>& table();

// "c", "f" or "k" for a temperature name ("celsius", "°f", "kelvin", …), else nothing.
std::optional<char> temperatureCode(std::string_view name);

// The answer of kind `unit` for a conversion phrase, or nothing.
std::optional<CalcResult> convert(std::string_view text);

} // namespace tarvello::Units
