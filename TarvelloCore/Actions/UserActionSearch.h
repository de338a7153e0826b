#pragma once
// Which of the user's scripts and Shortcuts a typed query names, best first.
//
// A query that is a lead word ("script", "shortcuts", …) lists the first items in
// list order; a lead word and a space narrow the search to what follows. Otherwise
// items are ranked by name: 0 the whole name, 1 its beginning, 2 the beginning of
// one of its words; equal ranks keep the list order.

#include "Actions/ShortcutItem.h"
#include "Actions/UserScript.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::UserActionSearch {

// What a query asks for once its lead word is dealt with.
struct Request {
    bool listAll = false; // list the first items in list order, unranked
    std::string query;    // trimmed and lower-cased; empty when nothing is searched
};

// Reads the query against the lead words; nothing when it is too short to search.
std::optional<Request> read(std::string_view query, const std::vector<std::string>& leads);

// The rank of a name for a lower-cased query; nothing when it does not match.
std::optional<int> rank(std::string_view name, std::string_view query);

template <typename Item, typename NameOf>
std::vector<Item> search(std::string_view query, const std::vector<Item>& items, NameOf name,
                         const std::vector<std::string>& leads, std::size_t limit) {
    const std::optional<Request> request = read(query, leads);
    if (!request) return {};
    if (request->listAll)
        return std::vector<Item>(items.begin(),
                                 items.begin() + std::ptrdiff_t(std::min(limit, items.size())));
    std::vector<std::pair<int, const Item*>> ranked;
    for (const Item& item : items)
        if (const auto r = rank(name(item), request->query)) ranked.emplace_back(*r, &item);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> result;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
        result.push_back(*ranked[i].second);
    return result;
}

// Lead words "script", "scripts", "run"; named by the file name without its extension.
std::vector<UserScript> scripts(std::string_view query, const std::vector<UserScript>& items,
                                std::size_t limit);
// Lead words "shortcut", "shortcuts"; named by the Shortcut's name.
std::vector<ShortcutItem> shortcuts(std::string_view query, const std::vector<ShortcutItem>& items,
                                    std::size_t limit);

} // namespace tarvello::UserActionSearch
