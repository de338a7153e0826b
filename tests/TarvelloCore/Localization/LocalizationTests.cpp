#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvello {
namespace {

class LocalizationTests : public ::testing::Test {
protected:
    void TearDown() override { l10n::setLanguage("en"); }
};

TEST_F(LocalizationTests, LooksUpByEnglishTextAndFallsBack) {
    l10n::setLanguage("en");
    EXPECT_EQ(l10n::tr("Cancel"), "Cancel");
    EXPECT_EQ(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");

    l10n::setLanguage("de");
    EXPECT_EQ(l10n::language(), "de");
    EXPECT_EQ(l10n::tr("Cancel"), "Abbrechen");
    EXPECT_EQ(l10n::tr("A text nobody translated"), "A text nobody translated");
    EXPECT_NE(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");

    for (const char* language : {"ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        EXPECT_EQ(l10n::language(), language);
        EXPECT_NE(l10n::betaNote(), "Translations are in beta and may contain incorrect wording.");
    }
    l10n::setLanguage("fr");
    EXPECT_EQ(l10n::language(), "en");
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
        std::string reading = l10n::trf(keys[2], {std::int64_t{3}, std::int64_t{40}});
        EXPECT_NE(reading.find('3'), std::string::npos);
        EXPECT_NE(reading.find("40"), std::string::npos);
        EXPECT_EQ(reading.find('%'), std::string::npos);
    }
    l10n::setLanguage("ja");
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
            if (std::string(language) != "en") {
                EXPECT_NE(text, c.text) << "translated";
            }
            EXPECT_NE(text.find(l10n::tr(c.button)), std::string::npos) << text;
        }
    }
}

TEST(LocalizationFormatTests, Placeholders) {
    using l10n::format;
    EXPECT_EQ(format("Run %@", {std::string("backup.sh")}), "Run backup.sh");
    EXPECT_EQ(format("Embedded %lld of %lld passages", {std::int64_t{5}, std::int64_t{-7}}),
              "Embedded 5 of -7 passages");
    EXPECT_EQ(format("%2$@ then %1$@", {std::string("a"), std::string("b")}), "b then a");
    EXPECT_EQ(format("100%% sure, %@", {std::string("%lld")}), "100% sure, %lld");  // arguments are not re-read
    EXPECT_EQ(format("%@ and %@", {std::string("one")}), "one and ");
    EXPECT_EQ(format("50% off %d", {}), "50% off %d");
    EXPECT_EQ(format("trailing %", {}), "trailing %");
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
    EXPECT_EQ(l10n::supportedLanguages(), (std::vector<std::string>{"en", "de", "ja", "zh-Hans"}));
}

} // namespace
} // namespace tarvello
