/*
 * Checks the title and body that summary() makes from the result of an import. The tests build
 * Result values by hand, without reading a file, and compare the exact text, including the limit
 * on listed items and the replacement of characters that could disturb a line. The language is set
 * for the whole process, so the fixture puts it back to English around each test.
 */
#include "SettingsFile/SettingsFileSummary.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;

// Makes n left-out items named /f0, /f1 and so on, all with the same reason, so that the expected
// lines can be written out by position.
Result withSkipped(std::size_t n, std::vector<std::string> applied = {}) {
    Result result;
    result.applied = std::move(applied);
    for (std::size_t i = 0; i < n; ++i)
        result.skipped.push_back({"/f" + std::to_string(i), Skipped::MissingOnThisComputer{}});
    return result;
}

class SummaryTest : public ::testing::Test {
  protected:
    // One test switches to German; without this a later test in the same process would meet German
    // texts.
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
    // The limit bounds the listed items, not the message: twelve items with a limit of 10 give ten
    // lines and "More left out: 2". With a limit of zero the heading stays and the remaining line
    // counts all three.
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

    // The boundary: at ten items with a limit of ten nothing remains to count, so a line saying
    // "More left out: 0" must not appear.
    const Summary ten = summary(withSkipped(10), "en", 10);
    EXPECT_EQ(ten.body.find("More left out"), std::string::npos) << "exactly ten: no further line";
}

// A name from the file never draws a line of its own nor turns the direction of what follows:
// whatever would is shown as U+FFFD in every line that is left out.
TEST_F(SummaryTest, CharactersThatBreakALineOrTurnItsDirectionAreShownReplaced) {
    // The three UTF-8 bytes of U+FFFD.
    const std::string replaced = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string item;
        std::string shown;
    } cases[] = {
        {"line separator", "/srv/a\u2028\u2022 /srv/fake", "/srv/a" + replaced + "\u2022 /srv/fake"},
        {"paragraph separator", "/srv/a\u2029b", "/srv/a" + replaced + "b"},
        {"right-to-left override", "Snippet \u202Etxt.exe", "Snippet " + replaced + "txt.exe"},
        {"left-to-right embedding", "Snippet \u202Ax", "Snippet " + replaced + "x"},
        {"first strong isolate", "Alias \u2068x\u2069", "Alias " + replaced + "x" + replaced},
        {"left-to-right isolate", "Alias \u2066x", "Alias " + replaced + "x"},
        {"line break", "Snippet a\nb", "Snippet a" + replaced + "b"},
        {"C1 control", "Snippet a\u0085b", "Snippet a" + replaced + "b"},
        // Neighbours of the ranges stay as they are.
        {"zero-width joiner and narrow space", "a\u200D\u202Fb\u2065\u206A", "a\u200D\u202Fb\u2065\u206A"},
    };
    // The whole body is compared, so an extra line drawn by the name would show. In the first case
    // the bullet itself survives, but without its line separator it stays within the line of the
    // item.
    for (const auto& c : cases) {
        Result result;
        result.skipped.push_back({c.item, Skipped::MissingOnThisComputer{}});
        EXPECT_EQ(summary(result, "en", 10).body, "Left out:\n• " + c.shown + ": not on this computer")
            << c.name;
    }
}

TEST_F(SummaryTest, TextsFollowTheLanguageAndTheListTheLocale) {
    l10n::setLanguage("de");
    const Summary de = summary(withSkipped(11, {"Preferences", "Snippets"}), "de", 10);
    EXPECT_EQ(de.title, "Einstellungen importiert");
    // Only the first line is compared. The section names are printed as the Result holds them, and
    // the joining word follows the locale: "und" with no comma, where English writes "and" after
    // one.
    EXPECT_EQ(de.body.substr(0, de.body.find('\n')), "Importiert: Preferences und Snippets.");
    EXPECT_NE(de.body.find("Ausgelassen:\n• /f0"), std::string::npos);
    // Eleven items less the ten listed leave one.
    EXPECT_NE(de.body.find("Weitere ausgelassen: 1"), std::string::npos);
    EXPECT_EQ(summary(Result(), "de", 10).body, "Alles in der Datei ist bereits in Ihren Einstellungen.");
}

} // namespace
} // namespace tarvello::testing
