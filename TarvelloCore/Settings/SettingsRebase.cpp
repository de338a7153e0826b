/*
 * Merges three settings records: what differs between `from` and `to` is laid over `onto`.
 * rebaseSettings starts from a copy of `onto`, then sends plain fields through rebaseField and
 * lists through rebaseList, with a key function that says when two entries are the same one.
 * Nothing is kept between calls.
 */
#include "Settings/SettingsRebase.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvello {

namespace {

// Entries are matched by key, not position, so a `to` that only reorders `from` leaves the order
// of `onto`. With onto [a, b], from [a, b, c] and to [b, c, d], a is dropped, b stays, c is not
// brought back because it was no addition, and d is appended: [b, d].
template <class T, class Key>
SharedList<T> rebaseList(const SharedList<T>& onto, const SharedList<T>& from, const SharedList<T>& to,
                         Key key) {
    if (to == from) return onto;
    // emplace keeps the first entry of a repeated key, so later duplicates are not compared.
    std::unordered_map<std::string, const T*> before, after;
    for (const T& entry : from)
        before.emplace(key(entry), &entry);
    for (const T& entry : to)
        after.emplace(key(entry), &entry);
    std::vector<T> rebased;
    std::unordered_set<std::string> listed;
    for (const T& entry : onto) {
        std::string k = key(entry);
        const auto was = before.find(k);
        const auto is = after.find(k);
        if (was != before.end() && is == after.end()) continue; // removed
        // `is` can be dereferenced once `was` is found, because a key missing from `after` has
        // already left the loop.
        const bool changed = was != before.end() && !(*was->second == *is->second);
        rebased.push_back(changed ? *is->second : entry);
        listed.insert(std::move(k));
    }
    for (const T& entry : to) {
        std::string k = key(entry);
        // When `onto` already has an added key, its own entry wins. The lookup in `before` must
        // precede the move of k.
        if (before.count(k) == 0 && listed.insert(std::move(k)).second) rebased.push_back(entry); // added
    }
    return rebased;
}

// The value is replaced whole: one changed member of the clipboard policy brings over the entire
// policy of `to`.
template <class T> void rebaseField(T& field, const T& from, const T& to) {
    if (!(from == to)) field = to;
}

std::string text(const std::string& s) {
    return s;
}

} // namespace

TarvelloSettings rebaseSettings(const TarvelloSettings& onto, const TarvelloSettings& from,
                                const TarvelloSettings& to) {
    // A field without a line below keeps the value of `onto`, so a new setting needs one.
    TarvelloSettings r = onto;
    rebaseField(r.hotKey, from.hotKey, to.hotKey);
    rebaseField(r.clipboardHotKey, from.clipboardHotKey, to.clipboardHotKey);
    r.roots = rebaseList(onto.roots, from.roots, to.roots, text);
    r.excludedPaths = rebaseList(onto.excludedPaths, from.excludedPaths, to.excludedPaths, text);
    r.hiddenResults = rebaseList(onto.hiddenResults, from.hiddenResults, to.hiddenResults, text);
    rebaseField(r.indexContents, from.indexContents, to.indexContents);
    rebaseField(r.indexExternalDrives, from.indexExternalDrives, to.indexExternalDrives);
    rebaseField(r.semanticSearch, from.semanticSearch, to.semanticSearch);
    rebaseField(r.clipboard, from.clipboard, to.clipboard);
    rebaseField(r.setupVersion, from.setupVersion, to.setupVersion);
    rebaseField(r.questionSearch, from.questionSearch, to.questionSearch);
    rebaseField(r.modelAllowsExpensiveNetwork, from.modelAllowsExpensiveNetwork,
                to.modelAllowsExpensiveNetwork);
    r.webSearches = rebaseList(onto.webSearches, from.webSearches, to.webSearches,
                               [](const WebSearch& w) { return w.keyword; });
    rebaseField(r.webSearchesVersion, from.webSearchesVersion, to.webSearchesVersion);
    r.fallbackKeywords = rebaseList(onto.fallbackKeywords, from.fallbackKeywords, to.fallbackKeywords, text);
    r.snippets =
        rebaseList(onto.snippets, from.snippets, to.snippets, [](const Snippet& s) { return s.id.text(); });
    r.aliases =
        rebaseList(onto.aliases, from.aliases, to.aliases, [](const UserAlias& a) { return a.id.text(); });
    r.disabledActions = rebaseList(onto.disabledActions, from.disabledActions, to.disabledActions, text);
    r.scriptPaths = rebaseList(onto.scriptPaths, from.scriptPaths, to.scriptPaths, text);
    rebaseField(r.shortcutsInSearch, from.shortcutsInSearch, to.shortcutsInSearch);
    rebaseField(r.showMenuBarIcon, from.showMenuBarIcon, to.showMenuBarIcon);
    rebaseField(r.resultLimit, from.resultLimit, to.resultLimit);
    return r;
}

} // namespace tarvello
