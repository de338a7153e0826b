#pragma once
// The list edits of the settings window on the settings record: snippets and aliases added
// and deleted by id; actions switched on and off; script paths; web searches and the ones
// offered as a last row. Each changes the record in place; the caller stores it (one save per
// edit). Pure, apart from the path look-ups the alias rules make through `paths` and the
// localised texts of the web-search problems.

#include "Actions/AliasEngine.h"
#include "Settings/TarvelloSettings.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvello {
class PathTest;
}

namespace tarvello::SettingsEdits {

// Why a typed snippet is not added. The window takes what a settings file brings back whole:
// the keyword is stored as the import stores it (spaces and tabs trimmed at both ends), and a
// keyword that a snippet has already, in any letter case, is refused as the import refuses it.
struct SnippetIncomplete { // no keyword or no text: nothing is said
    friend bool operator==(const SnippetIncomplete&, const SnippetIncomplete&) = default;
};
struct SnippetKeywordTaken {
    std::string name; // of the snippet that has the keyword
    friend bool operator==(const SnippetKeywordTaken&, const SnippetKeywordTaken&) = default;
};
// The keyword holds a line break, a NUL or another control character (pasted): no one can type it.
struct SnippetKeywordControl {
    friend bool operator==(const SnippetKeywordControl&, const SnippetKeywordControl&) = default;
};
using SnippetProblem = std::variant<SnippetIncomplete, SnippetKeywordTaken, SnippetKeywordControl>;
// The localised warning of a taken keyword.
std::string message(const SnippetKeywordTaken& taken);
std::string message(const SnippetKeywordControl&);
// Appends the snippet unless there is a problem (then changes nothing); an empty name becomes
// the keyword, the text is kept as typed.
std::optional<SnippetProblem> addSnippet(TarvelloSettings& settings, const std::string& keyword,
                                         const std::string& name, const std::string& text, const Uuid& id);
// Removes every snippet with this id.
void removeSnippet(TarvelloSettings& settings, const Uuid& id);

// Checks the alias with the alias rules (keyword as typed, target trimmed); without a problem
// appends it with both texts trimmed.
std::optional<AliasEngine::Problem> addAlias(TarvelloSettings& settings, const std::string& keyword,
                                             const std::string& target, const PathTest& paths,
                                             const Uuid& id);
// Removes every alias with this id.
void removeAlias(TarvelloSettings& settings, const Uuid& id);

// An action is offered while `disabledActions` does not hold its id.
bool actionEnabled(const TarvelloSettings& settings, std::string_view id);
// On: removes every entry of the id and stores (also when there was none). Off: appends the
// id unless it is there already (then nothing is stored). Answers whether to store.
bool setActionEnabled(TarvelloSettings& settings, std::string_view id, bool on);

// Appends the path exactly as given unless `scriptPaths` holds it already (then answers false
// and changes nothing).
bool addScriptPath(TarvelloSettings& settings, const std::string& path);

// Appends each chosen path exactly as given, in the chooser's order, unless `list` holds it
// already (a folder inside a listed one is still added: it may be a folder left out of it, or
// one below a folder only named). Answers how many were added.
std::size_t addPaths(SharedList<std::string>& list, const std::vector<std::string>& chosen);

// A web search is offered as a last row while `fallbackKeywords` holds its keyword exactly.
bool fallbackOn(const TarvelloSettings& settings, std::string_view keyword);
// On: appends the keyword unless it is there (then nothing is stored). Off: removes every
// entry equal to it and stores. Answers whether to store.
bool setFallback(TarvelloSettings& settings, std::string_view keyword, bool on);
// Removes every web search whose keyword equals this one exactly, keeping the order of the
// others (the keyword stays in `fallbackKeywords`: the caller removes it with setFallback).
void removeWebSearch(TarvelloSettings& settings, std::string_view keyword);

// Why a typed web search is refused, in the order the checks run: an empty field says what
// is missing, a filled one what is wrong with it.
enum class SearchProblem { noKeyword, keyword, keywordTaken, noAddress, address };
// The localised warning of a problem.
std::string message(SearchProblem problem);
// The web search as typed in the form: the keyword trimmed of spaces and tabs (not of line
// breaks), refused when empty or holding a space, or when a search has it already in any
// letter case; the address refused when empty, or unless, as typed, it starts with "https://"
// and holds "{query}". Without a problem appends the search (an empty name becomes the keyword); it is
// not offered as a last row until switched on.
std::optional<SearchProblem> addWebSearch(TarvelloSettings& settings, const std::string& keyword,
                                          const std::string& name, const std::string& url, bool ask);

} // namespace tarvello::SettingsEdits
