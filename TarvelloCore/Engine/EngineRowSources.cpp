/*
 * Fills a RowSources with small callables that pass each query on to the calculator, quick tools,
 * system commands, web searches, aliases, snippets, scripts and shortcuts. Most only adapt one
 * call; the alias and application sources also decide whether a row may appear and what name it
 * shows. The callables outlive make(), so they hold their own copies of the desktop and calendar
 * and share ownership of the name and path helpers. Lists, queries and the current time arrive
 * with each call.
 */
#include "Engine/EngineRowSources.h"

#include "Actions/AliasEngine.h"
#include "Actions/Calculator.h"
#include "Actions/QuickTools.h"
#include "Actions/SnippetEngine.h"
#include "Actions/SystemCommands.h"
#include "Actions/UserActionSearch.h"
#include "Actions/WebSearch.h"
#include "Platform/AppDisplayNames.h"
#include "Platform/PathTest.h"
#include "Support/Paths.h"

namespace tarvello::EngineRowSources {

RowSources make(Desktop desktop, const Calendar& calendar, std::shared_ptr<const AppDisplayNames> appNames,
                std::shared_ptr<const PathTest> pathTest) {
    RowSources sources;
    sources.calculate = [](const std::string& query) { return Calculator::evaluate(query); };
    // Captured by value: the parameter is a reference that may be gone by the time a query runs.
    sources.quickTool = [calendar](const std::string& query, Date now, RandomSource& random) {
        return QuickTools::answer(query, now, calendar, random);
    };
    sources.systemCommands = [desktop](const std::string& query, const std::vector<RunningApp>& running,
                                       const std::set<std::string>& disabled) {
        return SystemCommands::commands(query, running, disabled, desktop);
    };
    sources.settingsPanes = [desktop](const std::string& query) {
        return SystemCommands::panes(query, desktop);
    };
    sources.resolveWebSearch =
        [](const std::string& typed,
           const SharedList<WebSearch>& searches) -> std::optional<RowSources::ResolvedWebSearch> {
        auto match = WebSearch::resolve(typed, searches);
        // Text that matches no web search gives no value, so the fields below are moved only out
        // of a real match.
        if (!match) return std::nullopt;
        return RowSources::ResolvedWebSearch{std::move(match->search), std::move(match->url)};
    };
    sources.webSearchURL = [](const WebSearch& search, const std::string& query) {
        return search.urlFor(query);
    };
    sources.searchAliases = [](const std::string& query, const SharedList<UserAlias>& aliases,
                               std::size_t limit) { return AliasEngine::search(query, aliases, limit); };
    // Both helpers may be null: without pathTest no target is refused here, and without appNames
    // an application keeps the alias's own display name.
    sources.resolveAlias = [appNames,
                            pathTest](const UserAlias& alias) -> std::optional<RowSources::AliasTarget> {
        // An alias that would run a program (a hand-edited settings file can hold one) is
        // never offered.
        if (pathTest && AliasEngine::openingProblem(alias.target, *pathTest)) return std::nullopt;
        // Looked up on each call and used for both the URL and the path, so the two agree on the
        // home folder.
        const std::string home = paths::homeFolder();
        auto url = alias.url(home);
        if (!url) return std::nullopt;
        RowSources::AliasTarget target;
        target.kind = alias.kind();
        target.url = *url;
        // Must come before the name lookup below, which reads target.path; a web alias has no path
        // to set.
        if (target.kind != UserAlias::Kind::url) target.path = alias.path(home);
        target.displayName = alias.displayName();
        if (target.kind == UserAlias::Kind::app && appNames) {
            if (auto name = appNames->displayName(target.path)) target.displayName = *name;
        }
        return target;
    };
    // Without names describeApp is not assigned at all, unlike the other sources, which are set in
    // every case.
    if (appNames) {
        sources.describeApp = [appNames,
                               pathTest](const std::string& path) -> std::optional<RowSources::AppRow> {
            // An index written before launchers outside the application folders became
            // ordinary files may still call one an application: it keeps its file name.
            if (pathTest && !pathTest->isInApplicationFolder(path)) return std::nullopt;
            auto label = appNames->label(path);
            if (!label) return std::nullopt;
            return RowSources::AppRow{std::move(label->name), std::move(label->description)};
        };
    }
    sources.searchSnippets = [](const std::string& query, const SharedList<Snippet>& snippets,
                                std::size_t limit) { return SnippetEngine::search(query, snippets, limit); };
    // The calendar here is the one given with the call, not the one captured for the quick tools.
    sources.expandSnippet = [](const std::string& text, const std::optional<std::string>& clipboard, Date now,
                               const Calendar& cal) {
        return SnippetEngine::expand(text, clipboard, now, cal);
    };
    sources.searchScripts = [](const std::string& query, const std::vector<UserScript>& scripts,
                               std::size_t limit) {
        return UserActionSearch::scripts(query, scripts, limit);
    };
    sources.searchShortcuts = [](const std::string& query, const std::vector<ShortcutItem>& shortcuts,
                                 std::size_t limit) {
        return UserActionSearch::shortcuts(query, shortcuts, limit);
    };
    return sources;
}

} // namespace tarvello::EngineRowSources
