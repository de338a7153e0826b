// Each language keeps one voice and one word for one thing, as the head of its table lists
// them; Japanese also sets Latin words off by a space and asks with a full-width "？".
#include "Localization/Translations.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvello {
namespace {

namespace tables = l10n::translations;

struct AvoidedWord {
    std::string_view avoided;
    std::string_view used;
    std::string_view exceptFor = {}; // the one English text whose translation may use it
};

struct Terms {
    const char* language;
    const tables::Table& table;
    std::vector<AvoidedWord> words;
};

std::vector<Terms> termLists() {
    return {
        {"de",
         tables::german(),
         {{"Kurzbefehl", "Tastenkürzel"},
          {"Tastenkombination", "Tastenkürzel"},
          {"Zwischenablageverlauf", "Zwischenablage-Verlauf"},
          {"ausgelassene Ordner", "ausgeschlossene Ordner"},
          {"ausgelassenen Ordner", "ausgeschlossenen Ordner"},
          {"Indizierung", "Indexierung"},
          {" du ", "Sie"},
          {" dein", "Ihr"}}},
        {"ja",
         tables::japanese(),
         {{"ドキュメント", "書類", "Documents"},
          {"フォルダー", "フォルダ"},
          {"ホットキー", "ショートカット"},
          {"クリップボードの履歴", "クリップボード履歴"}}},
        {"zh-Hans",
         tables::simplifiedChinese(),
         {{"你", "您"}, {"剪贴板历史记录", "剪贴板历史"}, {"热键", "快捷键"}, {"目录", "文件夹"}}},
    };
}

TEST(TranslationTerms, EachTableUsesTheWordsOfItsOwnTermList) {
    for (const Terms& terms : termLists()) {
        for (const auto& [english, translated] : terms.table) {
            for (const AvoidedWord& word : terms.words) {
                if (english == word.exceptFor) continue;
                EXPECT_EQ(translated.find(word.avoided), std::string_view::npos)
                    << terms.language << ": \"" << translated << "\" says \"" << word.avoided << "\" for \""
                    << word.used << "\"";
            }
        }
    }
}

// One English word for the folders kept out of the index in the texts that name them in a list.
TEST(TranslationTerms, EnglishNamesExcludedFoldersOneWay) {
    for (const auto& [english, translated] : tables::german())
        EXPECT_EQ(english.find("left-out folders"), std::string_view::npos) << english;
}

bool isJapanese(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF);
}

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// The places where a Latin word ("Tarvello", "Base64") touches a Japanese character, or a
// half-width "?" follows one. Placeholders ("%lld", "%1$@") stand for numbers and names and
// are left as written.
std::vector<std::string> japaneseSpacingFaults(std::string_view text) {
    std::vector<std::string> faults;
    const std::u32string scalars = text::toUtf32(text);
    bool wordHasLetter = false; // the ASCII letters and digits just before hold a letter
    bool inPlaceholder = false;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c == '%') {
            inPlaceholder = true;
            wordHasLetter = false;
            continue;
        }
        if (inPlaceholder) {
            if (c == '@' || c == 'd') inPlaceholder = false;
            continue;
        }
        const char32_t before = i > 0 ? scalars[i - 1] : 0;
        if (isJapanese(c) && wordHasLetter && (isAsciiLetter(before) || isAsciiDigit(before)))
            faults.push_back(text::fromUtf32(scalars.substr(i - 1, 2)));
        if (isAsciiLetter(c) && isJapanese(before))
            faults.push_back(text::fromUtf32(scalars.substr(i - 1, 2)));
        if (c == '?' && isJapanese(before)) faults.push_back(text::fromUtf32(scalars.substr(i - 1, 2)));
        if (isAsciiLetter(c))
            wordHasLetter = true;
        else if (!isAsciiDigit(c))
            wordHasLetter = false;
    }
    return faults;
}

TEST(TranslationTerms, JapaneseSetsLatinWordsOffByASpaceAndAsksWithAFullWidthMark) {
    struct Case {
        const char* text;
        std::vector<std::string> faults;
    } cases[] = {
        {"Tarvello を終了", {}},       {"Tarvelloを終了", {"oを"}}, {"新しいUUID", {"いU"}},
        {"Base64エンコード", {"4エ"}}, {"%lld件の書類", {}},        {"16進数 #%@ を RGB に変換", {}},
        {"空にしますか?", {"か?"}},    {"「?」で始まる", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(japaneseSpacingFaults(c.text), c.faults) << c.text;

    for (const auto& [english, translated] : tables::japanese())
        EXPECT_EQ(japaneseSpacingFaults(translated), std::vector<std::string>{}) << translated;
}

} // namespace
} // namespace tarvello
