/*
 * Turns a query into a web address through a template, picks the template by a typed keyword, and
 * stores searches as JSON. Both ways to an address end in the same helper, which encodes the
 * query, fills the template and lets the address parser check and finish the result. They differ
 * in how they prepare the query: one trims it, the other takes it as it follows the keyword. A
 * failure at any step gives no address, whereas bad JSON throws.
 */
#include "Actions/WebSearch.h"

#include "Actions/WebAddress.h"
#include "Localization/Localization.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarvello {
namespace {

// Throws a standard exception rather than one of the JSON library's own, so a handler for the
// library's exceptions alone does not catch it.
std::string requiredText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("web search: \"") + key + "\" is missing or not a text");
    return it->get<std::string>();
}

constexpr std::string_view placeholder = "{query}";
constexpr const char* googleTemplate = "https://www.google.com/search?q={query}";

// Encodes the query, puts it into the template and reads the result as an address.
std::optional<std::string> fill(const std::string& templateText, std::string_view query) {
    if (templateText.find(placeholder) == std::string::npos) return std::nullopt;
    // Checked before the text is decoded into code points, which the encoding below works on.
    if (!text::isValidUtf8(query)) return std::nullopt;
    std::string encoded;
    for (const char32_t c : text::toUtf32(query)) {
        const std::string character = text::fromCodePoint(c);
        // A kept letter such as "é" goes in raw and is escaped by the parser below. Everything
        // else is escaped here, so "a&b" becomes "a%26b" and cannot start a new parameter; the
        // parser leaves these escapes alone.
        if (WebSearch::isQueryAllowed(c)) {
            encoded += character;
        } else {
            for (const char byte : character)
                encoded += WebAddress::percentEscaped(static_cast<unsigned char>(byte));
        }
    }
    // Braces in the query are already escaped, so a query that itself reads "{query}" is not taken
    // for the placeholder.
    const auto address = WebAddress::parse(text::replaceAll(templateText, placeholder, encoded));
    if (!address || (address->scheme != "https" && address->scheme != "http")) return std::nullopt;
    return address->text;
}

} // namespace

bool WebSearch::isQueryAllowed(char32_t c) {
    // "+" is not kept, because many services read it as a space in a query: "c++" is sent as
    // "c%2B%2B".
    return text::isLetter(c) || text::isMark(c) || text::isNumber(c) || c == U'-' || c == U'.' || c == U'_' ||
           c == U'~';
}

std::optional<std::string> WebSearch::urlFor(std::string_view query) const {
    const std::string trimmed = text::trimWhitespaceAndNewlines(query);
    if (trimmed.empty()) return std::nullopt;
    return fill(url, trimmed);
}

std::optional<WebSearch::Match> WebSearch::resolve(std::string_view typed,
                                                   const SharedList<WebSearch>& searches) {
    // Trimming first means that "g " becomes "g", which has no space left and so chooses no
    // search.
    const std::string text = text::trimSpacesAndTabs(typed);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    // Both views point into the local trimmed text, so they must not outlive this call.
    const std::string_view keyword = std::string_view(text).substr(0, space);
    // Only one space is dropped: "g  cats" with two spaces has the query " cats", sent as
    // "%20cats".
    const std::string_view query = std::string_view(text).substr(space + 1);
    if (keyword.empty() || query.empty()) return std::nullopt;
    for (const auto& search : searches) {
        if (!text::equalIgnoringCase(search.keyword, keyword)) continue;
        const auto address = fill(search.url, query);
        if (!address) return std::nullopt; // the first search with the keyword alone decides
        // The match holds its own copy of the search, so it stays valid when the list changes.
        return Match{search, *address};
    }
    return std::nullopt;
}

std::optional<std::string> WebSearch::googleURL(std::string_view query) {
    // Built once and shares its template with the default list, so a change to the template
    // reaches both.
    static const WebSearch google{"g", "Google", googleTemplate, false};
    return google.urlFor(query);
}

const std::vector<WebSearch>& WebSearch::defaults() {
    // Order matters where keywords repeat, since resolving stops at the first match; a new entry
    // needs a keyword of its own.
    static const std::vector<WebSearch> searches{
        {"g", "Google", googleTemplate, false},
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
    // Fields are read into a local value and moved over at the end, so when a required one throws,
    // the caller's search is left unchanged.
    WebSearch read;
    read.keyword = requiredText(json, "keyword");
    read.name = requiredText(json, "name");
    read.url = requiredText(json, "url");
    const auto ask = json.find("ask");
    // The type is tested before the value is taken, because get<bool>() throws on another type;
    // the text "true" therefore reads as false.
    read.ask = ask != json.end() && ask->is_boolean() && ask->get<bool>();
    search = std::move(read);
}

} // namespace tarvello
