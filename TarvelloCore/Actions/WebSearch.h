#pragma once
// A keyword web search: typing the keyword, a space and a query opens the service's page.

#include "Support/SharedList.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

struct WebSearch {
    std::string keyword; // the word typed before the query, such as "g"
    std::string name;    // the service's name as shown in row titles, such as "Google"
    std::string url;     // the address template; the query goes wherever "{query}" stands
    bool ask = false;    // an AI assistant: its rows read "Ask" instead of "Search"

    // The built-in searches, in their fixed order.
    static const std::vector<WebSearch>& defaults();
    // The version of the built-in list that a settings record stores once it holds them.
    static constexpr int defaultsVersion = 2;

    // A search chosen by typed text, with the address for the rest of the text.
    struct Match;

    // The address for a query: the query trimmed of white space and line breaks (an empty
    // one gives nothing), percent-encoded except for the characters `isQueryAllowed`
    // keeps, put wherever "{query}" stands in the template (which must hold it), then read
    // as an address, which escapes the letters and digits outside ASCII. Only the schemes
    // "https" and "http", written in lower case, give an address.
    std::optional<std::string> urlFor(std::string_view query) const;

    // "keyword query": the text trimmed of spaces and tabs is split at its first space; the
    // first search whose keyword equals the part before it (ignoring case) alone decides,
    // and the part after it, as typed, is its query. Nothing when there is no space, no
    // such search or no address.
    static std::optional<Match> resolve(std::string_view typed, const SharedList<WebSearch>& searches);

    // The address of the built-in Google search for a query, whatever the configured list holds.
    static std::optional<std::string> googleURL(std::string_view query);

    // The characters a query keeps as they are when it is encoded: letters, marks and
    // numbers (Unicode categories L, M, N) and "-", ".", "_", "~".
    static bool isQueryAllowed(char32_t c);

    // "Ask %@" with the name for an assistant, else "Search %@" with the name (localised).
    std::string rowTitle() const;
    // "Ask %@" with the name (localised).
    std::string askTitle() const;

    friend bool operator==(const WebSearch&, const WebSearch&) = default;
};

struct WebSearch::Match {
    WebSearch search;
    std::string url;

    friend bool operator==(const Match&, const Match&) = default;
};

// Stored form: {"keyword", "name", "url", "ask"}, all four always written.
void to_json(nlohmann::json& json, const WebSearch& search);
// "keyword", "name" and "url" must be texts, else this throws; a missing, null or
// mistyped "ask" reads as false.
void from_json(const nlohmann::json& json, WebSearch& search);

} // namespace tarvello
