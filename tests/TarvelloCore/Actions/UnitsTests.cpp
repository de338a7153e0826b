#include "Actions/Calculator.h"
#include "Actions/Units.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {
namespace {

struct Case {
    std::string input;
    std::optional<std::string> display; // nothing: no conversion
};

// Checks the converter and that the calculator passes its answer on unchanged (or,
// for a phrase that is no conversion, shows no row at all).
void expectTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const std::optional<CalcResult> converted = Units::convert(c.input);
        const std::optional<CalcResult> shown = Calculator::evaluate(c.input);
        if (!c.display) {
            EXPECT_FALSE(converted.has_value()) << "got " << converted->display;
            EXPECT_FALSE(shown.has_value()) << "got " << shown->display;
            continue;
        }
        ASSERT_TRUE(converted.has_value());
        EXPECT_EQ(converted->display, *c.display);
        EXPECT_EQ(converted->kind, CalcResult::Kind::unit);
        EXPECT_EQ(shown, converted);
    }
}

TEST(UnitsTests, Length) {
    expectTable({
        {"5 km to miles", "3.10685596 miles"},
        {"Convert 3 FT to CM", "91.44 cm"},
        {"1,000 m to km", "1 km"},
        {"5km in m", "5,000 m"},
        {"2 m into ft", "6.56167979 ft"},
        {"12\" to cm", "30.48 cm"},
        {"5' to cm", "152.4 cm"},
        {"1 mi to yd", "1,760 yd"},
        {"10 mm as centimetres", "1 centimetres"},
        {"-5 m to cm", "-500 cm"},
        {"1,234.5 m to km", "1.2345 km"},
        {"  1 inch to mm  ", "25.4 mm"},
    });
}

TEST(UnitsTests, MassVolumeTimeDataSpeed) {
    expectTable({
        {"1e3 g to kg", "1 kg"},
        {"1 kg to lb", "2.20462262 lb"},
        {"100 kg in lbs", "220.4622622 lbs"}, // at most ten significant digits
        {"16 oz to lb", "1 lb"},
        {"500 mg to g", "0.5 g"},
        {"1 cup to ml", "236.5882365 ml"},
        {"1 fl oz to ml", "29.57352956 ml"},
        {"2 tbsp to tsp", "6 tsp"},
        {"1 gallon as l", "3.78541178 l"}, // eight decimals
        {"1 day to h", "24 h"},
        {"90 min -> h", "1.5 h"},
        {"1 week to days", "7 days"},
        {"1500 ms to s", "1.5 s"},
        {"1 gb to mb", "1,000 mb"},
        {"1 gib to mib", "1,024 mib"},
        {"1 mb to kib", "976.5625 kib"},
        {"5 m/s to km/h", "18 km/h"},
        {"60 mph to km/h", "96.56064 km/h"},
        {"1 kn to km/h", "1.852 km/h"},
    });
}

TEST(UnitsTests, Temperatures) {
    expectTable({
        {"100 c to f", "212\u00B0F"},
        {"98.6 f in c", "37\u00B0C"},
        {"0 c to k", "273.15 K"},
        {"300 k to c", "26.85\u00B0C"},
        {"-273.15 c to k", "0 K"},
        {"-40 c to f", "-40\u00B0F"},
        {"100 Celsius to Fahrenheit", "212\u00B0F"},
        {"100 \u00B0C to \u00B0F", "212\u00B0F"},
        {"0 kelvin to f", "-459.67\u00B0F"},
        {"-459.67 f to k", "0 K"},
        {"20 c to c", "20\u00B0C"},
        {"-300 c to k", std::nullopt}, // below absolute zero
        {"-1 k to c", std::nullopt},
        {"5 c to m", std::nullopt}, // only one side is a temperature
    });
}

TEST(UnitsTests, PhrasesThatAreNotConversions) {
    expectTable({
        {"5 kg to m", std::nullopt},   // different categories
        {"12 in to cm", std::nullopt}, // "in" is no unit name
        {".5 m to cm", std::nullopt},  // the number begins with a digit or "-"
        {"5 parsecs to m", std::nullopt},
        {"m to cm", std::nullopt},
        {"5 m to", std::nullopt},
        {"5 m to 7", std::nullopt},
        {"5 m", std::nullopt},
    });
}

TEST(UnitsTests, ValueIsTheUnroundedResult) {
    const std::optional<CalcResult> miles = Units::convert("5 km to miles");
    ASSERT_TRUE(miles.has_value());
    EXPECT_EQ(miles->value, 5 * 1000 / 1609.344);

    const std::optional<CalcResult> celsius = Units::convert("98.6 f in c");
    ASSERT_TRUE(celsius.has_value());
    EXPECT_EQ(celsius->value, (98.6 - 32) * 5 / 9 + 273.15 - 273.15);
    EXPECT_EQ(celsius->display, "37\u00B0C");
}

// A comma in the number is a thousands separator only; a decimal comma is not
// read as one ("1,5 m" is not 15 m).
TEST(UnitsTests, DecimalCommaIsNotAThousandsSeparator) {
    expectTable({
        {"1,5 m to cm", std::nullopt},
        {"1,50 m to cm", std::nullopt},
        {"1,5000 m to cm", std::nullopt},
        {"1, m to cm", std::nullopt},
        {"1,000,000 mm to km", "1 km"},
        {"12,345.5 g to kg", "12.3455 kg"},
    });
}

// Numbers too large for a double give no answer on either path, and rounding for
// display never turns a large finite result into an infinite one.
TEST(UnitsTests, NonFiniteNumbersGiveNoAnswer) {
    expectTable({
        {"1e400 c to f", std::nullopt},
        {"1e400 k to k", std::nullopt},
        {"-1e400 c to k", std::nullopt},
        {"1e400 m to km", std::nullopt},
        {"1e308 km to mm", std::nullopt},
        {"1e303 c to f", "1.800000e+303\u00B0F"},
        {"1e301 km to mm", "1.000000e+307 mm"},
    });
}

TEST(UnitsTests, TableHasFortyUnitsAndNoSharedNames) {
    const std::vector<Units::Unit>& units = Units::table();
    EXPECT_EQ(units.size(), 40u);
    std::set<std::string> names;
    const std::set<std::string> categories = {"length", "mass", "volume", "time", "data", "speed"};
    for (const Units::Unit& unit : units) {
        EXPECT_TRUE(categories.count(unit.category)) << unit.category;
        EXPECT_GT(unit.toBase, 0);
        for (const std::string& name : unit.names) {
            EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
            EXPECT_FALSE(Units::temperatureCode(name).has_value()) << name;
        }
    }
    // Each category has its base unit.
    for (const char* base : {"m", "g", "l", "s", "b", "m/s"}) {
        bool found = false;
        for (const Units::Unit& unit : units) {
            for (const std::string& name : unit.names)
                found = found || (name == base && unit.toBase == 1);
        }
        EXPECT_TRUE(found) << base;
    }
}

} // namespace
} // namespace tarvello
