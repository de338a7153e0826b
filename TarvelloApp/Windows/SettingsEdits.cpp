/*
 * Holds the rules for editing the lists in the settings record, apart from any widget. The adding
 * functions check first and append last, so a refusal leaves the record as it was; removals take
 * out every match and accept that there is none. Nothing here saves: the caller passes a record,
 * looks at the returned problem, flag or count, and stores the result itself. Matching differs by
 * purpose: new keywords of snippets and web searches are compared without regard to case, removals
 * and switches exactly.
 */
#include "Windows/SettingsEdits.h"

#include "Localization/Localization.h"
#include "Settings/RootPath.h"
#include "SettingsFile/SettingsFile.h"
#include "Support/Text.h"
#include "Windows/SetupBindings.h"

#include <algorithm>

namespace tarvello::SettingsEdits {

std::string message(const SnippetKeywordTaken& taken) {
    // Translators: Warning under the snippet form of the settings window. The argument is the name
    // of the snippet that already has the keyword typed (compared without regard to letter case).
    return l10n::trf("The snippet “%@” already has this keyword.", {text::shownOnOneLine(taken.name)});
}

std::string message(const SnippetKeywordControl&) {
    // Translators: Warning under the snippet form of the settings window: the keyword pasted holds a
    // line break or another invisible control character.
    return l10n::tr("The keyword is one line, without line breaks or other control characters.");
}

std::optional<SnippetProblem> addSnippet(TarvelloSettings& settings, const std::string& typedKeyword,
                                         const std::string& name, const std::string& text, const Uuid& id) {
    // Normalised before the tests, so that the emptiness check, the comparison and the stored
    // value all use the same form.
    const std::string keyword = SettingsFile::snippetKeyword(typedKeyword);
    if (keyword.empty() || text.empty()) return SnippetIncomplete{};
    if (SettingsFile::keywordBreaksLine(keyword)) return SnippetKeywordControl{};
    // The first snippet with the keyword supplies the name for the warning. With "Sig" in the
    // list, typing "sig" is refused.
    for (const Snippet& snippet : settings.snippets)
        if (text::equalIgnoringCase(snippet.keyword, keyword)) return SnippetKeywordTaken{snippet.name};
    settings.snippets.push_back(Snippet{id, keyword, name.empty() ? keyword : name, text});
    return std::nullopt;
}

void removeSnippet(TarvelloSettings& settings, const Uuid& id) {
    eraseIf(settings.snippets, [&](const Snippet& snippet) { return snippet.id == id; });
}

std::optional<AliasEngine::Problem> addAlias(TarvelloSettings& settings, const std::string& keyword,
                                             const std::string& target, const PathTest& paths,
                                             const Uuid& id) {
    const std::string trimmedTarget = AliasEngine::normalized(target);
    // Runs before the append, so the new alias is never compared with itself.
    if (auto problem = AliasEngine::problem(keyword, trimmedTarget, settings.aliases, paths)) return problem;
    settings.aliases.push_back(UserAlias{id, AliasEngine::normalized(keyword), trimmedTarget});
    return std::nullopt;
}

void removeAlias(TarvelloSettings& settings, const Uuid& id) {
    eraseIf(settings.aliases, [&](const UserAlias& alias) { return alias.id == id; });
}

bool actionEnabled(const TarvelloSettings& settings, std::string_view id) {
    return std::ranges::find(settings.disabledActions, id) == settings.disabledActions.end();
}

bool setActionEnabled(TarvelloSettings& settings, std::string_view id, bool on) {
    if (on) {
        SetupBindings::removeAll(settings.disabledActions, id);
        return true;
    }
    // Keeps the id from being listed twice when the action is off already.
    if (!actionEnabled(settings, id)) return false;
    settings.disabledActions.emplace_back(id);
    return true;
}

bool addScriptPath(TarvelloSettings& settings, const std::string& path) {
    // With a single path the count is 1 if it was appended and 0 if it was listed.
    return addPaths(settings.scriptPaths, {path}) == 1;
}

std::size_t addPaths(SharedList<std::string>& list, const std::vector<std::string>& chosen) {
    std::size_t added = 0;
    for (const std::string& path : chosen) {
        // The list grows during the loop, so a path chosen twice is caught as well: a, b, a into
        // an empty list adds two.
        if (std::ranges::find(list, path) != list.end()) continue;
        list.push_back(path);
        ++added;
    }
    return added;
}

bool fallbackOn(const TarvelloSettings& settings, std::string_view keyword) {
    return std::ranges::find(settings.fallbackKeywords, keyword) != settings.fallbackKeywords.end();
}

bool setFallback(TarvelloSettings& settings, std::string_view keyword, bool on) {
    if (!on) {
        SetupBindings::removeAll(settings.fallbackKeywords, keyword);
        return true;
    }
    if (fallbackOn(settings, keyword)) return false;
    settings.fallbackKeywords.emplace_back(keyword);
    return true;
}

void removeWebSearch(TarvelloSettings& settings, std::string_view keyword) {
    // Case matters here, unlike in addWebSearch: removing "g" leaves a search stored as "G".
    eraseIf(settings.webSearches, [&](const WebSearch& search) { return search.keyword == keyword; });
}

std::string message(SearchProblem problem) {
    switch (problem) {
    case SearchProblem::noKeyword:
        return l10n::tr("Type a keyword.");
    case SearchProblem::noAddress:
        return l10n::tr("Type a web address with {query} in it.");
    case SearchProblem::keyword:
        return l10n::tr("The keyword is one word, with no spaces.");
    case SearchProblem::keywordTaken:
        return l10n::tr("That keyword is already used.");
    case SearchProblem::address:
        return l10n::tr("The address must start with https:// and contain {query}.");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks its text.
    return {};
}

std::optional<SearchProblem> addWebSearch(TarvelloSettings& settings, const std::string& keyword,
                                          const std::string& name, const std::string& url, bool ask) {
    const std::string trimmed = text::trimSpacesAndTabs(keyword);
    if (trimmed.empty()) return SearchProblem::noKeyword;
    // The ends are trimmed by now, so a space found here stands between words: " g " has become
    // "g" and passes, "my search" is refused.
    if (trimmed.find(' ') != std::string::npos || SettingsFile::keywordBreaksLine(trimmed))
        return SearchProblem::keyword;
    for (const WebSearch& search : settings.webSearches) {
        if (text::equalIgnoringCase(search.keyword, trimmed)) return SearchProblem::keywordTaken;
    }
    if (url.empty()) return SearchProblem::noAddress;
    if (!url.starts_with("https://") || url.find("{query}") == std::string::npos)
        return SearchProblem::address;
    // The address is stored exactly as it was checked, while the keyword goes in trimmed and also
    // serves as the name if none was typed.
    settings.webSearches.push_back(WebSearch{trimmed, name.empty() ? trimmed : name, url, ask});
    return std::nullopt;
}

} // namespace tarvello::SettingsEdits
