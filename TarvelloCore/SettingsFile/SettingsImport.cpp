// Applying a settings file to a copy of the current settings, section by section, in
// replace or merge mode.

#include "SettingsFile/MergeIndex.h"
#include "SettingsFile/SettingsFileJson.h"
#include "SettingsFile/SnippetMerger.h"

#include "Localization/Localization.h"
#include "Platform/PathTest.h"
#include "Settings/RootPath.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/TerminalText.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace tarvello::SettingsFile {

namespace {

using Json = nlohmann::json;

// The refusal rules after parsing, in order; the first that applies decides.
void refuseIfNotASettingsFile(const Json& json) {
    const auto found = json.find("format");
    if (found == json.end() || !found->is_string()) throw ReadError(ReadError::WrongFormat{});
    if (found->get<std::string>() != format) throw ReadError(ReadError::WrongFormat{found->get<std::string>()});
    const auto v = json.find("version");
    if (v == json.end() || !v->is_number_integer()) throw ReadError(ReadError::Malformed{"version"});
    const std::int64_t number = v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX
                                    ? INT64_MAX
                                    : v->get<std::int64_t>();
    // Every version up to this one is read, zero and below included.
    if (number > version) throw ReadError(ReadError::NewerVersion{number});
}

void applyPreferences(const Preferences& p, const TarvelloSettings& current, Result& result) {
    TarvelloSettings& s = result.settings;
    if (p.hotKey && *p.hotKey != current.hotKey) {
        TarvelloSettings candidate = current;
        candidate.hotKey = *p.hotKey;
        candidate.clipboardHotKey = p.clipboardHotKey.value_or(current.clipboardHotKey);
        if (auto problem = HotKeyRules::problem(*p.hotKey, HotKeyRules::Slot::panel, candidate)) {
            result.skipped.push_back({"Tarvello shortcut", Skipped::HotKeyProblem{*problem}});
        } else {
            s.hotKey = *p.hotKey;
            result.applied.emplace_back("Tarvello shortcut");
        }
    }
    if (p.clipboardHotKey && *p.clipboardHotKey != current.clipboardHotKey) {
        if (auto problem = HotKeyRules::problem(*p.clipboardHotKey, HotKeyRules::Slot::clipboard, s)) {
            result.skipped.push_back({"Clipboard shortcut", Skipped::HotKeyProblem{*problem}});
        } else {
            s.clipboardHotKey = *p.clipboardHotKey;
            result.applied.emplace_back("Clipboard shortcut");
        }
    }
    if (p.indexContents) s.indexContents = *p.indexContents;
    if (p.indexExternalDrives) s.indexExternalDrives = *p.indexExternalDrives;
    if (p.semanticSearch) s.semanticSearch = *p.semanticSearch;
    if (p.questionSearch) s.questionSearch = *p.questionSearch;
    if (p.modelAllowsExpensiveNetwork) s.modelAllowsExpensiveNetwork = *p.modelAllowsExpensiveNetwork;
    if (p.showMenuBarIcon) s.showMenuBarIcon = *p.showMenuBarIcon;
    if (p.resultLimit)
        s.resultLimit = std::clamp(*p.resultLimit, TarvelloSettings::minResultLimit, TarvelloSettings::maxResultLimit);
    result.applied.emplace_back("Preferences");
}

// A settings file may bring another computer's clipboard settings, but never switches
// history on, never writes a history kept in memory only to disk, never stops secret-looking
// text from being skipped, and never takes an application off the ignored list: those
// choices belong to the user of this computer. It may make the history more private.
void applyClipboardReplace(ClipPolicy policy, const ClipPolicy& current, Result& result) {
    std::vector<std::string> kept;
    if (policy.enabled && !current.enabled) {
        policy.enabled = false;
        kept.emplace_back("clipboard history stays off");
    }
    if (!policy.memoryOnly && current.memoryOnly) {
        policy.memoryOnly = true;
        kept.emplace_back("clipboard history stays in memory only");
    }
    if (!policy.skipSensitive && current.skipSensitive) {
        policy.skipSensitive = true;
        kept.emplace_back("secret-looking text is still left out");
    }
    const std::size_t before = policy.ignoredBundles.size();
    policy.ignoredBundles.insert(current.ignoredBundles.begin(), current.ignoredBundles.end());
    if (policy.ignoredBundles.size() != before) kept.emplace_back("the ignored apps of this computer stay ignored");
    result.settings.clipboard = std::move(policy);
    result.applied.emplace_back("Clipboard history settings");
    if (!kept.empty()) result.keptProtections = "Kept on this computer: " + text::join(kept, "; ") + ".";
}

void applyClipboardMerge(const ClipPolicy& policy, Result& result) {
    std::int64_t added = 0;
    for (const std::string& bundle : policy.ignoredBundles)
        if (result.settings.clipboard.ignoredBundles.insert(bundle).second) ++added;
    if (added > 0) result.applied.push_back(count(added, "ignored app"));
}

void applyFolderList(const std::vector<std::string>& paths, SharedList<std::string>& target, Mode mode,
                     const char* replaceLabel, const char* noun, const PathTest& test, Result& result) {
    std::vector<std::string> base = mode == Mode::merge ? target.toVector() : std::vector<std::string>{};
    std::unordered_set<std::string> listed(base.begin(), base.end());
    std::int64_t added = 0;
    for (const std::string& path : paths) {
        if (listed.count(path) > 0) continue;
        // A NUL or a line break in a path is no file's, and would break the lines it is listed on.
        if (RootPath::holdsControl(path)) {
            // Translators: Why a folder left out or a hidden result in a settings file is not taken: its
            // path holds a line break or another invisible control character.
            result.skipped.push_back(
                {RootPath::shown(path), Skipped::Invalid{l10n::tr("the path holds a control character")}});
            continue;
        }
        if (!test.exists(path)) {
            result.skipped.push_back({path, Skipped::MissingOnThisComputer{}});
            continue;
        }
        base.push_back(path);
        listed.insert(path);
        ++added;
    }
    target = std::move(base);
    if (mode == Mode::replace)
        result.applied.emplace_back(replaceLabel);
    else if (added > 0)
        result.applied.push_back(count(added, noun));
}

// The file's folders to search in their stored form; the refused ones are listed.
std::vector<std::string> checkedRoots(const std::vector<std::string>& roots, Result& result) {
    const std::string home = paths::homeFolder();
    std::vector<std::string> kept;
    for (const std::string& root : roots) {
        auto checked = RootPath::checkWhereItLeads(root, home, fileio::realPath);
        if (const auto* refusal = std::get_if<RootPath::Refusal>(&checked))
            result.skipped.push_back({RootPath::shown(root), Skipped::Invalid{RootPath::message(*refusal)}});
        else
            kept.push_back(std::get<std::string>(std::move(checked)));
    }
    return kept;
}

void applyWebSearches(const std::vector<Lossy<WebSearch>>& elements, Mode mode, Result& result) {
    std::vector<WebSearch> base =
        mode == Mode::merge ? result.settings.webSearches.toVector() : std::vector<WebSearch>{};
    KeywordIndex keywords(base, [](const WebSearch& w) -> const std::string& { return w.keyword; });
    std::int64_t added = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) {
            result.skipped.push_back({"Web search " + std::to_string(i + 1), Skipped::Unreadable{}});
            continue;
        }
        const WebSearch& search = *elements[i];
        // A keyword that breaks its line is shown escaped: it adds no lines to the summary.
        const std::string label = terminaltext::escaped("Web search " + search.keyword);
        if (search.keyword.empty() || search.keyword.find(' ') != std::string::npos ||
            keywordBreaksLine(search.keyword)) {
            result.skipped.push_back({label, Skipped::Invalid{std::string(keywordRule)}});
            continue;
        }
        if (!search.url.starts_with("https://") || search.url.find("{query}") == std::string::npos) {
            result.skipped.push_back({label, Skipped::Invalid{std::string(addressRule)}});
            continue;
        }
        if (const std::optional<std::size_t> found = keywords.find(search.keyword)) {
            if (!(base[*found] == search))
                result.skipped.push_back({label, Skipped::KeywordTaken{"web search " + base[*found].name}});
            continue;
        }
        keywords.add(search.keyword, base.size());
        base.push_back(search);
        ++added;
    }
    result.settings.webSearches = std::move(base);
    result.settings.webSearchesVersion = WebSearch::defaultsVersion;
    if (mode == Mode::replace)
        result.applied.emplace_back("Web searches");
    else if (added > 0)
        result.applied.push_back(count(added, "web search"));
}

void applyFallbackKeywords(const std::vector<std::string>& keywords, Mode mode, Result& result) {
    std::unordered_set<std::string_view> searches;
    for (const WebSearch& w : result.settings.webSearches)
        searches.insert(w.keyword);
    std::vector<std::string> kept;
    for (const std::string& keyword : keywords)
        if (searches.count(keyword) > 0) kept.push_back(keyword);
    SharedList<std::string>& target = result.settings.fallbackKeywords;
    if (mode == Mode::replace) {
        target = std::move(kept);
        result.applied.emplace_back("Last-row searches");
        return;
    }
    std::unordered_set<std::string> listed(target.begin(), target.end());
    std::int64_t added = 0;
    for (const std::string& keyword : kept)
        if (listed.insert(keyword).second) {
            target.push_back(keyword);
            ++added;
        }
    if (added > 0) result.applied.push_back(count(added, "last-row search"));
}

} // namespace

void check(std::string_view bytes) {
    // The longest lists are read as the parser meets them and let go, as read() reads them.
    const Json json =
        parseObject(bytes, {{"snippets",
                             [](Json& element) {
                                 (void)fileSnippet(element);
                                 return true;
                             }},
                            {"fallbackKeywords", [](Json& element) { return element.is_string(); }}});
    refuseIfNotASettingsFile(json);
    (void)decode(json);
}

Result read(std::string_view bytes, const TarvelloSettings& current, Mode mode, const PathTest& paths,
            RandomSource& random) {
    // The document is let go once its records are read: with a large file it is the largest
    // thing in memory, and the merges below make copies of their own. The longest lists are
    // not kept in it at all: each snippet is merged as the parser meets it, each last-row
    // keyword kept as a text.
    // Made at the file's first snippet: a file without any builds no index of the current
    // list's keywords.
    std::optional<SnippetMerger> merger;
    const auto snippets = [&]() -> SnippetMerger& {
        if (!merger)
            merger.emplace(mode == Mode::merge ? current.snippets : SharedList<Snippet>());
        return *merger;
    };
    std::vector<std::string> fallbackKeywords;
    const FileBody body = [&] {
        const Json json =
            parseObject(bytes, {{"snippets",
                                 [&](Json& element) {
                                     snippets().add(fileSnippet(element));
                                     return true;
                                 }},
                                {"fallbackKeywords", [&](Json& element) {
                                     // Any other value is left for the records, which refuse it.
                                     if (!element.is_string()) return false;
                                     fallbackKeywords.push_back(std::move(element.get_ref<std::string&>()));
                                     return true;
                                 }}});
        refuseIfNotASettingsFile(json);
        FileBody read = decode(json);
        if (read.fallbackKeywords) read.fallbackKeywords = std::move(fallbackKeywords);
        return read;
    }();

    Result result{current, {}, {}, std::nullopt};
    if (body.preferences && mode == Mode::replace) applyPreferences(*body.preferences, current, result);
    if (body.clipboard) {
        if (mode == Mode::replace)
            applyClipboardReplace(*body.clipboard, current.clipboard, result);
        else
            applyClipboardMerge(*body.clipboard, result);
    }
    if (body.folders) {
        TarvelloSettings& s = result.settings;
        if (body.folders->indexed)
            applyFolderList(checkedRoots(*body.folders->indexed, result), s.roots, mode, "Folders to search",
                            "folder", paths, result);
        if (body.folders->excluded)
            applyFolderList(*body.folders->excluded, s.excludedPaths, mode, "Left-out folders",
                            "left-out folder", paths, result);
        if (body.folders->hiddenResults)
            applyFolderList(*body.folders->hiddenResults, s.hiddenResults, mode, "Hidden results",
                            "hidden result", paths, result);
    }
    if (body.snippets) {
        SnippetMerge merge = std::move(snippets()).finish(random);
        result.settings.snippets = std::move(merge.snippets);
        result.skipped.insert(result.skipped.end(), merge.skipped.begin(), merge.skipped.end());
        if (mode == Mode::replace)
            result.applied.emplace_back("Snippets");
        else if (merge.added > 0)
            result.applied.push_back(count(merge.added, "snippet"));
    }
    if (body.aliases) {
        AliasMerge merge =
            mergeAliases(*body.aliases,
                         mode == Mode::merge ? result.settings.aliases.toVector() : std::vector<UserAlias>{},
                         paths, random);
        result.settings.aliases = std::move(merge.aliases);
        result.skipped.insert(result.skipped.end(), merge.skipped.begin(), merge.skipped.end());
        if (mode == Mode::replace)
            result.applied.emplace_back("Aliases");
        else if (merge.added > 0)
            result.applied.push_back(count(merge.added, "alias"));
    }
    if (body.webSearches) applyWebSearches(*body.webSearches, mode, result);
    if (body.fallbackKeywords) applyFallbackKeywords(*body.fallbackKeywords, mode, result);
    return result;
}

} // namespace tarvello::SettingsFile
