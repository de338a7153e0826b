/*
 * Checks the path from typed text to a finished web address. A keyword picks a search from a list,
 * the rest of the text is percent-encoded into that search's template, and the result is either a
 * complete address or nothing. The later tests cover the address parser on its own, which repairs
 * some characters and rejects others, and the conversion of file paths to file addresses. Most
 * tests are tables of input and exact output, so a new rule usually means a new row.
 */
#include "Actions/WebAddress.h"
#include "Actions/WebSearch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvello {
namespace {

// The tests below need the first default to be the Google search with the keyword "g", since
// googlePrefix is spelled out to match it.
const WebSearch google = WebSearch::defaults().front();
const std::string googlePrefix = "https://www.google.com/search?q=";

TEST(WebSearchAddress, QueryEncoding) {
    struct Case {
        const char* query;
        const char* encoded; // what follows "q=" in the finished address
    };
    // Encoding works on the UTF-8 bytes, with upper-case hex digits: "é" is the two bytes C3 A9
    // and becomes "%C3%A9". ASCII letters, digits and "-", ".", "_", "~" stay as they are.
    const Case cases[] = {
        {"cats", "cats"},
        {"  cats  ", "cats"}, // trimmed
        {"two words", "two%20words"},
        {"tea & cake", "tea%20%26%20cake"},
        {"a+b=c", "a%2Bb%3Dc"},
        {"#hashtag", "%23hashtag"},
        {"C# & F#", "C%23%20%26%20F%23"},
        {"a/b?c", "a%2Fb%3Fc"},
        {"100%", "100%25"},
        {"%41", "%2541"}, // an escape in the query is text, not an escape
        {"{query}", "%7Bquery%7D"},
        {"café", "caf%C3%A9"},
        {"cafe\xCC\x81", "cafe%CC%81"}, // a decomposed accent stays as typed
        {"日本語", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
        {"Ünïcödé-file_name.txt~", "%C3%9Cn%C3%AFc%C3%B6d%C3%A9-file_name.txt~"},
        {"👍", "%F0%9F%91%8D"},
        {"line\nbreak", "line%0Abreak"},
        {"\"quoted\" <tag> |pipe| `tick` ^caret^ \\back",
         "%22quoted%22%20%3Ctag%3E%20%7Cpipe%7C%20%60tick%60%20%5Ecaret%5E%20%5Cback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(google.urlFor(c.query), googlePrefix + c.encoded);
    }
}

TEST(WebSearchAddress, NoAddress) {
    EXPECT_EQ(google.urlFor(""), std::nullopt);
    // Trimming comes before the check for an empty query, so blanks and line breaks alone count as
    // no query.
    EXPECT_EQ(google.urlFor("   "), std::nullopt);
    EXPECT_EQ(google.urlFor("\n\t"), std::nullopt);
    EXPECT_EQ(google.urlFor("bad \xFF utf-8"), std::nullopt);
}

TEST(WebSearchAddress, Templates) {
    struct Case {
        const char* url;
        std::optional<std::string> expected; // for the query "a b"
    };
    // Each placeholder is filled, not just the first, and the template's own text is encoded where
    // needed, as "ä" in the Wikipedia row shows. A template without the exact placeholder, or
    // without a lower-case http or https scheme, gives no address.
    const Case cases[] = {
        {"https://x.test/?a={query}&b={query}", "https://x.test/?a=a%20b&b=a%20b"},
        {"http://x.test/search?q={query}", "http://x.test/search?q=a%20b"},
        {"https://x.test/{query}#top", "https://x.test/a%20b#top"},
        {"https://x.test:8443/s?q={query}", "https://x.test:8443/s?q=a%20b"},
        {"https://de.wikipedia.org/wiki/Spezial:Suche?search={query}&ä=1",
         "https://de.wikipedia.org/wiki/Spezial:Suche?search=a%20b&%C3%A4=1"},
        {"https://x.test/?q={Query}", std::nullopt}, // "{query}" is case-sensitive
        {"https://x.test/?q=", std::nullopt},
        {"ftp://x.test/{query}", std::nullopt},
        {"x.test/?q={query}", std::nullopt}, // no scheme
        {"HTTPS://x.test/?q={query}", std::nullopt},
        {"javascript:alert({query})", std::nullopt},
        {"https://x test/?q={query}", std::nullopt}, // a space in the host
        {"https://x.test:port/?q={query}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between macro arguments.
        EXPECT_EQ((WebSearch{"k", "K", c.url, false}.urlFor("a b")), c.expected);
    }
}

TEST(WebSearchAddress, TypedTextToSearch) {
    const auto& builtIns = WebSearch::defaults();
    struct Case {
        const char* typed;
        std::optional<std::string> keyword;
        std::optional<std::string> url;
    };
    // The keyword matches in either case, and the match reports it as the list spells it. In "g
    // two words" the first space separates and the other two belong to the query, so they become
    // "%20%20", although urlFor alone would trim them.
    const Case cases[] = {
        {"g cats", "g", googlePrefix + "cats"},
        {"G cats", "g", googlePrefix + "cats"},
        {"  g cats\t", "g", googlePrefix + "cats"},
        {"g   two words", "g", googlePrefix + "%20%20two%20words"}, // only the first space separates
        {"w Zürich & Genf", "w", "https://en.wikipedia.org/w/index.php?search=Z%C3%BCrich%20%26%20Genf"},
        {"yt c# tutorial", "yt", "https://www.youtube.com/results?search_query=c%23%20tutorial"},
        {"claude what is 2+2?", "claude", "https://claude.ai/new?q=what%20is%202%2B2%3F"},
        {"g", std::nullopt, std::nullopt},
        {"g ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"cats", std::nullopt, std::nullopt},
        {"nosuch cats", std::nullopt, std::nullopt},
        {"g\tcats", std::nullopt, std::nullopt}, // only U+0020 separates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto match = WebSearch::resolve(c.typed, builtIns);
        // Both sides must agree on whether there is a match, so the next line skips only rows that
        // expect none.
        ASSERT_EQ(match.has_value(), c.keyword.has_value());
        if (!match) continue;
        EXPECT_EQ(match->search.keyword, *c.keyword);
        EXPECT_EQ(match->url, *c.url);
    }
}

TEST(WebSearchAddress, TheFirstSearchWithTheKeywordAloneDecides) {
    // The first entry has no placeholder and so cannot give an address. The search must stop there
    // and not fall through to the second entry, whose keyword differs only in case.
    const std::vector<WebSearch> searches = {
        {"docs", "Broken", "https://broken.test/?q=", false},
        {"DOCS", "Working", "https://docs.test/?q={query}", false},
    };
    EXPECT_EQ(WebSearch::resolve("docs cats", searches), std::nullopt);

    const std::vector<WebSearch> both = {
        {"Docs", "First", "https://first.test/?q={query}", false},
        {"docs", "Second", "https://second.test/?q={query}", false},
    };
    const auto match = WebSearch::resolve("docs cats", both);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->search.name, "First");
    EXPECT_EQ(match->url, "https://first.test/?q=cats");
}

TEST(WebSearchAddress, GoogleWhateverTheList) {
    EXPECT_EQ(WebSearch::googleURL("tea & cake"), googlePrefix + "tea%20%26%20cake");
    EXPECT_EQ(WebSearch::googleURL("  "), std::nullopt);
}

TEST(WebSearchAddress, QueryAllowed) {
    // Allowed does not mean written raw: "é" and the combining accent pass here, yet urlFor still
    // turns them into percent escapes. The cast prints the code point as a number when a check
    // fails.
    for (const char32_t c : {U'a', U'Z', U'0', U'-', U'.', U'_', U'~', U'é', U'日', U'\u0301', U'٣'})
        EXPECT_TRUE(WebSearch::isQueryAllowed(c)) << static_cast<unsigned>(c);
    for (const char32_t c : {U' ', U'&', U'#', U'+', U'=', U'/', U'?', U'%', U'{', U'!', U'\n', U'€'})
        EXPECT_FALSE(WebSearch::isQueryAllowed(c)) << static_cast<unsigned>(c);
}

TEST(WebAddress, Parsing) {
    struct Case {
        const char* text;
        std::optional<std::string> address;
        std::string host;
    };
    const Case cases[] = {
        {"https://example.com", "https://example.com", "example.com"},
        {"https://example.com/a b?q=1 2#frag#x", "https://example.com/a%20b?q=1%202#frag%23x", "example.com"},
        {"https://user:pw@host.test:8080/p", "https://user:pw@host.test:8080/p", "host.test"},
        {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]"},
        {"https://bücher.de/", "https://b%C3%BCcher.de/", "b%C3%BCcher.de"},
        {"https://x.test/%41%zz", "https://x.test/%41%25zz", "x.test"},
        {"https://x.test/[a]", "https://x.test/%5Ba%5D", "x.test"},
        {"mailto:someone@example.com", "mailto:someone@example.com", ""},
        {"https://", "https://", ""},
        {"https://exa mple.com", std::nullopt, ""},
        {"https://host:80a/", std::nullopt, ""},
        {"https://ho<st/", std::nullopt, ""},
        {"1http://x.test", std::nullopt, ""},
        {"no scheme here", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = WebAddress::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.address.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->text, *c.address);
        EXPECT_EQ(parsed->host, c.host);
    }
}

TEST(WebAddress, FileAddresses) {
    EXPECT_EQ(WebAddress::fileAddress("/home/me/My Report.pdf"), "file:///home/me/My%20Report.pdf");
    // In a path "%" is an ordinary character and is encoded, unlike in WebAddress::parse, which
    // keeps valid escapes. "#" and "?" must be encoded too, or the rest of the name would be read
    // as fragment or query.
    EXPECT_EQ(WebAddress::fileAddress("/a/100%.txt"), "file:///a/100%25.txt");
    EXPECT_EQ(WebAddress::fileAddress("/a#b?c"), "file:///a%23b%3Fc");
    EXPECT_EQ(WebAddress::fileAddress("/ü"), "file:///%C3%BC");
    // A name that is not UTF-8 keeps its bytes: U+FFFD in their place would name another file.
    EXPECT_EQ(WebAddress::fileAddress("/home/me/bad\xFF\xFE.txt"), "file:///home/me/bad%FF%FE.txt");
    // The lone byte E9 is not valid UTF-8 and becomes "%E9" by itself; the direction mark after it
    // is valid and becomes its three bytes, so it cannot reorder the name when the address is
    // shown.
    EXPECT_EQ(WebAddress::fileAddress("/caf\xE9/\u202Etxt.exe"), "file:///caf%E9/%E2%80%AEtxt.exe");
    // A file address needs an absolute path, so a relative or empty one gives nothing.
    EXPECT_EQ(WebAddress::fileAddress("relative/path"), std::nullopt);
    EXPECT_EQ(WebAddress::fileAddress(""), std::nullopt);
}

} // namespace
} // namespace tarvello
