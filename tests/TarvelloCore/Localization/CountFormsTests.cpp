// Texts with a count take the form the language's plural rules give for the number, in
// every shipped language and in English.
#include "Localization/Localization.h"
#include "Localization/Translations.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

class CountForms : public ::testing::Test {
  protected:
    // Each test picks its own language first, so only the way back to English is shared. It also
    // runs after a failed check.
    void TearDown() override { l10n::setLanguage("en"); }
};

struct CountCase {
    const char* language;
    const char* english;
    std::vector<l10n::Argument> arguments; // the count is filled in at `countAt`
    // Index of the argument that decides the form. It is 1 when a name or another number comes
    // first, as in "Embedded %lld of %lld passages".
    std::size_t countAt;
    std::vector<std::string> expected; // for 0, 1, 2 and 5
};

// English and German have one form for 1 and another for 0, 2 and 5. Japanese and Chinese have a
// single form, so their four expected texts differ only in the number.
TEST_F(CountForms, EachLanguageChoosesTheFormOfZeroOneTwoAndFive) {
    const std::vector<CountCase> cases = {
        {"en",
         "%lld documents",
         {std::int64_t(0)},
         0,
         {"0 documents", "1 document", "2 documents", "5 documents"}},
        {"en",
         "%lld items indexed",
         {std::int64_t(0)},
         0,
         {"0 items indexed", "1 item indexed", "2 items indexed", "5 items indexed"}},
        {"en",
         "“%@” was stopped after %lld seconds",
         {std::string("backup"), std::int64_t(0)},
         1,
         {"“backup” was stopped after 0 seconds", "“backup” was stopped after 1 second",
          "“backup” was stopped after 2 seconds", "“backup” was stopped after 5 seconds"}},
        {"de",
         "%lld documents",
         {std::int64_t(0)},
         0,
         {"0 Dokumente", "1 Dokument", "2 Dokumente", "5 Dokumente"}},
        {"de",
         "%lld passages waiting for the model",
         {std::int64_t(0)},
         0,
         {"0 Passagen warten auf das Modell", "1 Passage wartet auf das Modell",
          "2 Passagen warten auf das Modell", "5 Passagen warten auf das Modell"}},
        {"de",
         "Delete after %lld days",
         {std::int64_t(0)},
         0,
         {"Nach 0 Tagen löschen", "Nach 1 Tag löschen", "Nach 2 Tagen löschen", "Nach 5 Tagen löschen"}},
        {"de",
         "“%@” was stopped after %lld seconds",
         {std::string("Sicherung"), std::int64_t(0)},
         1,
         {"„Sicherung“ wurde nach 0 Sekunden angehalten", "„Sicherung“ wurde nach 1 Sekunde angehalten",
          "„Sicherung“ wurde nach 2 Sekunden angehalten", "„Sicherung“ wurde nach 5 Sekunden angehalten"}},
        {"de",
         "Embedded %lld of %lld passages",
         {std::int64_t(3), std::int64_t(0)},
         1,
         {"3 von 0 Passagen eingebettet", "3 von 1 Passage eingebettet", "3 von 2 Passagen eingebettet",
          "3 von 5 Passagen eingebettet"}},
        {"ja", "%lld documents", {std::int64_t(0)}, 0, {"0 件の書類", "1 件の書類", "2 件の書類", "5 件の書類"}},
        {"ja",
         "%lld items indexed",
         {std::int64_t(0)},
         0,
         {"0 項目をインデックス済み", "1 項目をインデックス済み", "2 項目をインデックス済み",
          "5 項目をインデックス済み"}},
        {"zh-Hans", "%lld documents", {std::int64_t(0)}, 0, {"0 个文档", "1 个文档", "2 个文档", "5 个文档"}},
        {"zh-Hans", "%lld results", {std::int64_t(0)}, 0, {"0 个结果", "1 个结果", "2 个结果", "5 个结果"}},
    };
    // Must stay in step with the order of `expected` and with the 4 in the loop below.
    const std::int64_t counts[] = {0, 1, 2, 5};
    for (const CountCase& c : cases) {
        l10n::setLanguage(c.language);
        for (std::size_t i = 0; i < 4; ++i) {
            // A copy for each count, so the other arguments, such as the name or the fixed 3, keep
            // their values.
            std::vector<l10n::Argument> arguments = c.arguments;
            arguments[c.countAt] = counts[i];
            EXPECT_EQ(l10n::trf(c.english, arguments), c.expected[i]) << c.language << ": " << c.english;
        }
        // Counts that end in 1 but are not one take the form of five, as their last digit does not.
        for (const std::int64_t count : {11, 21, 101}) {
            std::vector<l10n::Argument> arguments = c.arguments;
            arguments[c.countAt] = count;
            // Derived from the text for 5: "5 documents" becomes "11 documents". This works only
            // while the count is the one 5 in the text, so the fixed arguments must not contain
            // that digit.
            const std::string expected = text::replaceAll(c.expected[3], "5", std::to_string(count));
            EXPECT_EQ(l10n::trf(c.english, arguments), expected) << c.language << ": " << c.english;
        }
    }
}

// The numbers are tried both ways round, 1 with 2 and 5 with 1, so a single form chosen for the
// whole text would fail in at least one of them.
TEST_F(CountForms, TwoCountsInOneTextEachChooseTheirOwnForm) {
    const char* english = "The name and text tables disagree (%lld items, %lld text rows).";
    l10n::setLanguage("en");
    EXPECT_EQ(l10n::trf(english, {std::int64_t(1), std::int64_t(2)}),
              "The name and text tables disagree (1 item, 2 text rows).");
    EXPECT_EQ(l10n::trf(english, {std::int64_t(5), std::int64_t(1)}),
              "The name and text tables disagree (5 items, 1 text row).");
    l10n::setLanguage("de");
    EXPECT_EQ(l10n::trf(english, {std::int64_t(1), std::int64_t(2)}),
              "Die Namens- und Texttabellen stimmen nicht überein (1 Objekt, 2 Textzeilen).");
    // The second number decides "passages" when the first is a part of it.
    l10n::setLanguage("en");
    // If the first number decided, 0 would give "passages"; the 1 gives "passage".
    EXPECT_EQ(l10n::trf("Embedded %lld of %lld passages", {std::int64_t(0), std::int64_t(1)}),
              "Embedded 0 of 1 passage");
}

// Here the count only selects the form: 1 gives "Tag" and 30 gives "Tagen", while %lld stays in
// the result for the caller to fill in.
TEST_F(CountForms, TrCountedKeepsThePlaceholderForWhoPlacesTheNumber) {
    l10n::setLanguage("de");
    EXPECT_EQ(l10n::trCounted("Delete after %lld days", {std::int64_t(1)}), "Nach %lld Tag löschen");
    EXPECT_EQ(l10n::trCounted("Delete after %lld days", {std::int64_t(30)}), "Nach %lld Tagen löschen");
    l10n::setLanguage("en");
    EXPECT_EQ(l10n::trCounted("Keep %lld items", {std::int64_t(20)}), "Keep %lld items");
    // A text without forms is its plain translation.
    EXPECT_EQ(l10n::trCounted("Results shown: %lld", {std::int64_t(1)}), "Results shown: %lld");
}

// Goes through the translation tables themselves, so a text added later with a plural block is
// covered without a new row.
TEST_F(CountForms, EveryTextWithFormsReadsWholeForEachCount) {
    // A plural block ICU cannot read would be shown raw, braces and all.
    const std::vector<std::pair<const char*, const l10n::translations::Table*>> tables = {
        {"en", &l10n::translations::english()},
        {"de", &l10n::translations::german()},
        {"ja", &l10n::translations::japanese()},
        {"zh-Hans", &l10n::translations::simplifiedChinese()}};
    for (const auto& [language, table] : tables) {
        // trf looks up the current language, so it has to match the table being walked.
        l10n::setLanguage(language);
        for (const auto& [english, translated] : *table) {
            // "plural" is the ICU keyword that opens such a block; texts without it have no forms
            // to check.
            if (translated.find("plural") == std::string_view::npos) continue;
            for (std::int64_t count : {0, 1, 2, 5}) {
                // The same count is passed three times, enough for texts with up to three
                // placeholders, whichever of them decides the form.
                const std::string shown =
                    l10n::trf(english, {count, count, count}); // "%@" takes the decimal form too
                // Braces and # belong to the plural syntax and must be gone once a form is chosen.
                // A text with forms therefore cannot use these characters as ordinary content
                // without failing here.
                EXPECT_EQ(shown.find_first_of("{}#"), std::string::npos)
                    << language << ": \"" << english << "\" for " << count << " → " << shown;
            }
        }
    }
}

} // namespace
} // namespace tarvello
