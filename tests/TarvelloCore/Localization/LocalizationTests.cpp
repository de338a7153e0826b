/*
 * Checks text lookup, placeholder filling and the choice of language in l10n. The fixture tests
 * switch the current language with setLanguage and then look at what tr, trf and betaNote return,
 * so they share that one setting and the fixture puts English back after each of them. Two of them
 * look for a control's own text inside the sentences that mention it, so rewording a button
 * without its sentences fails here. The plain tests after them pass format and languageFromValues
 * all their input as arguments and set no language.
 */
#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

class LocalizationTests : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops while German or Japanese is set does
    // not pass that language on to the next test in the same process.
    void TearDown() override { l10n::setLanguage("en"); }
};

TEST_F(LocalizationTests, LooksUpByEnglishTextAndFallsBack) {
    l10n::setLanguage("en");
    EXPECT_EQ(l10n::tr("Cancel"), "Cancel");
    EXPECT_EQ(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");

    l10n::setLanguage("de");
    EXPECT_EQ(l10n::language(), "de");
    EXPECT_EQ(l10n::tr("Cancel"), "Abbrechen");
    // A key without an entry comes back unchanged, so a forgotten translation shows English rather
    // than nothing.
    EXPECT_EQ(l10n::tr("A text nobody translated"), "A text nobody translated");
    EXPECT_NE(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");

    for (const char* language : {"ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        EXPECT_EQ(l10n::language(), language);
        EXPECT_NE(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");
    }
    // The loop above ends on zh-Hans, so getting "en" here shows that an unsupported code switches
    // to English instead of leaving the previous language in place.
    l10n::setLanguage("fr");
    EXPECT_EQ(l10n::language(), "en");
    // A locale-style code with an underscore and a region is mapped to the supported code, and
    // language() reports the mapped one.
    l10n::setLanguage("zh_CN");
    EXPECT_EQ(l10n::language(), "zh-Hans");
}

TEST_F(LocalizationTests, EveryTranslationKeepsItsPlaceholders) {
    // Each table entry used with arguments gives the same arguments back in some order.
    const std::string keys[] = {"Search %@", "No match for “%@”", "Reading documents: %lld of %lld"};
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        SCOPED_TRACE(language);
        std::string search = l10n::trf(keys[0], {std::string("Wikipedia")});
        EXPECT_NE(search.find("Wikipedia"), std::string::npos);
        // The numbers are chosen so that neither can pass for the other: "40" holds no 3, so
        // finding both proves that both arguments arrived.
        std::string reading = l10n::trf(keys[2], {std::int64_t{3}, std::int64_t{40}});
        EXPECT_NE(reading.find('3'), std::string::npos);
        EXPECT_NE(reading.find("40"), std::string::npos);
        // A leftover percent sign would mean a placeholder that format did not recognize, such as
        // one mistyped in a table.
        EXPECT_EQ(reading.find('%'), std::string::npos);
    }
    l10n::setLanguage("ja");
    // Japanese names the total before the progress, so 40 precedes 3 although 3 is passed first.
    // The loop above accepts either order; only this exact text catches swapped numbers.
    EXPECT_EQ(l10n::trf("Reading documents: %lld of %lld", {std::int64_t{3}, std::int64_t{40}}),
              "書類を読み込み中: 40 件中 3 件");
}

TEST_F(LocalizationTests, TextsNameTheSettingsButtonTheySendTheUserToAsTheButtonIsNamed) {
    const struct {
        const char* text;
        const char* button;
    } cases[] = {
        {"Pinned items fill the history file, so new copies are not recorded. Use Clear Clipboard History in "
         "Settings to record copies again; it also removes the pinned items.",
         "Clear Clipboard History"},
        {"Indexing stopped: the index is damaged. Use Rebuild Index in Settings.", "Rebuild Index"},
        {"Indexing stopped. Use Check Index in Settings.", "Check Index"},
    };
    for (const char* language : {"en", "de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.button);
            const std::string text = l10n::tr(c.text);
            // In English the text is its own key, so only the other languages can show that a
            // translation exists.
            if (std::string(language) != "en") {
                EXPECT_NE(text, c.text) << "translated";
            }
            // The button is looked up in the same language as the sentence, so changing the
            // translation of one without the other fails here.
            EXPECT_NE(text.find(l10n::tr(c.button)), std::string::npos) << text;
        }
    }
}

// A control's text as a sentence names it: without the "…" that says a dialog follows.
std::string asNamed(std::string control) {
    // The longer tails come first: with a bare "…" tried before " …", a title ending in a space
    // and an ellipsis would keep its space and not be found in a sentence. "Settings…" becomes
    // "Settings".
    for (const std::string tail : {" …", "\u00A0…", "…"})
        if (control.ends_with(tail)) return control.substr(0, control.size() - tail.size());
    return control;
}

// Changes ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through whole, so curly quotes still match.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Every text that sends the user to a control names it with the control's own text, in each
// language: one that says "turn on Keep clipboard history" must say what the switch says. The
// English sentences quote titles in sentence case ("Leave a folder out"), so there the case
// does not count.
TEST_F(LocalizationTests, EveryTextThatNamesAControlUsesThatControlsOwnText) {
    // A control whose title has a placeholder carries the arguments that fill it: "Search %@" with
    // "Google" is looked for as "Search Google". Without arguments the title goes through tr as it
    // is.
    struct Control {
        const char* text;
        std::vector<l10n::Argument> arguments = {};
    };
    const struct {
        const char* text;
        std::vector<Control> controls;
    } cases[] = {
        {"Pinned items fill the history file, so new copies are not recorded. Use Clear Clipboard History in "
         "Settings to record copies again; it also removes the pinned items.",
         {{"Clear Clipboard History"}, {"Settings…"}}},
        {"Indexing stopped: the index is damaged. Use Rebuild Index in Settings.",
         {{"Rebuild Index"}, {"Settings…"}}},
        {"Indexing stopped. Use Check Index in Settings.", {{"Check Index"}, {"Settings…"}}},
        {"Reading this file once stalled or crashed, so its contents are no longer read. Its name is "
         "searchable. Rebuild Index in Settings tries it again.",
         {{"Rebuild Index"}, {"Settings…"}}},
        {"You hid this result. Show it again in Settings under Folders, with Show Again.",
         {{"Settings…"}, {"Folders"}, {"Show Again"}}},
        {"It is not inside a folder Tarvello searches. Add its folder in Settings under Folders.",
         {{"Settings…"}, {"Folders"}}},
        {"Turn on “Keep clipboard history” in Tarvello’s settings", {{"Keep clipboard history"}}},
        {"Always skipped: hidden files and folders, build folders inside software projects, caches such as "
         "node_modules, and anything named in “Leave a folder out”. Use “Why isn't a file found?” to check "
         "one "
         "file.",
         {{"Leave a Folder Out…"}, {"Why Isn't a File Found?…"}}},
        {"It did not end after Force Quit.", {{"Force Quit"}}},
        {"Show Search Google, Ask Claude and Ask ChatGPT as the last rows for what you type once it has "
         "three characters (one is enough in Chinese, Japanese or Korean), unless it begins with a web "
         "search’s keyword or “ask”, or a calculation, a quick answer or a command answers it. Pressing Return opens the page in your browser; nothing is sent "
         "before that. The Google button beside the search box is always there.",
         {{"Search %@", {std::string("Google")}},
          {"Ask %@", {std::string("Claude")}},
          {"Ask %@", {std::string("ChatGPT")}}}},
        {"Everything below is your choice, and you can change all of it later in Settings. Searching your "
         "folders and the web rows start ticked; the search model, the clipboard and opening at login stay "
         "off "
         "unless you turn them on.",
         {{"Settings…"}}},
        {"You can change all of this later in Settings.", {{"Settings…"}}},
    };
    for (const char* language : {"en", "de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        const bool english = std::string(language) == "en";
        for (const auto& c : cases) {
            const std::string text = l10n::tr(c.text);
            for (const Control& control : c.controls) {
                const std::string named =
                    asNamed(control.arguments.empty() ? l10n::tr(control.text)
                                                      : l10n::trf(control.text, control.arguments));
                // "Leave a Folder Out…" loses its ellipsis and, lowercased, matches "Leave a
                // folder out" in the English sentence. Translations must match byte for byte,
                // including case.
                const bool found = english ? lowercased(text).find(lowercased(named)) != std::string::npos
                                           : text.find(named) != std::string::npos;
                EXPECT_TRUE(found) << language << ": \"" << text << "\" does not say \"" << named << "\"";
            }
        }
    }
}

TEST(LocalizationFormatTests, Placeholders) {
    using l10n::format;
    EXPECT_EQ(format("Run %@", {std::string("backup.sh")}), "Run backup.sh");
    EXPECT_EQ(format("Embedded %lld of %lld passages", {std::int64_t{5}, std::int64_t{-7}}),
              "Embedded 5 of -7 passages");
    // Numbered placeholders count from 1 and pick their argument by position, which lets a
    // translation change the order.
    EXPECT_EQ(format("%2$@ then %1$@", {std::string("a"), std::string("b")}), "b then a");
    EXPECT_EQ(format("100%% sure, %@", {std::string("%lld")}), "100% sure, %lld");  // arguments are not re-read
    // A placeholder with no argument left becomes nothing, and the text around it stays.
    EXPECT_EQ(format("%@ and %@", {std::string("one")}), "one and ");
    // Neither "% o" nor "%d" is a placeholder, so both stay as written, as does the lone percent
    // sign at the end in the next check.
    EXPECT_EQ(format("50% off %d", {}), "50% off %d");
    EXPECT_EQ(format("trailing %", {}), "trailing %");
    // The placeholder does not enforce the kind of its argument: a string given to %lld is
    // inserted as it is.
    EXPECT_EQ(format("%lld files", {std::string("many")}), "many files");
}

TEST(LocalizationEnvironmentTests, LanguageFromLocaleValues) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // LC_ALL wins over LC_MESSAGES, and that over LANG. A LANGUAGE list is searched from the left
    // for the first supported entry: "fr:de:en" passes over fr and gives de, while "en:de" stops
    // at en. For Chinese the region matters: zh_CN gives zh-Hans, but zh_TW gives en.
    const Case cases[] = {
        {"", "", "", "de_DE.UTF-8", "de"},
        {"", "", "", "ja_JP.UTF-8", "ja"},
        {"", "", "", "zh_CN.UTF-8", "zh-Hans"},
        {"", "", "", "zh_TW.UTF-8", "en"},
        {"", "", "", "fr_FR.UTF-8", "en"},
        {"", "", "", "", "en"},
        {"", "ja_JP.UTF-8", "de_DE.UTF-8", "fr_FR", "ja"},
        {"", "", "de_AT@euro", "ja_JP", "de"},
        {"fr:de:en", "", "", "en_US.UTF-8", "de"},
        {"en:de", "", "", "de_DE.UTF-8", "en"},
        {"de", "C", "", "", "en"},  // LANGUAGE does not count under the C locale
        {"de", "C.UTF-8", "", "", "en"},
        {"zh_Hans_CN", "", "", "en_GB.UTF-8", "zh-Hans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "|" + c.lcAll + "|" + c.lcMessages + "|" + c.lang);
        EXPECT_EQ(l10n::languageFromValues(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
    // Compares the order as well as the members, so adding or moving a language means changing
    // this line.
    EXPECT_EQ(l10n::supportedLanguages(), (std::vector<std::string>{"en", "de", "ja", "zh-Hans"}));
}

} // namespace
} // namespace tarvello
