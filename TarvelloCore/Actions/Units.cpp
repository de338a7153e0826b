/*
 * Answers conversion phrases by splitting them with one regular expression into number, source and
 * target. Two temperature names go through kelvin, because their scales differ by an offset; other
 * units are looked up in a table and converted by the ratio of their factors. The phrase is
 * lower-cased first, and the lookups rely on that. Whatever cannot be read or converted gives
 * nothing, so the caller can try another reading.
 */
#include "Actions/Units.h"

#include "Actions/CalcNumbers.h"
#include "Actions/Calculator.h"
#include "Support/Regex.h"
#include "Support/Text.h"

#include <cmath>

namespace tarvello::Units {

namespace {

// The optional word "convert"; the number; an optional space; the source unit,
// as short as the rest allows; " in ", " to ", " as ", " into " or " -> "; the target.
constexpr std::string_view phrasePattern =
    "^(?:convert )?(-?[0-9][0-9,]*\\.?[0-9]*(?:e-?[0-9]+)?) ?([^0-9].*?) (?:in|to|as|into|->) ([^0-9].*)$";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Every comma of the number must be a thousands separator: after a digit and before
// exactly three digits ("1,000", "12,345.5"). A decimal comma ("1,5") is not read.
bool commasAreThousandsSeparators(std::string_view number) {
    // In "12,345.5" the comma at index 2 has digits at 3 to 5 and a point at 6, so it passes. In
    // "1,5" index 1 + 3 is past the end, so the number is refused.
    for (std::size_t i = 0; i < number.size(); ++i) {
        if (number[i] != ',') continue;
        if (i == 0 || !isDigit(number[i - 1])) return false;
        if (i + 3 >= number.size()) return false;
        for (std::size_t k = i + 1; k <= i + 3; ++k) {
            if (!isDigit(number[k])) return false;
        }
        // A fourth digit, as in "1,2345", means the comma does not close a group of three. Another
        // comma here is fine and gets its own check, as in "1,000,000".
        if (i + 4 < number.size() && isDigit(number[i + 4])) return false;
    }
    return true;
}

// The first row with a matching name wins. The pointer refers to the static table, so it stays
// valid after the call and must not be freed.
const Unit* unit(std::string_view name) {
    const std::string lowered = text::lower(name);
    for (const Unit& row : table()) {
        for (const std::string& candidate : row.names) {
            if (text::equal(candidate, lowered)) return &row;
        }
    }
    return nullptr;
}

// Goes from the source scale to kelvin and from there to the target, so each scale needs only one
// step in and one step out. 100 c becomes 373.15 and then 212 for f. The code 'k' needs no step on
// either side.
std::optional<CalcResult> convertTemperature(double number, char from, char to) {
    double kelvin = number;
    if (from == 'c') kelvin = number + 273.15;
    if (from == 'f') kelvin = (number - 32) * 5 / 9 + 273.15;
    // Refuses temperatures below absolute zero: -300 c would be -26.85 K. Written as a negated
    // comparison, the test also catches NaN.
    if (!(kelvin >= 0) || !std::isfinite(kelvin)) return std::nullopt;

    double result = kelvin;
    if (to == 'c') result = kelvin - 273.15;
    if (to == 'f') result = (kelvin - 273.15) * 9 / 5 + 32;
    if (!std::isfinite(result)) return std::nullopt;

    // Only the shown text is rounded, which hides the noise left by adding and subtracting 273.15.
    // The result itself keeps its full precision.
    std::string display = Calculator::format(CalcNumbers::roundedTo(result, 1e6));
    if (to == 'k') {
        display += " K";
    } else {
        display += "\u00B0";
        // Turns the lower-case code into its capital letter, 'c' into 'C'.
        display += static_cast<char>(to - 'a' + 'A');
    }
    return CalcResult{result, display, CalcResult::Kind::unit};
}

} // namespace

// Factors are relative to the base unit of their own category, the one with factor 1, so they can
// only be compared within a category. Names must be lower-case, because unit() lower-cases just
// the name it looks up; "MB" and "mb" therefore select the same row. A new category needs no other
// code, as convert() merely compares the category texts.
const std::vector<Unit>& table() {
    static const std::vector<Unit> units = {
        {{"mm", "millimeter", "millimeters", "millimetre", "millimetres"}, 0.001, "length"},
        {{"cm", "centimeter", "centimeters", "centimetre", "centimetres"}, 0.01, "length"},
        {{"m", "meter", "meters", "metre", "metres"}, 1, "length"},
        {{"km", "kilometer", "kilometers", "kilometre", "kilometres"}, 1000, "length"},
        {{"inch", "inches", "\""}, 0.0254, "length"},
        {{"ft", "foot", "feet", "'"}, 0.3048, "length"},
        {{"yd", "yard", "yards"}, 0.9144, "length"},
        {{"mi", "mile", "miles"}, 1609.344, "length"},
        {{"mg", "milligram", "milligrams"}, 0.001, "mass"},
        {{"g", "gram", "grams"}, 1, "mass"},
        {{"kg", "kilogram", "kilograms", "kilo", "kilos"}, 1000, "mass"},
        {{"oz", "ounce", "ounces"}, 28.349523125, "mass"},
        {{"lb", "lbs", "pound", "pounds"}, 453.59237, "mass"},
        {{"ml", "milliliter", "milliliters", "millilitre", "millilitres"}, 0.001, "volume"},
        {{"l", "liter", "liters", "litre", "litres"}, 1, "volume"},
        {{"tsp", "teaspoon", "teaspoons"}, 0.00492892159375, "volume"},
        {{"tbsp", "tablespoon", "tablespoons"}, 0.01478676478125, "volume"},
        {{"floz", "fl oz", "fluid ounce", "fluid ounces"}, 0.0295735295625, "volume"},
        {{"cup", "cups"}, 0.2365882365, "volume"},
        {{"pint", "pints", "pt"}, 0.473176473, "volume"},
        {{"quart", "quarts", "qt"}, 0.946352946, "volume"},
        {{"gal", "gallon", "gallons"}, 3.785411784, "volume"},
        {{"ms", "millisecond", "milliseconds"}, 0.001, "time"},
        {{"s", "sec", "secs", "second", "seconds"}, 1, "time"},
        {{"min", "mins", "minute", "minutes"}, 60, "time"},
        {{"h", "hr", "hrs", "hour", "hours"}, 3600, "time"},
        {{"day", "days"}, 86400, "time"},
        {{"week", "weeks"}, 604800, "time"},
        {{"b", "byte", "bytes"}, 1, "data"},
        {{"kb", "kilobyte", "kilobytes"}, 1000, "data"},
        {{"mb", "megabyte", "megabytes"}, 1000000, "data"},
        {{"gb", "gigabyte", "gigabytes"}, 1000000000, "data"},
        {{"tb", "terabyte", "terabytes"}, 1000000000000, "data"},
        {{"kib", "kibibyte", "kibibytes"}, 1024, "data"},
        {{"mib", "mebibyte", "mebibytes"}, 1048576, "data"},
        {{"gib", "gibibyte", "gibibytes"}, 1073741824, "data"},
        {{"m/s", "mps"}, 1, "speed"},
        {{"km/h", "kph", "kmh"}, 1000.0 / 3600.0, "speed"},
        {{"mph", "mi/h"}, 0.44704, "speed"},
        {{"kn", "knot", "knots"}, 1852.0 / 3600.0, "speed"},
    };
    return units;
}

// Compares the name as given, so callers must lower-case it first, as convert() does.
std::optional<char> temperatureCode(std::string_view name) {
    static const std::vector<std::pair<std::string, char>> names = {
        {"c", 'c'},          {"celsius", 'c'}, {"\u00B0c", 'c'}, {"f", 'f'},
        {"fahrenheit", 'f'}, {"\u00B0f", 'f'}, {"k", 'k'},       {"kelvin", 'k'},
    };
    for (const auto& [key, code] : names) {
        if (text::equal(key, name)) return code;
    }
    return std::nullopt;
}

std::optional<CalcResult> convert(std::string_view input) {
    const std::string s = text::trimSpacesAndTabs(text::lower(input));
    // Static, so the pattern is compiled on the first call and reused.
    static const Regex phrase(phrasePattern);
    // "5 km to miles" yields the groups "5", "km" and "miles"; the space after the number may be
    // missing, as in "5km to miles".
    const std::optional<RegexMatch> match = phrase.firstMatch(s);
    if (!match || match->groups.size() < 4 || !match->groups[1] || !match->groups[2] || !match->groups[3]) {
        return std::nullopt;
    }

    const std::string& numberText = *match->groups[1];
    // Must come before the commas are removed, or "1,5" would be read as 15.
    if (!commasAreThousandsSeparators(numberText)) return std::nullopt;
    const std::optional<double> number = CalcNumbers::readDecimal(text::replaceAll(numberText, ",", ""));
    if (!number) return std::nullopt;

    const std::string source = text::trimSpacesAndTabs(*match->groups[2]);
    const std::string target = text::trimSpacesAndTabs(*match->groups[3]);

    const std::optional<char> fromTemperature = temperatureCode(source);
    const std::optional<char> toTemperature = temperatureCode(target);
    // With only one temperature, as in "5 c to km", the lookup below fails, because the table
    // holds no temperature names.
    if (fromTemperature && toTemperature)
        return convertTemperature(*number, *fromTemperature, *toTemperature);

    const Unit* from = unit(source);
    const Unit* to = unit(target);
    if (!from || !to || from->category != to->category) return std::nullopt;
    // 5 km to miles is 5 * 1000 / 1609.344, about 3.106856.
    const double result = *number * from->toBase / to->toBase;
    if (!std::isfinite(result)) return std::nullopt;
    // The text repeats the target as the user typed it, in lower case, rather than the row's first
    // name.
    return CalcResult{result, Calculator::format(CalcNumbers::roundedTo(result, 1e8)) + " " + target,
                      CalcResult::Kind::unit};
}

} // namespace tarvello::Units
