// Each language keeps one voice and one word for one thing, as the head of its table lists
// them; Japanese and Chinese set Latin words, numbers and placeholders off by a space, and ask
// with a full-width "？".
#include "Localization/Translations.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <set>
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
         {{"你", "您"},
          {"剪贴板历史记录", "剪贴板历史"},
          {"热键", "快捷键"},
          {"目录", "文件夹"},
          {"拷贝", "复制"}}},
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

// One English wording for the folders kept out of the index: "left out", as the button "Leave a
// Folder Out…" says.
TEST(TranslationTerms, EnglishNamesLeftOutFoldersOneWay) {
    for (const auto& [english, translated] : tables::german())
        EXPECT_EQ(english.find("xcluded folder"), std::string_view::npos) << english;
}

// Kana and the Han characters of Japanese and Chinese.
bool isCjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF);
}

bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The places where a Latin word ("Tarvello", "Base64"), a number ("16") or a placeholder
// ("%lld", "%1$@") touches a Japanese or Chinese character, or a half-width "?" follows one.
// Full-width punctuation ("「%@」", "（1 語）") needs no space.
std::vector<std::string> cjkSpacingFaults(std::string_view text) {
    const std::u32string scalars = text::toUtf32(text);
    // Which scalars belong to a Latin word, a number or a placeholder.
    std::vector<bool> halfWidth(scalars.size(), false);
    bool inPlaceholder = false;
    bool inQuery = false; // "{query}", the web-search placeholder
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c == '%') inPlaceholder = true;
        if (c == '{') inQuery = true;
        halfWidth[i] = inPlaceholder || inQuery || isAsciiLetterOrDigit(c);
        if (inPlaceholder && (c == '@' || c == 'd')) inPlaceholder = false;
        if (c == '}') inQuery = false;
    }
    std::vector<std::string> faults;
    for (std::size_t i = 1; i < scalars.size(); ++i) {
        const char32_t before = scalars[i - 1], c = scalars[i];
        if ((halfWidth[i - 1] && isCjk(c)) || (isCjk(before) && halfWidth[i]) || (isCjk(before) && c == '?'))
            faults.push_back(text::fromUtf32(scalars.substr(i - 1, 2)));
    }
    return faults;
}

TEST(TranslationTerms, JapaneseAndChineseSetLatinWordsOffByASpaceAndAskWithAFullWidthMark) {
    struct Case {
        const char* text;
        std::vector<std::string> faults;
    } cases[] = {
        {"Tarvello を終了", {}},
        {"Tarvelloを終了", {"oを"}},
        {"新しいUUID", {"いU"}},
        {"Base64エンコード", {"4エ"}},
        {"%lld 件の書類", {}},
        {"%lld件の書類", {"d件"}},
        {"16 進数 #%@ を RGB に変換", {}},
        {"16進数 #%@を RGB に変換", {"6進", "@を"}},
        {"書類を読み込み中: %2$lld 件中 %1$lld 件", {}},
        {"「%@」を開く", {}},
        {"用 Google 搜索", {}},
        {"搜索Google", {"索G"}},
        {"搜索%@", {"索%"}},
        {"空にしますか?", {"か?"}},
        {"「?」で始まる", {}},
        {"位置に {query}、https://…", {}},
        {"位置に{query}、https://…", {"に{"}},
        {"、{query}を含む", {"}を"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cjkSpacingFaults(c.text), c.faults) << c.text;

    for (const auto* table : {&tables::japanese(), &tables::simplifiedChinese()})
        for (const auto& [english, translated] : *table)
            EXPECT_EQ(cjkSpacingFaults(translated), std::vector<std::string>{}) << translated;
}

// Words of Japanese and Chinese stand together: a space between two of their characters is a
// stray one. Only typed words in an example keep theirs.
TEST(TranslationTerms, JapaneseAndChineseSetNoSpaceBetweenTheirOwnCharacters) {
    const std::set<std::string_view> typedExamples = {
        // "g 東京 天気" is what the user types: a keyword and two search words.
        "Type a keyword and some words, for example claude why is the sky blue, g swift actors, or ask "
        "followed "
        "by a question to try each assistant. Pressing Return opens the page in your browser; nothing is "
        "sent "
        "before that, and it goes to that site under your own login."};
    for (const auto* table : {&tables::japanese(), &tables::simplifiedChinese()}) {
        for (const auto& [english, translated] : *table) {
            if (typedExamples.count(english)) continue;
            const std::u32string scalars = text::toUtf32(translated);
            for (std::size_t i = 1; i + 1 < scalars.size(); ++i)
                if (scalars[i] == ' ' && isCjk(scalars[i - 1]) && isCjk(scalars[i + 1]))
                    ADD_FAILURE() << "a space between \"" << text::fromUtf32(scalars.substr(i - 1, 1))
                                  << "\" and \"" << text::fromUtf32(scalars.substr(i + 1, 1)) << "\" in \""
                                  << translated << "\"";
        }
    }
}

// Japanese sets one colon after its own words: the half-width one and a space, as in
// "書類を読み込み中: 40 件中 3 件" (none where the text ends), never the full-width "：".
TEST(TranslationTerms, JapaneseUsesOneColonStyle) {
    for (const auto& [english, translated] : tables::japanese()) {
        EXPECT_EQ(translated.find("："), std::string_view::npos) << translated;
        const std::u32string scalars = text::toUtf32(translated);
        for (std::size_t i = 1; i < scalars.size(); ++i)
            if (scalars[i] == ':' && isCjk(scalars[i - 1]))
                EXPECT_TRUE(i + 1 == scalars.size() || scalars[i + 1] == ' ') << translated;
    }
}

// Chinese names first-run setup with its own words, 初始配置 ("set up": 配置), and keeps 设置
// for the settings: the tray menu shows "Setup not finished", "Finish Setup…" and "Settings…"
// together, and "Set up Tarvello" opens beside "Tarvello Settings".
TEST(TranslationTerms, ChineseNamesSetupApartFromTheSettings) {
    for (const auto& [english, translated] : tables::simplifiedChinese()) {
        const std::string lower = text::lower(std::string(english));
        const bool setup =
            lower.find("setup") != std::string::npos || lower.find("set up") != std::string::npos;
        const bool named = translated.find("配置") != std::string_view::npos;
        EXPECT_EQ(named, setup) << english << " → " << translated;
        if (setup)
            EXPECT_EQ(translated.find("设置"), std::string_view::npos) << english << " → " << translated;
    }
    EXPECT_EQ(tables::simplifiedChinese().at("Setup not finished"), "初始配置尚未完成");
}

} // namespace
} // namespace tarvello
