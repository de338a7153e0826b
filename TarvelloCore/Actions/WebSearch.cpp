#include "Actions/WebSearch.h"

#include "Localization/Localization.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarvello {
namespace {

std::string requiredText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("web search: \"") + key + "\" is missing or not a text");
    return it->get<std::string>();
}

} // namespace

const std::vector<WebSearch>& WebSearch::defaults() {
    static const std::vector<WebSearch> searches{
        {"g", "Google", "https://www.google.com/search?q={query}", false},
        {"ddg", "DuckDuckGo", "https://duckduckgo.com/?q={query}", false},
        {"w", "Wikipedia", "https://en.wikipedia.org/w/index.php?search={query}", false},
        {"maps", "Apple Maps", "https://maps.apple.com/?q={query}", false},
        {"yt", "YouTube", "https://www.youtube.com/results?search_query={query}", false},
        {"gh", "GitHub", "https://github.com/search?q={query}", false},
        {"scholar", "Google Scholar", "https://scholar.google.com/scholar?q={query}", false},
        {"claude", "Claude", "https://claude.ai/new?q={query}", true},
        {"gpt", "ChatGPT", "https://chatgpt.com/?q={query}", true},
        {"ppl", "Perplexity", "https://www.perplexity.ai/search?q={query}", true},
    };
    return searches;
}

std::string WebSearch::rowTitle() const {
    if (ask) return askTitle();
    return l10n::trf("Search %@", {name});
}

std::string WebSearch::askTitle() const {
    return l10n::trf("Ask %@", {name});
}

void to_json(nlohmann::json& json, const WebSearch& search) {
    json = nlohmann::json::object();
    json["keyword"] = search.keyword;
    json["name"] = search.name;
    json["url"] = search.url;
    json["ask"] = search.ask;
}

void from_json(const nlohmann::json& json, WebSearch& search) {
    if (!json.is_object()) throw std::invalid_argument("web search: not an object");
    WebSearch read;
    read.keyword = requiredText(json, "keyword");
    read.name = requiredText(json, "name");
    read.url = requiredText(json, "url");
    const auto ask = json.find("ask");
    read.ask = ask != json.end() && ask->is_boolean() && ask->get<bool>();
    search = std::move(read);
}

} // namespace tarvello
