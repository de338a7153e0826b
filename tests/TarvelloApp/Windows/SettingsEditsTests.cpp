#include "Windows/SettingsEdits.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

std::vector<std::string> keywords(const TarvelloSettings& settings) {
    List out;
    for (const WebSearch& search : settings.webSearches)
        out.push_back(search.keyword);
    return out;
}

TEST(SettingsEditsActions, SwitchingOnRemovesEveryEntryAndOffAddsOnlyOnce) {
    TarvelloSettings s;
    s.disabledActions = {"sleep", "lock", "sleep"};
    EXPECT_FALSE(SettingsEdits::actionEnabled(s, "sleep")) << "listed twice, still one switch that is off";
    EXPECT_TRUE(SettingsEdits::actionEnabled(s, "logout"));

    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "sleep", true));
    EXPECT_EQ(s.disabledActions, List{"lock"});
    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "sleep", true))
        << "turning on stores even with nothing to remove";
    EXPECT_EQ(s.disabledActions, List{"lock"});

    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "quit", false));
    EXPECT_EQ(s.disabledActions, (List{"lock", "quit"}));
    EXPECT_FALSE(SettingsEdits::setActionEnabled(s, "quit", false)) << "already off: nothing to store";
    EXPECT_EQ(s.disabledActions, (List{"lock", "quit"}));
}

TEST(SettingsEditsScripts, APathIsAddedOnceAsGiven) {
    TarvelloSettings s;
    s.scriptPaths = {"/home/ann/bin/backup.sh"};
    EXPECT_FALSE(SettingsEdits::addScriptPath(s, "/home/ann/bin/backup.sh"));
    EXPECT_TRUE(SettingsEdits::addScriptPath(s, "/home/ann/scripts"));
    EXPECT_TRUE(SettingsEdits::addScriptPath(s, "/home/ann/Scripts")) << "paths compare exactly";
    EXPECT_EQ(s.scriptPaths, (List{"/home/ann/bin/backup.sh", "/home/ann/scripts", "/home/ann/Scripts"}));
}

TEST(SettingsEditsWebSearches, FallbackSwitchAndDeleteCompareKeywordsExactly) {
    TarvelloSettings s;
    s.webSearches = {{"wiki", "Wikipedia", "https://w.example/?q={query}", false},
                     {"Wiki", "Wiki Two", "https://v.example/?q={query}", false}};
    s.fallbackKeywords = {"wiki", "g", "wiki"};
    EXPECT_TRUE(SettingsEdits::fallbackOn(s, "wiki"));
    EXPECT_FALSE(SettingsEdits::fallbackOn(s, "Wiki"));

    EXPECT_FALSE(SettingsEdits::setFallback(s, "g", true)) << "already on: nothing to store";
    EXPECT_TRUE(SettingsEdits::setFallback(s, "Wiki", true));
    EXPECT_EQ(s.fallbackKeywords, (List{"wiki", "g", "wiki", "Wiki"}));
    EXPECT_TRUE(SettingsEdits::setFallback(s, "wiki", false));
    EXPECT_EQ(s.fallbackKeywords, (List{"g", "Wiki"})) << "both entries go";
    EXPECT_TRUE(SettingsEdits::setFallback(s, "absent", false)) << "turning off always stores";

    SettingsEdits::removeWebSearch(s, "Wiki");
    EXPECT_EQ(keywords(s), List{"wiki"});
}

TEST(SettingsEditsWebSearches, TheAddFormsChecksRunInOrder) {
    using Problem = SettingsEdits::SearchProblem;
    struct Case {
        const char* what;
        std::string keyword;
        std::string url;
        std::optional<Problem> problem;
    };
    const std::string good = "https://example.org/find?q={query}";
    const Case cases[] = {
        {"empty keyword", "", good, Problem::noKeyword},
        {"only spaces", "   ", good, Problem::noKeyword},
        {"every field empty: the keyword first", "", "", Problem::noKeyword},
        {"space inside", "my site", good, Problem::keyword},
        {"bad keyword and bad address: keyword first", "a b", "http://x/{query}", Problem::keyword},
        {"taken in another letter case", "G", good, Problem::keywordTaken},
        {"taken, typed with spaces around", "  g\t", good, Problem::keywordTaken},
        {"empty address", "site", "", Problem::noAddress},
        {"plain HTTP", "site", "http://example.org/?q={query}", Problem::address},
        {"no {query}", "site", "https://example.org/", Problem::address},
        {"scheme not at the start", "site", " https://example.org/?q={query}", Problem::address},
        {"upper-case scheme", "site", "HTTPS://example.org/?q={query}", Problem::address},
        {"{query} anywhere", "site", "https://{query}.example.org", std::nullopt},
    };
    for (const Case& c : cases) {
        TarvelloSettings s;
        s.webSearches = {{"g", "Google", "https://www.google.com/search?q={query}", false}};
        const TarvelloSettings before = s;
        const auto problem = SettingsEdits::addWebSearch(s, c.keyword, "Site", c.url, false);
        EXPECT_EQ(problem, c.problem) << c.what;
        if (problem) {
            EXPECT_EQ(s, before) << c.what << ": a refused search changes nothing";
        }
    }
}

TEST(SettingsEditsWebSearches, AnAcceptedSearchIsAppendedTrimmedAndSwitchedOff) {
    TarvelloSettings s;
    s.webSearches = {};
    s.fallbackKeywords = {};
    ASSERT_EQ(SettingsEdits::addWebSearch(s, "  docs \t", "", "https://docs.example/?q={query}&x=1", true),
              std::nullopt);
    ASSERT_EQ(SettingsEdits::addWebSearch(s, "wp", " Wikipedia ", "https://wp.example/{query}", false),
              std::nullopt);
    ASSERT_EQ(s.webSearches.size(), 2u);
    EXPECT_EQ(s.webSearches[0], (WebSearch{"docs", "docs", "https://docs.example/?q={query}&x=1", true}))
        << "an empty name becomes the keyword; the address stays as typed";
    EXPECT_EQ(s.webSearches[1], (WebSearch{"wp", " Wikipedia ", "https://wp.example/{query}", false}))
        << "the name is kept as typed";
    EXPECT_TRUE(s.fallbackKeywords.empty()) << "a new search is not offered as a last row";
}

} // namespace
} // namespace tarvello
