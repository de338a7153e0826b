#include "SettingsFile/SettingsFileSummary.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;

Result withSkipped(std::size_t n, std::vector<std::string> applied = {}) {
    Result result;
    result.applied = std::move(applied);
    for (std::size_t i = 0; i < n; ++i)
        result.skipped.push_back({"/f" + std::to_string(i), Skipped::MissingOnThisComputer{}});
    return result;
}

class SummaryTest : public ::testing::Test {
  protected:
    void TearDown() override { l10n::setLanguage("en"); }
    void SetUp() override { l10n::setLanguage("en"); }
};

TEST_F(SummaryTest, TitlesAndBodiesInEnglish) {
    struct Case {
        const char* name;
        Result result;
        std::size_t limit;
        Summary expected;
    };
    Result protections;
    protections.applied = {"Clipboard history settings"};
    protections.keptProtections = "Kept on this computer: clipboard history stays off.";
    const Case cases[] = {
        {"applied and skipped", withSkipped(1, {"Preferences", "Snippets", "Web searches"}), 10,
         {"Settings imported",
          "Imported: Preferences, Snippets, and Web searches.\n\nLeft out:\n• /f0: not on this computer"}},
        {"twelve skipped", withSkipped(12), 10,
         {"Nothing was imported", "Left out:\n• /f0: not on this computer\n• /f1: not on this computer\n"
                                  "• /f2: not on this computer\n• /f3: not on this computer\n• /f4: not on this computer\n"
                                  "• /f5: not on this computer\n• /f6: not on this computer\n• /f7: not on this computer\n"
                                  "• /f8: not on this computer\n• /f9: not on this computer\nMore left out: 2"}},
        {"limit zero", withSkipped(3), 0, {"Nothing was imported", "Left out:\nMore left out: 3"}},
        {"nothing at all", Result(), 10, {"Nothing to import", "Everything in the file is already in your settings."}},
        {"protections kept", protections, 10,
         {"Settings imported", "Imported: Clipboard history settings.\n\nKept on this computer: clipboard history stays off."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(c.result, "en", c.limit), c.expected) << c.name;

    const Summary ten = summary(withSkipped(10), "en", 10);
    EXPECT_EQ(ten.body.find("More left out"), std::string::npos) << "exactly ten: no further line";
}

TEST_F(SummaryTest, TextsFollowTheLanguageAndTheListTheLocale) {
    l10n::setLanguage("de");
    const Summary de = summary(withSkipped(11, {"Preferences", "Snippets"}), "de", 10);
    EXPECT_EQ(de.title, "Einstellungen importiert");
    EXPECT_EQ(de.body.substr(0, de.body.find('\n')), "Importiert: Preferences und Snippets.");
    EXPECT_NE(de.body.find("Ausgelassen:\n• /f0"), std::string::npos);
    EXPECT_NE(de.body.find("Weitere ausgelassen: 1"), std::string::npos);
    EXPECT_EQ(summary(Result(), "de", 10).body, "Alles in der Datei ist bereits in Ihren Einstellungen.");
}

} // namespace
} // namespace tarvello::testing
