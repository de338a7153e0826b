/*
 * Builds the panel's rows step by step, asking one source after another and appending what each
 * answers, so the order of the steps is largely the order on screen. A clipboard query leaves
 * early and lists only clips or a hint. Other queries pass through aliases, calculation, web
 * searches, snippets, quick tools, actions and files, and the result limit is applied last. Early
 * steps steer later ones: paths opened by aliases suppress their file rows, and a calculation, web
 * row, tool or system row suppresses the fallback searches. A source that is not set is skipped.
 * The only state that outlives a call is a per-thread cache of ICU formatters.
 */
#include "Search/Suggester.h"

#include "Actions/SnippetEngine.h"
#include "Localization/Localization.h"
#include "Query/FileKind.h"
#include "Support/CjkText.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/Text.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_set>

namespace tarvello::Suggester {
namespace {

constexpr std::size_t aliasLimit = 3;
constexpr std::size_t snippetLimit = 3;
// Applied in build() itself, because settingsPanes takes no maximum; the other limits here are
// handed to their sources.
constexpr std::size_t paneLimit = 3;
constexpr std::size_t scriptLimit = 3;
constexpr std::size_t shortcutLimit = 3;
// This length and the next count user-perceived characters, with the "…" of a cut text included.
constexpr std::size_t clipTitleLength = 90;
constexpr std::size_t subtitleLength = 70;
constexpr double justNowSeconds = 90;

// Splits at the first run of separators into at most two parts, dropping empty parts:
// the second part keeps whatever follows the first separator, further separators included.
std::vector<std::string> splitOnce(std::string_view s,
                                   const std::function<bool(const std::string&)>& isSeparator) {
    // Working on whole clusters keeps a multi-byte character from being cut in two.
    const auto clusters = text::graphemes(s);
    std::vector<std::string> parts;
    std::string current;
    // Shared by both loops: when the first one breaks, it already stands on the cluster after the
    // separator.
    std::size_t i = 0;
    for (; i < clusters.size(); ++i) {
        if (isSeparator(clusters[i])) {
            if (!current.empty()) {
                parts.push_back(std::move(current));
                current.clear();
                ++i;
                break;
            }
            // Nothing has been collected yet, so this is a leading separator and is dropped.
            continue;
        }
        current += clusters[i];
    }
    // No separator ended a part: the input was empty, held only separators, or was a single word
    // with nothing after it.
    if (parts.empty()) {
        if (!current.empty()) parts.push_back(std::move(current));
        return parts;
    }
    // Only one separator has been consumed, so "ask  why" with two spaces gives "ask" and " why";
    // callers that mind the extra space trim it themselves.
    std::string rest;
    for (; i < clusters.size(); ++i)
        rest += clusters[i];
    if (!rest.empty()) parts.push_back(std::move(rest));
    return parts;
}

bool isWhitespaceCluster(const std::string& cluster) {
    // A cluster can hold several scalars, as CR LF does; the first one decides, and an empty
    // cluster is not white space.
    const auto scalars = text::toUtf32(cluster);
    return !scalars.empty() && text::isWhitespaceOrNewline(scalars.front());
}

// The white space of the "\s" class: tab, line feed, form feed, carriage return and the
// separators (general category Z).
bool isRegexSpace(char32_t c) {
    // These four are control characters by general category, so the separator test below would
    // miss them. Vertical tab is a control character too and does not count as space here.
    if (c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r') return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// The size test turns a prefix test into an equality test. Only ASCII letters are compared without
// case, and callers pass the keyword in lower case.
bool asciiLowerEquals(std::string_view s, std::string_view lowerKeyword) {
    return s.size() == lowerKeyword.size() && text::hasPrefixIgnoringAsciiCase(s, lowerKeyword);
}

Suggestion clipRow(const ClipItem& item, Date now, std::string_view locale) {
    const std::string age = relative(item.date, now, locale);
    // The id comes from the clip alone, so the row keeps its identity while its age text changes
    // between searches.
    return Suggestion{"clip-" + item.id.text(), oneLine(item.text, clipTitleLength),
                      item.pinned ? l10n::trf("Pinned, %@", {age}) : age, Suggestion::Clip{item}};
}

// Returns at least one row in every case: the hint that the history is off, the clips found, or a
// hint that says why there are none.
std::vector<Suggestion> clipboardRows(const std::string& clipQuery, const Input& in) {
    if (!in.clipboardHistory) {
        // What is still stored from before stays out of sight, as the user asked by turning it off.
        return {Suggestion{"hint-clip", l10n::tr("Clipboard history is off"),
                           l10n::tr("Turn on “Keep clipboard history” in Tarvello’s settings"),
                           Suggestion::Hint{}}};
    }
    const auto [kind, search] = clipboardFilter(clipQuery);
    // A negative limit would turn into a huge number in the unsigned type, so it is raised to 0
    // before the cast.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(in.limit, 0));
    const std::vector<ClipItem> items = in.clips ? in.clips(search, kind, limit) : std::vector<ClipItem>{};
    std::vector<Suggestion> rows;
    for (const auto& item : items)
        rows.push_back(clipRow(item, in.now, in.locale));
    if (!rows.empty()) return rows;

    std::string subtitle;
    // The search text is tested before the kind because it is the narrower reason: "links foo"
    // without a hit names "foo" rather than saying that there are no links.
    if (!search.empty())
        subtitle = l10n::trf("No match for “%@”", {search});
    else if (kind == ClipKind::text)
        subtitle = l10n::tr("Only links in clipboard history");
    else if (kind == ClipKind::links)
        subtitle = l10n::tr("No links in clipboard history");
    else
        subtitle = l10n::tr("Copy something and it appears here");
    rows.push_back(
        Suggestion{"hint-clip", l10n::tr("Nothing in clipboard history"), subtitle, Suggestion::Hint{}});
    return rows;
}

std::string scriptName(const UserScript& script) {
    return paths::deletingExtension(paths::lastComponent(script.path));
}

// One short-style relative-date formatter per locale and thread (ICU formatters are not
// shared between threads); null when ICU cannot make one.
icu::RelativeDateTimeFormatter* relativeFormatter(std::string_view locale) {
    // The map owns the formatters and entries are not erased, so a returned pointer stays valid
    // until its thread ends. std::less<> lets find() take the string_view without building a
    // string first.
    thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>, std::less<>> cache;
    if (const auto it = cache.find(locale); it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = icu::Locale::forLanguageTag(std::string(locale), status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when the status passed in already holds a failure. Without this
        // reset the English formatter could not be made either.
        status = U_ZERO_ERROR;
        icuLocale = icu::Locale::getEnglish();
    }
    // The null number format makes ICU use the default one of the locale.
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale, nullptr, UDAT_STYLE_SHORT,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) formatter.reset();
    // A failure is cached as null too, so a locale that ICU cannot serve is not tried again on
    // this thread.
    return cache.emplace(std::string(locale), std::move(formatter)).first->second.get();
}

} // namespace

// The two empty answers differ: nullopt means that this is no clipboard query, while an empty
// string is a clipboard query without a search text.
std::optional<std::string> clipboardQuery(std::string_view raw) {
    const std::string trimmed = text::trimSpacesAndTabs(raw);
    for (const std::string_view keyword : {std::string_view("clip"), std::string_view("cb")}) {
        if (asciiLowerEquals(trimmed, keyword)) return std::string();
        // The size test guards the index after it. The space is required so that a word such as
        // "clipart" stays an ordinary query; "clip  links" gives "links", since further spaces are
        // trimmed off.
        if (trimmed.size() > keyword.size() && trimmed[keyword.size()] == ' ' &&
            asciiLowerEquals(std::string_view(trimmed).substr(0, keyword.size()), keyword))
            return text::trimSpacesAndTabs(std::string_view(trimmed).substr(keyword.size() + 1));
    }
    return std::nullopt;
}

std::pair<ClipKind, std::string> clipboardFilter(std::string_view query) {
    const auto parts = splitOnce(query, isWhitespaceCluster);
    // An empty query, or one of white space alone, has no first word to read a kind from.
    if (parts.empty()) return {ClipKind::all, std::string(query)};
    const std::string first = text::lower(parts[0]);
    const std::string rest = parts.size() > 1 ? text::trimSpacesAndTabs(parts[1]) : std::string();
    if (first == "links" || first == "link") return {ClipKind::links, rest};
    if (first == "text") return {ClipKind::text, rest};
    // The first word names no kind, so it belongs to the search: "my links" looks for the whole
    // text among all clips.
    return {ClipKind::all, std::string(query)};
}

std::string oneLine(std::string_view textIn, std::size_t maximum) {
    std::u32string collapsed;
    bool inSpace = false;
    for (const char32_t c : text::toUtf32(textIn)) {
        if (isRegexSpace(c)) {
            // Only the first space of a run is written, so "a", line break, tab, "b" becomes "a
            // b".
            if (!inSpace) collapsed.push_back(U' ');
            inSpace = true;
        } else {
            collapsed.push_back(c);
            inSpace = false;
        }
    }
    // Line breaks have become spaces by now, so trimming spaces and tabs is enough to clear both
    // ends.
    const std::string line = text::trimSpacesAndTabs(text::fromUtf32(collapsed));
    if (line.size() <= maximum) return line; // never more characters than bytes
    // More bytes than the maximum can still be few enough characters: 50 Japanese characters take
    // 150 bytes in UTF-8 but fit into 90.
    if (text::graphemePrefix(line, maximum).size() == line.size()) return line;
    // Has to come before the subtraction below, which would wrap round to a huge number for 0.
    if (maximum == 0) return std::string();
    // One character is given up for the "…", so a maximum of 90 keeps 89 characters of the text.
    return text::graphemePrefix(line, maximum - 1) + "…";
}

std::string relative(Date date, Date now, std::string_view locale) {
    const double elapsed = now.secondsSince(date);
    // Translators: how long ago something was copied, under a second or so.
    if (!(elapsed >= justNowSeconds) || !std::isfinite(elapsed)) return l10n::tr("just now");

    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Ordered from longest to shortest, because the loop takes the first step that fits. Months
    // and years have fixed lengths of 30 and 365 days, so 360 days read as 12 months.
    static constexpr Step steps[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
        {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
        {1, UDAT_REL_UNIT_SECOND},
    };
    Step chosen = steps[std::size(steps) - 1];
    for (const auto& step : steps) {
        if (elapsed >= step.seconds) {
            chosen = step;
            break;
        }
    }
    // Rounds down to whole units: 90 seconds are 1 minute, and 10 days are 1 week.
    const double amount = std::floor(elapsed / chosen.seconds);

    icu::RelativeDateTimeFormatter* formatter = relativeFormatter(locale);
    if (!formatter) return l10n::tr("just now");
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    // A negative offset means the past. formatNumeric keeps the number in the text, where format()
    // could choose a word such as "yesterday".
    formatter->formatNumeric(-amount, chosen.unit, out, status);
    if (U_FAILURE(status)) return l10n::tr("just now");
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string shortenedPath(std::string_view path, std::string_view home) {
    // Has to come first, since back() on an empty string is undefined.
    if (home.empty()) return std::string(path);
    std::string prefix(home);
    // The slash makes the match end at a folder boundary: with the home "/home/me", the path
    // "/home/me2/a" is left alone.
    if (prefix.back() != '/') prefix.push_back('/');
    // "/home/me/a.txt" becomes "~/a.txt". The home folder itself, written without a final slash,
    // is shorter than the prefix and comes back unchanged.
    if (path.size() > prefix.size() - 1 && path.substr(0, prefix.size()) == prefix)
        return "~/" + std::string(path.substr(prefix.size()));
    return std::string(path);
}

Suggestion fileRow(const FileRecord& record, const RowSources& sources, std::string_view home) {
    // The id holds the full path, because files in different folders can share a name.
    Suggestion row{"file-" + record.path, record.name, shortenedPath(record.path, home),
                   Suggestion::File{record}};
    // An application is shown as the desktop shows it, not as the file that describes it.
    if (record.kind == FileKind::app && sources.describeApp) {
        // Without a description the row keeps the file name and path set above.
        if (auto app = sources.describeApp(record.path)) {
            row.title = std::move(app->title);
            row.subtitle = std::move(app->subtitle);
        }
    }
    return row;
}

std::optional<Suggestion> aliasRow(const UserAlias& alias, const RowSources& sources, Date now,
                                   std::string_view home) {
    if (!sources.resolveAlias) return std::nullopt;
    const auto target = sources.resolveAlias(alias);
    if (!target || target->url.empty()) return std::nullopt;

    Suggestion row;
    row.id = "alias-" + alias.id.text();
    row.title = target->displayName;
    std::string shown;
    // A web alias shows the target as the alias holds it but opens the resolved address, and the
    // two may differ.
    if (target->kind == UserAlias::Kind::url) {
        shown = alias.target;
        row.payload = Suggestion::WebSearch{target->url};
    } else {
        shown = shortenedPath(target->path, home);
        // The record is put together from the path alone. Size and date are not read from the
        // disk: they are 0 and the time of this search.
        FileRecord record;
        record.path = target->path;
        record.name = paths::lastComponent(target->path);
        record.ext = paths::lowercasedExtension(record.name);
        record.kind = fileKind::kindFor(record.ext, false);
        record.size = 0;
        record.modified = now;
        row.payload = Suggestion::File{std::move(record)};
    }
    // Translators: subtitle of a result row for a user-defined alias. The first argument is
    // the word typed, the second the app, file or web address it opens.
    row.subtitle = l10n::trf("Alias %@: %@", {alias.keyword, shown});
    return row;
}

bool showsClipboard(std::string_view input, const SharedList<Snippet>& snippets, const RowSources& sources) {
    // As build() finds its snippets (step 7).
    const std::string query = text::trimSpacesAndTabs(input);
    // Mirrors the early exits of build(): an empty query or a clipboard query returns there before
    // snippets are searched.
    if (query.empty() || clipboardQuery(input) || !sources.searchSnippets) return false;
    // Query and limit must stay the same as in step 7, or the answer would be about other snippets
    // than the ones shown. The final row limit is not considered, so the answer can be true for a
    // row that is cut later.
    const std::vector<Snippet> found = sources.searchSnippets(query, snippets, snippetLimit);
    return std::any_of(found.begin(), found.end(),
                       [](const Snippet& snippet) { return SnippetEngine::needsClipboard(snippet.text); });
}

std::vector<Suggestion> build(const Input& in, const RowSources& sources) {
    const std::string query = text::trimSpacesAndTabs(in.input);

    // 1. Clipboard input searches the history and nothing else.
    if (const auto clipQuery = clipboardQuery(in.input)) return clipboardRows(*clipQuery, in);

    // 2.
    if (query.empty()) return {};

    std::vector<Suggestion> rows;
    // The files that the app and file aliases found for this query open.
    std::unordered_set<std::string> aliasPaths;
    // Serves steps 3 and 8, both of which run before the file rows, so aliasPaths is complete when
    // step 16 reads it. A web alias makes a row but adds no path.
    auto addAlias = [&](const UserAlias& alias) {
        auto row = aliasRow(alias, sources, in.now, in.home);
        if (!row) return;
        if (const auto* file = std::get_if<Suggestion::File>(&row->payload))
            aliasPaths.insert(file->record.path);
        rows.push_back(std::move(*row));
    };

    // 3. Aliases: the exact ones first.
    const std::vector<UserAlias> foundAliases = sources.searchAliases
                                                    ? sources.searchAliases(query, in.aliases, aliasLimit)
                                                    : std::vector<UserAlias>{};
    // Kept for step 8, so a partly typed keyword does not push a calculation, web search or
    // snippet down.
    std::vector<UserAlias> otherAliases;
    for (const auto& alias : foundAliases) {
        if (text::equalIgnoringCase(alias.keyword, query))
            addAlias(alias);
        else
            otherAliases.push_back(alias);
    }

    // 4. Calculation.
    bool calculated = false;
    if (sources.calculate) {
        if (const auto result = sources.calculate(query)) {
            rows.push_back(Suggestion{"calc", result->display, l10n::tr("Press Return to copy"),
                                      Suggestion::Calculation{result->display}});
            calculated = true;
        }
    }

    // 5. Keyword web search.
    bool webRowMade = false;
    if (sources.resolveWebSearch) {
        if (const auto resolved = sources.resolveWebSearch(query, in.webSearches)) {
            const auto clusters = text::graphemes(query);
            // The keyword is removed by its length in characters, not by comparing again: "g cats"
            // with the keyword "g" leaves " cats", trimmed below. The minimum keeps the loop
            // inside the query should the keyword be longer.
            const std::size_t drop = std::min(clusters.size(), text::graphemeCount(resolved->search.keyword));
            std::string rest;
            for (std::size_t i = drop; i < clusters.size(); ++i)
                rest += clusters[i];
            rows.push_back(Suggestion{"web-" + resolved->search.keyword, resolved->search.rowTitle(),
                                      text::trimSpacesAndTabs(rest), Suggestion::WebSearch{resolved->url}});
            webRowMade = true;
        }
    }

    // 6. Questions to assistants: "ask" and a question.
    const auto askParts = splitOnce(query, [](const std::string& cluster) { return cluster == " "; });
    // Two parts are needed, so "ask" alone makes no row. "ask why not" puts "why not" to each web
    // search that is marked for questions.
    if (askParts.size() == 2 && text::equalIgnoringCase(askParts[0], "ask") && sources.webSearchURL) {
        for (const auto& search : in.webSearches) {
            if (!search.ask) continue;
            if (const auto url = sources.webSearchURL(search, askParts[1])) {
                rows.push_back(Suggestion{"ask-" + search.keyword, search.askTitle(), askParts[1],
                                          Suggestion::WebSearch{*url}});
                webRowMade = true;
            }
        }
    }

    // 7. Snippets, expanded with the time of this search.
    if (sources.searchSnippets) {
        for (const auto& snippet : sources.searchSnippets(query, in.snippets, snippetLimit)) {
            // Without an expander the placeholders stay in the text as written.
            const std::string expanded =
                sources.expandSnippet
                    ? sources.expandSnippet(snippet.text, in.clipboardText, in.now, in.calendar)
                    : snippet.text;
            // Only the subtitle is shortened to one line; the payload carries the whole expanded
            // text, line breaks included.
            rows.push_back(Suggestion{"snip-" + snippet.id.text(), snippet.name,
                                      l10n::trf("Snippet: %@", {oneLine(expanded, subtitleLength)}),
                                      Suggestion::Snippet{expanded}});
        }
    }

    // 8. The aliases found by prefix.
    for (const auto& alias : otherAliases)
        addAlias(alias);

    // 9. The quick tool's row is held back; where it goes depends on the file hits.
    std::optional<Suggestion> heldTool;
    if (sources.quickTool) {
        // Declared outside the branch so that the source made there lives until quickTool has
        // returned.
        std::unique_ptr<RandomSource> ownRandom;
        RandomSource* random = in.random;
        if (!random) {
            ownRandom = std::make_unique<SystemRandomSource>();
            random = ownRandom.get();
        }
        if (const auto tool = sources.quickTool(query, in.now, *random)) {
            // A tool result with nothing to copy stays a hint, which does nothing when chosen.
            Suggestion::Payload payload = Suggestion::Hint{};
            if (!tool->copy.empty()) payload = Suggestion::Calculation{tool->copy};
            // A secret result is marked only by its id, as Suggestion has no field for it; code
            // that treats such rows differently has to test for "tool-secret".
            heldTool = Suggestion{tool->secret ? "tool-secret" : "tool", tool->title, tool->subtitle,
                                  std::move(payload)};
        }
    }

    // 10.
    const bool firstHitByName = !in.fileHits.empty() && in.fileHits.front().matchedName;

    // 11. Action rows: system commands, settings pages, scripts, Shortcuts.
    std::vector<Suggestion> actions;
    if (sources.systemCommands) {
        for (const auto& command : sources.systemCommands(query, in.running, in.disabledActions))
            actions.push_back(Suggestion{"sys-" + command.id, command.title, command.subtitle,
                                         Suggestion::System{command.id}});
    }
    if (sources.settingsPanes) {
        const auto panes = sources.settingsPanes(query);
        for (std::size_t i = 0; i < panes.size() && i < paneLimit; ++i)
            actions.push_back(Suggestion{"pane-" + panes[i].url,
                                         l10n::trf("Open Settings: %@", {panes[i].title}),
                                         l10n::tr("Settings"), Suggestion::WebSearch{panes[i].url}});
    }
    if (sources.searchScripts) {
        for (const auto& script : sources.searchScripts(query, in.scripts, scriptLimit))
            // Translators: result row that runs a script the user added or an Apple Shortcut.
            // The argument is its name.
            actions.push_back(Suggestion{"script-" + script.path, l10n::trf("Run %@", {scriptName(script)}),
                                         l10n::trf("Script: %@", {shortenedPath(script.path, in.home)}),
                                         Suggestion::Script{script}});
    }
    if (sources.searchShortcuts) {
        for (const auto& shortcut : sources.searchShortcuts(query, in.shortcuts, shortcutLimit))
            // Translators: subtitle of a result row that runs an Apple Shortcut.
            actions.push_back(Suggestion{"shortcut-" + shortcut.identifier,
                                         l10n::trf("Run %@", {shortcut.name}), l10n::tr("Shortcut"),
                                         Suggestion::Shortcut{shortcut}});
    }

    // 12.
    const bool hasSystemRow = std::any_of(actions.begin(), actions.end(), [](const Suggestion& row) {
        // Settings pages share the WebSearch payload with real web searches, so only the id prefix
        // tells them apart; renaming it would break this test. Scripts and Shortcuts do not count,
        // so fallbacks can still appear beside them.
        return std::holds_alternative<Suggestion::System>(row.payload) || row.id.rfind("pane-", 0) == 0;
    });

    // Runs exactly once per build: in step 13, after the second file row, or after the loop when
    // fewer than two file rows were made. A further call would repeat rows and their ids.
    auto addToolAndActions = [&](bool toolFirst) {
        if (toolFirst && heldTool) rows.push_back(*heldTool);
        rows.insert(rows.end(), actions.begin(), actions.end());
        if (!toolFirst && heldTool) rows.push_back(*heldTool);
    };

    // 13.
    if (!firstHitByName) addToolAndActions(false);

    // 14.
    if (!in.fileHits.empty() && in.note)
        rows.push_back(Suggestion{"hint-note", *in.note, std::string(), Suggestion::Hint{}});

    // 15, 16. File rows, without the files an alias row already opens; with a first hit
    // by name, the tool and actions follow the second file.
    std::size_t fileRows = 0;
    for (const auto& hit : in.fileHits) {
        // A skipped hit does not count towards the two file rows that come before the actions.
        if (aliasPaths.count(hit.record.path)) continue;
        rows.push_back(fileRow(hit.record, sources, in.home));
        // Counting comes before the comparison, so the order is file, file, tool, actions, then
        // the remaining files.
        if (++fileRows == 2 && firstHitByName) addToolAndActions(true);
    }
    // Covers a single hit, and hits dropped because an alias opens them; without this the tool and
    // actions would be lost.
    if (fileRows < 2 && firstHitByName) addToolAndActions(true);

    // 17. Fallback web searches when nothing more specific answered.
    std::vector<Suggestion> fallbacks;
    // Taken from the raw input and trimmed of line breaks too, which the query above keeps at its
    // ends.
    const std::string fullTrimmed = text::trimWhitespaceAndNewlines(in.input);
    // Under three characters a web search is rarely meant, except in CJK text, where one or two
    // characters can be a whole word.
    if (!webRowMade && !heldTool && !hasSystemRow && !calculated &&
        (text::graphemeCount(fullTrimmed) >= 3 || text::holdsCjk(fullTrimmed)) && sources.webSearchURL) {
        for (const auto& keyword : in.fallbacks) {
            const auto search =
                std::find_if(in.webSearches.begin(), in.webSearches.end(),
                             [&](const WebSearch& s) { return text::equalIgnoringCase(s.keyword, keyword); });
            if (search == in.webSearches.end()) continue;
            // Built from the keyword of the search found, not from the one listed, so "G" and "g"
            // give the same id and the test below catches the repeat.
            const std::string id = "fallback-" + search->keyword;
            // Two keywords naming the same search would give the same row twice.
            if (std::any_of(fallbacks.begin(), fallbacks.end(),
                            [&](const Suggestion& row) { return row.id == id; }))
                continue;
            if (const auto url = sources.webSearchURL(*search, fullTrimmed))
                fallbacks.push_back(Suggestion{id, search->rowTitle(), oneLine(fullTrimmed, subtitleLength),
                                               Suggestion::WebSearch{*url}});
        }
    }

    // 18. The limit leaves room for the fallbacks, but keeps at least one ordinary row. The
    // file search's note only heads the file rows: it takes no room of its own, and goes when
    // no file row under it is kept.
    const auto fallbackCount = static_cast<std::int64_t>(fallbacks.size());
    // A limit of 8 with 3 fallbacks leaves room for 5 rows. A limit of 2 with 3 fallbacks still
    // leaves 1, giving 4 rows in all, since fallbacks themselves are not cut. The signed type lets
    // a negative limit end at 1 as well.
    const std::int64_t room =
        in.limit > fallbackCount ? std::max<std::int64_t>(in.limit - fallbackCount, 1) : 1;
    std::size_t end = 0;
    // Moves `end` past the last row to keep, counting all but the note. With room for 2 and the
    // rows alias, note, file, file, it stops at 3 and keeps alias, note and file.
    for (std::int64_t kept = 0; end < rows.size(); ++end) {
        if (rows[end].id == "hint-note") continue;
        if (kept == room) break;
        ++kept;
    }
    // With room for 1 in that example, `end` would stop right behind the note, leaving it as a
    // heading over nothing, so it steps back to 1.
    if (end > 0 && rows[end - 1].id == "hint-note") --end;
    rows.resize(end);
    // Added after the cut, so the fallbacks stay last and are not counted against the room.
    rows.insert(rows.end(), fallbacks.begin(), fallbacks.end());
    return rows;
}

} // namespace tarvello::Suggester
