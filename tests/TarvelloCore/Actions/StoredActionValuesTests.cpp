/*
 * Pins the JSON forms in which web searches, user aliases and snippets are stored, along with the
 * built-in search list. A value is converted to Json, compared with a literal or key by key, and
 * read back with get<T>(), so the writer and the reader are checked against each other. Malformed
 * objects must then throw, with the exception type left open. The tests share no mutable state and
 * can run in any order.
 */
#include "Actions/Snippet.h"
#include "Actions/UserAlias.h"
#include "Actions/WebSearch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

using Json = nlohmann::json;

// The loop checks the rules that hold for every built-in search, with the keyword in the failure
// message; the literals after it pin the order and three complete addresses.
TEST(WebSearch, BuiltInsAreTenSearchesInTheirFixedOrder) {
    const auto& defaults = WebSearch::defaults();
    std::vector<std::string> keywords;
    for (const auto& search : defaults) {
        keywords.push_back(search.keyword);
        EXPECT_EQ(search.url.rfind("https://", 0), 0u) << search.keyword;
        EXPECT_NE(search.url.find("?"), std::string::npos) << search.keyword;
        // "{query}" is 7 characters long, so nothing may follow it in a built-in address. An
        // address shorter than that would wrap size() - 7 and make substr throw.
        EXPECT_EQ(search.url.substr(search.url.size() - 7), "{query}") << search.keyword;
        EXPECT_EQ(search.ask,
                  search.keyword == "claude" || search.keyword == "gpt" || search.keyword == "ppl");
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"g", "ddg", "w", "maps", "yt", "gh", "scholar", "claude",
                                                  "gpt", "ppl"}));
    EXPECT_EQ(defaults[0].url, "https://www.google.com/search?q={query}");
    EXPECT_EQ(defaults[2].url, "https://en.wikipedia.org/w/index.php?search={query}");
    EXPECT_EQ(defaults[4].url, "https://www.youtube.com/results?search_query={query}");
    EXPECT_EQ(WebSearch::defaultsVersion, 2);
}

TEST(WebSearch, RowTitlesSayAskForAssistants) {
    // The indexes rest on the fixed order tested above: 9 is "ppl", 4 is "yt". rowTitle() chooses
    // its verb by the ask flag, while askTitle() says "Ask" even for a search whose flag is false.
    EXPECT_EQ(WebSearch::defaults()[9].rowTitle(), "Ask Perplexity");
    EXPECT_EQ(WebSearch::defaults()[4].rowTitle(), "Search YouTube");
    EXPECT_EQ(WebSearch::defaults()[4].askTitle(), "Ask YouTube");
}

TEST(WebSearch, StoredForm) {
    const WebSearch search{"mdn", "MDN", "https://developer.mozilla.org/search?q={query}", true};
    const Json json = search;
    EXPECT_EQ(json, Json::parse(R"({"keyword": "mdn", "name": "MDN",
        "url": "https://developer.mozilla.org/search?q={query}", "ask": true})"));
    EXPECT_EQ(json.get<WebSearch>(), search);

    // "ask" missing, null or of another type reads as false; other keys are ignored.
    for (const char* text : {R"({"keyword": "k", "name": "N", "url": "u"})",
                             R"({"keyword": "k", "name": "N", "url": "u", "ask": null})",
                             R"({"keyword": "k", "name": "N", "url": "u", "ask": "yes", "icon": 3})"})
        EXPECT_EQ(Json::parse(text).get<WebSearch>(), (WebSearch{"k", "N", "u", false})) << text;

    // In contrast to "ask", a missing "url" or "keyword" or a "name" that is no string is an
    // error, and an array is not read by position.
    for (const char* text : {R"({"keyword": "k", "name": "N"})", R"({"keyword": "k", "name": 1, "url": "u"})",
                             R"({"name": "N", "url": "u"})", R"(["k", "N", "u"])"})
        EXPECT_ANY_THROW(Json::parse(text).get<WebSearch>()) << text;
}

TEST(UserAlias, StoredFormWritesTheIdInUpperCase) {
    const UserAlias alias{*Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), "gh", "https://github.com"};
    const Json json = alias;
    // Json equality ignores the order of keys, so only names and values count. The id was parsed
    // from lower case and must come out in upper case.
    EXPECT_EQ(json, Json::parse(R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "keyword": "gh",
        "target": "https://github.com"})"));
    EXPECT_EQ(json.get<UserAlias>(), alias);

    // In order: no target, a truncated id, no id, a keyword that is a number.
    for (const char* text :
         {R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "keyword": "gh"})",
          R"({"id": "0F1E2D3C", "keyword": "gh", "target": "x"})", R"({"keyword": "gh", "target": "x"})",
          R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "keyword": 1, "target": "x"})"})
        EXPECT_ANY_THROW(Json::parse(text).get<UserAlias>()) << text;
}

TEST(UserAlias, KindTexts) {
    for (const auto kind : {UserAlias::Kind::app, UserAlias::Kind::file, UserAlias::Kind::url})
        EXPECT_EQ(UserAlias::kindFromText(UserAlias::kindText(kind)), kind);
    EXPECT_EQ(UserAlias::kindText(UserAlias::Kind::url), "url");
    // Kind texts are matched with their case, so only the exact stored spelling is read back.
    EXPECT_FALSE(UserAlias::kindFromText("URL"));
    EXPECT_FALSE(UserAlias::kindFromText("folder"));
}

TEST(Snippet, StoredFormNeedsAllFourKeys) {
    const Snippet snippet{*Uuid::parse("11111111-2222-3333-4444-55555555AAAA"), "sig", "Signature",
                          "Best,\n{clipboard}"};
    const Json json = snippet;
    EXPECT_EQ(json["id"], "11111111-2222-3333-4444-55555555AAAA");
    // The size check catches an extra key, which the round trip alone would let through.
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(json.get<Snippet>(), snippet);

    // Each broken object is a copy of the good one with a single change, so the throw can have no
    // other cause.
    Json missingText = json;
    missingText.erase("text");
    EXPECT_ANY_THROW(missingText.get<Snippet>());
    Json numericName = json;
    numericName["name"] = 5;
    EXPECT_ANY_THROW(numericName.get<Snippet>());
}

} // namespace
} // namespace tarvello
