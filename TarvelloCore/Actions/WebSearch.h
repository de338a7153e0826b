#pragma once
// A keyword web search: typing the keyword, a space and a query opens the service's page.

#include <nlohmann/json_fwd.hpp>

#include <string>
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

    // "Ask %@" with the name for an assistant, else "Search %@" with the name (localised).
    std::string rowTitle() const;
    // "Ask %@" with the name (localised).
    std::string askTitle() const;

    friend bool operator==(const WebSearch&, const WebSearch&) = default;
};

// Stored form: {"keyword", "name", "url", "ask"}, all four always written.
void to_json(nlohmann::json& json, const WebSearch& search);
// "keyword", "name" and "url" must be texts, else this throws; a missing, null or
// mistyped "ask" reads as false.
void from_json(const nlohmann::json& json, WebSearch& search);

} // namespace tarvello
