/*
 * Checks the sentences that tell a user why a file was found, for given paths, queries and numbers
 * of uses. The fixture turns a path into a record and supplies a fixed date and calendar, so the
 * outcome hangs on the arguments and the current language alone. That language is shared state:
 * tests switch it midway, and the fixture puts it back to English around each one.
 */
#include "Indexing/ResultExplainer.h"

#include "Localization/Localization.h"
#include "Support/Calendar.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// Holds what every explanation needs besides the path, the query and the uses.
class ResultExplainerTests : public ::testing::Test {
  protected:
    // Set before and after each test, so that neither a language left by other code nor one chosen
    // here leaks across.
    void SetUp() override { l10n::setLanguage("en"); }
    void TearDown() override { l10n::setLanguage("en"); }

    std::string explain(const std::string& path, const std::string& query,
                        std::optional<std::int64_t> uses = std::nullopt) {
        // Size and modification date are the same for every record, so differences between cases
        // come only from path, query and uses.
        return ResultExplainer::explain(FileRecord::make(path, 1000, Date(700'000'000)), query, uses, now,
                                        calendar);
    }

    // A fixed moment, later than the records' date, so the results do not depend on the day the
    // tests run.
    const Date now{780'000'000};
    const Calendar calendar = Calendar::utc();
};

TEST_F(ResultExplainerTests, Sentences) {
    struct Case {
        const char* path;
        const char* query;
        std::optional<std::int64_t> uses;
        const char* expected;
    };
    // Name matches come before folder matches, and a word is credited to one place only: "ann" is
    // in both "Annual" and "/home/ann", yet only the file name is mentioned. Zero uses read like
    // unknown uses. A positive count adds its sentence after the others and, for an empty query,
    // replaces the one about recent changes.
    const Case cases[] = {
        {"/home/ann/Work/report.pdf", "report work", std::nullopt,
         "The file name contains “report”. The folder path contains “work”."},
        {"/home/ann/Work/report.pdf", "kind:pdf", std::nullopt, "You asked for PDF files."},
        {"/home/ann/Work/report.pdf", "", std::nullopt, "It is one of your most recently changed files."},
        {"/home/ann/Work/report.pdf", "", 0, "It is one of your most recently changed files."},
        {"/home/ann/Work/report.pdf", "", 3, "You have opened it 3 times, which lifts it."},
        {"/home/ann/Work/report.pdf", "budget", std::nullopt,
         "The words appear inside the file, or Tarvello matched a close spelling or a part of the name."},
        {"/home/ann/Work/report.pdf", "REPORT", 12,
         "The file name contains “report”. You have opened it 12 times, which lifts it."},
        {"/home/ann/Work/Annual Report 2024.pdf", "annual report 2024", std::nullopt,
         "The file name contains “annual”, “report”, and “2024”."},
        {"/home/ann/Work/Annual Report 2024.pdf", "ann work", std::nullopt,
         "The file name contains “ann”. The folder path contains “work”."},
        {"/home/ann/Work/report.pdf", "work kind:pdf", 2,
         "The folder path contains “work”. You asked for PDF files. You have opened it 2 times, which lifts "
         "it."},
        // A term in neither the name nor the folder says nothing more once a sentence was found.
        {"/home/ann/Work/report.pdf", "report budget", std::nullopt, "The file name contains “report”."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " on " + c.path);
        EXPECT_EQ(explain(c.path, c.query, c.uses), c.expected);
    }
}

TEST_F(ResultExplainerTests, QuotedListsFollowTheLanguage) {
    EXPECT_EQ(ResultExplainer::quoted({"a"}), "“a”");
    EXPECT_EQ(ResultExplainer::quoted({"a", "b"}), "“a” and “b”");
    // An empty list gives an empty string, not a pair of empty quotation marks.
    EXPECT_EQ(ResultExplainer::quoted({}), "");
    l10n::setLanguage("de");
    EXPECT_EQ(ResultExplainer::quoted({"a", "b", "c"}), "„a“, „b“ und „c“");
    EXPECT_EQ(explain("/home/ann/Work/report.pdf", "report work"),
              "Der Dateiname enthält „report“. Der Ordnerpfad enthält „work“.");
    l10n::setLanguage("ja");
    EXPECT_EQ(ResultExplainer::quoted({"a"}), "「a」");
}

// A word pasted into the query with a direction control in it, found in the file's name: the
// control is shown as U+FFFD, so it cannot turn the quotation marks and the full stop after it
// ("“zqa19” and “.”pdf").
TEST_F(ResultExplainerTests, QuotedWordsCannotTurnTheSentenceAround) {
    // U+202E, the right-to-left override, would reverse the display of what follows it. It is
    // replaced one for one and the letters after it stay as they are.
    EXPECT_EQ(explain("/home/ann/zqa19 \u202Efdp.txt", "zqa19 \u202Efdp"),
              "The file name contains “zqa19” and “\uFFFDfdp”.");
    EXPECT_EQ(ResultExplainer::quoted({"a\nb", "x\u2067y"}), "“a\uFFFDb” and “x\uFFFDy”");
}

TEST_F(ResultExplainerTests, SentencesAreLocalised) {
    // The English sentences serve as lookup keys, so they must match the keys in the code exactly,
    // placeholders included.
    const char* const english[] = {
        "The file name contains %@.",
        "The folder path contains %@.",
        "The words appear inside the file, or Tarvello matched a close spelling or a part of the name.",
        "You asked for %@ files.",
        "You have opened it %lld times, which lifts it.",
        "It is one of your most recently changed files.",
    };
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        for (const char* text : english) {
            SCOPED_TRACE(std::string(language) + ": " + text);
            // A sentence that comes back unchanged has no translation in that language.
            EXPECT_NE(l10n::tr(text), text);
        }
    }
    l10n::setLanguage("ja");
    EXPECT_EQ(explain("/home/ann/Work/report.pdf", "", 5), "5 回開いているため、上位に表示されます。");
}

} // namespace
} // namespace tarvello
