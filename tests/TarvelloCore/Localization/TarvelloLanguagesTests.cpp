/*
 * Checks which translations ship, which of them count as beta, and which beta language, if one
 * applies, follows from a list of preferred languages.
 */
#include "Localization/TarvelloLanguages.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Codes = std::vector<std::string>;

TEST(TarvelloLanguages, ThreeShippingTranslationsAllInBeta) {
    EXPECT_EQ(TarvelloLanguages::shipping(), (Codes{"de", "ja", "zh-Hans"}));
    EXPECT_EQ(TarvelloLanguages::beta(), (Codes{"de", "ja", "zh-Hans"}));
    EXPECT_EQ(TarvelloLanguages::betaNotice(), l10n::tr("Translations are in beta and may contain incorrect wording."));
}

TEST(TarvelloLanguages, OnlyTheFirstPreferredLanguageDecides) {
    struct Case {
        Codes preferred;
        std::optional<std::string> beta;
    };
    // {"en", "ja"} gives none although ja comes later, because only the front entry counts. Region
    // suffixes are accepted with "-" or "_", but "den" does not pass for "de", and Chinese needs
    // Hans spelled out.
    const std::vector<Case> cases{
        {{"ja-JP", "en"}, "ja"}, {{"en", "ja"}, std::nullopt},     {{"de-CH"}, "de"},
        {{"de"}, "de"},          {{"zh-Hans-CN"}, "zh-Hans"},     {{"zh-Hant"}, std::nullopt},
        {{"zh"}, std::nullopt},  {{"de_AT"}, "de"},               {{"den"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TarvelloLanguages::betaLanguage(c.preferred), c.beta)
            << (c.preferred.empty() ? "(none)" : c.preferred.front());
}

} // namespace
} // namespace tarvello
