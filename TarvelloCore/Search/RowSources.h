#pragma once
// The row sources the result builder asks, each behind a plain function object so that
// the quick answers, actions and clipboard history plug in their own implementations
// (and tests plug in fakes). A source left empty answers nothing.

#include "Actions/CalcResult.h"
#include "Actions/QuickTool.h"
#include "Actions/RunningApp.h"
#include "Actions/SettingsPane.h"
#include "Actions/ShortcutItem.h"
#include "Actions/Snippet.h"
#include "Actions/SystemCommand.h"
#include "Actions/UserAlias.h"
#include "Actions/UserScript.h"
#include "Actions/WebSearch.h"
#include "Clipboard/ClipItem.h"
#include "Clipboard/ClipKind.h"
#include "Support/Calendar.h"
#include "Support/Date.h"
#include "Support/SharedList.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {

class RandomSource;

struct RowSources {
    // A web search chosen by the typed text, with the address for the rest of the text.
    struct ResolvedWebSearch {
        WebSearch search;
        std::string url;
    };

    // What an alias opens: its kind, its address (a web address, or the file address of
    // the target with "~" expanded), the local path for app and file aliases, and the name
    // its row shows.
    struct AliasTarget {
        UserAlias::Kind kind = UserAlias::Kind::file;
        std::string url;
        std::string path; // app and file aliases only
        std::string displayName;
    };

    // How an application's row reads: the name the desktop shows and what the application
    // is (may be empty).
    struct AppRow {
        std::string title;
        std::string subtitle;
    };

    // Calculator: the typed text → a calculation or unit conversion.
    std::function<std::optional<CalcResult>(const std::string& query)> calculate;

    // Quick tools: the typed text, the current time and a random source → an answer.
    std::function<std::optional<QuickTool>(const std::string& query, Date now, RandomSource& random)>
        quickTool;

    // System actions and quit / force-quit rows, without the disabled ones.
    std::function<std::vector<SystemCommands::Command>(const std::string& query,
                                                       const std::vector<RunningApp>& running,
                                                       const std::set<std::string>& disabled)>
        systemCommands;

    // Settings pages that match the text, best first.
    std::function<std::vector<SystemCommands::Pane>(const std::string& query)> settingsPanes;

    // Keyword web search: "keyword rest" → the first search with that keyword and its address.
    std::function<std::optional<ResolvedWebSearch>(const std::string& typed,
                                                   const SharedList<WebSearch>& searches)>
        resolveWebSearch;
    // The address of one web search for a query, or nothing.
    std::function<std::optional<std::string>(const WebSearch& search, const std::string& query)> webSearchURL;

    // Aliases whose keyword equals or starts with the text, ranked, at most `limit`.
    std::function<std::vector<UserAlias>(const std::string& query, const SharedList<UserAlias>& aliases,
                                         std::size_t limit)>
        searchAliases;
    // What an alias opens; nothing when it has no address.
    std::function<std::optional<AliasTarget>(const UserAlias& alias)> resolveAlias;

    // The row of an application found among the files (its path given); nothing keeps
    // the file's own name and folder.
    std::function<std::optional<AppRow>(const std::string& path)> describeApp;

    // Snippets by keyword and name, ranked, at most `limit`.
    std::function<std::vector<Snippet>(const std::string& query, const SharedList<Snippet>& snippets,
                                       std::size_t limit)>
        searchSnippets;
    // A snippet's text with its placeholders filled in.
    std::function<std::string(const std::string& text, const std::optional<std::string>& clipboard, Date now,
                              const Calendar& calendar)>
        expandSnippet;

    // Scripts and Shortcuts by name and lead words, ranked, at most `limit`.
    std::function<std::vector<UserScript>(const std::string& query, const std::vector<UserScript>& scripts,
                                          std::size_t limit)>
        searchScripts;
    std::function<std::vector<ShortcutItem>(const std::string& query,
                                            const std::vector<ShortcutItem>& shortcuts, std::size_t limit)>
        searchShortcuts;
};

} // namespace tarvello
