/*
 * Checks that EnergyPolicy turns an EnergyState into Run, AppsOnly or Pause with the right reason,
 * and that heat is considered before power saver mode, and power saver mode before a low battery.
 * The reasons are translated, so the fixture sets English before each of its tests and again
 * afterwards, because one test switches the language. The raw thermal values and the defaults of
 * EnergyState involve no text and are tested without the fixture.
 */
#include "Indexing/EnergyPolicy.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using EnergyPolicy::AppsOnly;
using EnergyPolicy::Pause;
using EnergyPolicy::Verdict;
using Thermal = EnergyState::Thermal;

// These texts are both the expected reasons in English and the keys passed to l10n::tr, so a
// change of wording here has to match the policy and the translations.
const std::string hot = "Indexing slowed: the computer is hot.";
const std::string veryHot = "Indexing paused: the computer is running very hot.";
const std::string powerSaver = "Indexing paused to save battery: power saver mode is on.";
const std::string lowBattery = "Indexing paused to save battery: below 20 percent.";

class EnergyPolicyTests : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }
    void TearDown() override { l10n::setLanguage("en"); }
};

TEST_F(EnergyPolicyTests, VerdictTable) {
    struct Case {
        const char* name;
        // Filled in the order onBattery, batteryPercent, lowPowerMode, thermal.
        EnergyState state;
        Verdict expected;
    };
    // Some rows combine conditions to fix their precedence: {true, 5, true, fair} meets both power
    // saver and low battery, and power saver wins. The battery limit is exclusive, so 20 percent
    // runs and 19 does not, and it counts only on battery, so 5 percent while charging runs.
    const Case cases[] = {
        {"mains power, cool", {false, 100, false, Thermal::nominal}, EnergyPolicy::Run{}},
        {"warm is no reason", {false, 100, false, Thermal::fair}, EnergyPolicy::Run{}},
        {"hot", {false, 100, false, Thermal::serious}, AppsOnly{hot}},
        {"very hot", {false, 100, false, Thermal::critical}, Pause{veryHot}},
        {"hot comes before a low battery", {true, 5, false, Thermal::serious}, AppsOnly{hot}},
        {"very hot comes before power saving", {false, 100, true, Thermal::critical}, Pause{veryHot}},
        {"hot comes before power saving", {true, 50, true, Thermal::serious}, AppsOnly{hot}},
        {"power saver on mains", {false, 100, true, Thermal::nominal}, AppsOnly{powerSaver}},
        {"power saver before a low battery", {true, 5, true, Thermal::fair}, AppsOnly{powerSaver}},
        {"on battery at 20 percent", {true, 20, false, Thermal::nominal}, EnergyPolicy::Run{}},
        {"on battery at 19 percent", {true, 19, false, Thermal::nominal}, AppsOnly{lowBattery}},
        {"on battery at 0 percent", {true, 0, false, Thermal::fair}, AppsOnly{lowBattery}},
        {"charging at 5 percent", {false, 5, false, Thermal::nominal}, EnergyPolicy::Run{}},
        {"on battery, full", {true, 100, false, Thermal::nominal}, EnergyPolicy::Run{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EnergyPolicy::verdict(c.state), c.expected);
    }
}

TEST_F(EnergyPolicyTests, VerdictsCompareCaseAndText) {
    EXPECT_EQ(Verdict(EnergyPolicy::Run{}), Verdict(EnergyPolicy::Run{}));
    EXPECT_NE(Verdict(AppsOnly{"a"}), Verdict(AppsOnly{"b"}));
    EXPECT_NE(Verdict(AppsOnly{"a"}), Verdict(Pause{"a"}));
    EXPECT_EQ(Verdict(Pause{"a"}), Verdict(Pause{"a"}));

    EXPECT_EQ(EnergyPolicy::message(EnergyPolicy::Run{}), std::nullopt);
    EXPECT_EQ(EnergyPolicy::message(AppsOnly{"x"}), "x");
    EXPECT_EQ(EnergyPolicy::message(Pause{"y"}), "y");
}

TEST_F(EnergyPolicyTests, MessagesAreLocalised) {
    l10n::setLanguage("de");
    // The verdict itself carries the translated text, so the language must be set before verdict()
    // is called.
    EXPECT_EQ(EnergyPolicy::verdict({true, 10, false, Thermal::nominal}),
              Verdict(AppsOnly{"Indexierung angehalten, um den Akku zu schonen: unter 20 Prozent."}));
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        for (const std::string& english : {hot, veryHot, powerSaver, lowBattery}) {
            SCOPED_TRACE(std::string(language) + ": " + english);
            EXPECT_NE(l10n::tr(english), english);
        }
    }
}

TEST(EnergyStateTests, ThermalRawValues) {
    EXPECT_EQ(EnergyState::thermalFromRaw(0), Thermal::nominal);
    EXPECT_EQ(EnergyState::thermalFromRaw(1), Thermal::fair);
    EXPECT_EQ(EnergyState::thermalFromRaw(2), Thermal::serious);
    EXPECT_EQ(EnergyState::thermalFromRaw(3), Thermal::critical);
    // Values just outside 0 to 3 give no state instead of being clamped to the nearest one.
    EXPECT_EQ(EnergyState::thermalFromRaw(-1), std::nullopt);
    EXPECT_EQ(EnergyState::thermalFromRaw(4), std::nullopt);

    // The defaults match the first row of VerdictTable, mains power and cool, so a state left
    // unfilled lets indexing run.
    const EnergyState defaults;
    EXPECT_FALSE(defaults.onBattery);
    EXPECT_EQ(defaults.batteryPercent, 100);
    EXPECT_FALSE(defaults.lowPowerMode);
    EXPECT_EQ(defaults.thermal, Thermal::nominal);
}

} // namespace
} // namespace tarvello
