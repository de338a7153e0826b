/*
 * Reads a typed query into a request and ranks names against it; scripts() and shortcuts() pass
 * their own lead words and a way to get an item's name to the search template. The template calls
 * read() first and then rank() for each item, unless the request asks for the plain list. Both
 * work on lower-cased text.
 */
#include "Actions/UserActionSearch.h"

#include "Support/Text.h"
#include "Support/Words.h"

namespace tarvello::UserActionSearch {

namespace {

constexpr std::size_t shortestUnledQuery = 2; // characters

std::string normalized(std::string_view query) {
    return text::lower(text::trimSpacesAndTabs(query));
}

} // namespace

std::optional<Request> read(std::string_view query, const std::vector<std::string>& leads) {
    std::string q = normalized(query);
    bool led = false;
    for (const std::string& lead : leads) {
        if (q == lead) return Request{true, {}};
        // The added space makes the lead a whole word: "scripted" does not count as "script"
        // followed by "ed".
        const std::string leadAndSpace = lead + " ";
        if (q.starts_with(leadAndSpace)) {
            // Trimmed again, because several spaces may follow the lead word. Only one lead is
            // taken off.
            q = normalized(std::string_view(q).substr(leadAndSpace.size()));
            led = true;
            break;
        }
    }
    if (led && q.empty()) return Request{true, {}};
    // A lead word lifts the minimum length: "run b" searches for "b", while "b" alone gives
    // nothing.
    if (!led && text::graphemeCount(q) < shortestUnledQuery) return std::nullopt;
    return Request{false, std::move(q)};
}

std::optional<int> rank(std::string_view name, std::string_view query) {
    const std::string lowered = text::lower(name);
    // Tested from best to worst, since a whole-name match would also pass the prefix test.
    if (text::equal(lowered, query)) return 0;
    if (text::hasPrefix(lowered, query)) return 1;
    for (const std::string& word : words::split(lowered))
        if (text::hasPrefix(word, query)) return 2;
    return std::nullopt;
}

std::vector<UserScript> scripts(std::string_view query, const std::vector<UserScript>& items,
                                std::size_t limit) {
    static const std::vector<std::string> leads{"script", "scripts", "run"};
    return search(
        query, items, [](const UserScript& s) { return s.name(); }, leads, limit);
}

std::vector<ShortcutItem> shortcuts(std::string_view query, const std::vector<ShortcutItem>& items,
                                    std::size_t limit) {
    static const std::vector<std::string> leads{"shortcut", "shortcuts"};
    return search(
        query, items, [](const ShortcutItem& s) { return s.name; }, leads, limit);
}

} // namespace tarvello::UserActionSearch
