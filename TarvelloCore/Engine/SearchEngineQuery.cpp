// The per-query pipeline of the search engine: preparing a search on the main thread and
// the search job that runs on the search queue under the reader lock.

#include "Actions/QuickTools.h"
#include "Actions/SystemCommands.h"
#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Indexing/Scanner.h"
#include "Indexing/StaleResults.h"
#include "Localization/Localization.h"
#include "Query/Query.h"
#include "Query/QueryParser.h"
#include "Search/Suggester.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/Text.h"
#include "Support/Wipe.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace tarvello {

namespace {

// How many passage hits are asked for, and how many become answers.
constexpr int passageHitLimit = 4;
constexpr std::size_t maxAnswers = 3;
constexpr double passageWeakCosine = 0.8;
constexpr double passageSureCosine = 0.82;
// Meaning search: neighbours asked for, their weight in the fusion and the lowest similarity kept.
constexpr int meaningNeighbours = 20;
constexpr double meaningWeight = 0.6;
constexpr double meaningMinSimilarity = 0.38;
constexpr int lookupLimit = 3;

bool isBlank(std::string_view text) {
    return text::trimSpacesAndTabs(text).empty();
}

// Every occurrence of `word` in `text`, compared by simple case folding, replaced by
// `replacement`.
std::string replaceIgnoringCase(const std::string& text, const std::string& word,
                                const std::string& replacement) {
    if (word.empty()) return text;
    const std::u32string haystack = text::toUtf32(text);
    const std::u32string needle = text::toUtf32(word);
    auto fold = [](char32_t c) {
        return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    };
    std::u32string out;
    std::size_t i = 0;
    while (i < haystack.size()) {
        bool match = i + needle.size() <= haystack.size();
        for (std::size_t j = 0; match && j < needle.size(); ++j)
            match = fold(haystack[i + j]) == fold(needle[j]);
        if (match) {
            out += text::toUtf32(replacement);
            i += needle.size();
        } else {
            out += haystack[i++];
        }
    }
    return text::fromUtf32(out);
}

std::optional<std::string> noteFor(const std::string& text, const FileSearchResult& result) {
    if (!result.corrected.empty()) {
        std::string shown = text;
        for (const auto& [word, replacement] : result.corrected)
            shown = replaceIgnoringCase(shown, word, replacement);
        return l10n::trf("Showing results for “%@”", {shown});
    }
    if (result.relaxed) return l10n::tr("Closest matches");
    return std::nullopt;
}

// The answer row of one passage hit. `withFolder`: another answer has the same file name (two
// copies of one document), so the row names its folder first.
Suggestion answerRow(const PassageHit& hit, Date now, bool withFolder) {
    std::vector<std::string> location;
    if (withFolder) location.push_back(paths::abbreviateHome(paths::parent(hit.path), paths::homeFolder()));
    if (hit.page) location.push_back(l10n::tr("page ") + std::to_string(*hit.page));
    if (hit.heading) location.push_back(*hit.heading);
    std::vector<std::string> lines;
    for (std::string& line : text::split(hit.passage, U'\n'))
        if (!line.empty()) lines.push_back(std::move(line));
    // Where the excerpt stops inside the passage it says so, whatever the row's width leaves of
    // it: a Chinese or Japanese excerpt ends at a sentence's end and often fits its lines.
    const std::string snippet = text::join(lines, " ") + (hit.goesOn ? "…" : "");
    const std::string where = text::join(location, ", ");
    Suggestion row;
    row.id = "passage-" + hit.path;
    row.title = paths::lastComponent(hit.path);
    row.subtitle = where.empty() ? snippet : where + ": " + snippet;
    row.payload = Suggestion::File{FileRecord::make(hit.path, 0, now, false)};
    return row;
}

// "-word": a dash followed by a letter or a number.
bool isExclusionWord(std::string_view word) {
    const std::vector<std::string> characters = text::graphemes(word);
    if (characters.size() < 2 || characters[0] != "-") return false;
    const std::u32string second = text::toUtf32(characters[1]);
    return !second.empty() && text::isLetterOrNumber(second.front());
}

// A text whose every word is an exclusion ("-old", "kind:pdf -draft"): the parser keeps such
// words as search words, dash and all, which would search for the very words the user
// wants left out. Here they are taken as exclusions: `rest` is the text without them
// (what is left to search, possibly nothing) and `words` the excluded words.
struct ExclusionsOnly {
    std::string rest;
    std::vector<std::string> words;
};

std::optional<ExclusionsOnly> exclusionsOnly(const std::string& text, const Query& query) {
    if (query.terms.empty() || !std::all_of(query.terms.begin(), query.terms.end(), isExclusionWord))
        return std::nullopt;
    ExclusionsOnly out;
    std::vector<std::string> kept;
    for (std::string& token : text::splitOnWhitespace(text)) {
        if (isExclusionWord(token)) {
            out.words.push_back(token.substr(1)); // "-" is one byte
        } else {
            kept.push_back(std::move(token));
        }
    }
    out.rest = text::join(kept, " ");
    return out;
}

std::vector<Suggestion> firstRows(std::vector<Suggestion> rows, std::int64_t count) {
    if (count < 0) count = 0;
    if (rows.size() > static_cast<std::size_t>(count)) rows.resize(static_cast<std::size_t>(count));
    return rows;
}

} // namespace

// MARK: Preparing (main thread)

SearchEngine::Job SearchEngine::prepareSearch(const std::string& text, const TarvelloSettings& settings,
                                              const std::optional<std::string>& clipboardText) {
    ClipboardRead given;
    if (clipboardText) given = [clipboardText] { return clipboardText; };
    return prepareSearchReadingClipboard(text, settings, std::move(given));
}

SearchEngine::Job SearchEngine::prepareSearchReadingClipboard(const std::string& text,
                                                              const TarvelloSettings& settings,
                                                              ClipboardRead readClipboard) {
    // A blank field shows no rows whatever the sources hold; its job takes no lock, so the
    // main thread never waits for a search still running in the background.
    if (isBlank(text)) return [] { return std::vector<Suggestion>{}; };

    SearchRequest request;
    const std::string trimmed = text::trimWhitespaceAndNewlines(text);
    if (text::hasPrefix(trimmed, "?")) {
        request.forced = true;
        const std::string horizontal = text::trimSpacesAndTabs(text);
        const std::vector<std::string> characters = text::graphemes(horizontal);
        std::string rest;
        for (std::size_t i = 1; i < characters.size(); ++i)
            rest += characters[i];
        request.text = text::trimSpacesAndTabs(rest);
    } else {
        request.text = text;
    }
    if (SystemCommands::needsRunningApps(request.text)) request.running = services_.runningApps();
    request.clips = clips_;
    refreshUserActions(settings, false);
    {
        std::lock_guard lock(actionsLock_);
        request.scripts = userScripts_;
        if (settings.shortcutsInSearch) request.shortcuts = userShortcuts_;
    }
    request.settings = settings;
    return [self = shared_from_this(), request = std::move(request),
            readClipboard = std::move(readClipboard)]() mutable {
        // The clipboard is read only for a snippet shown that puts its text in, and before the
        // lock is taken: waiting for the clipboard never holds up the index.
        if (readClipboard &&
            Suggester::showsClipboard(request.text, request.settings.snippets, self->rowSources_))
            request.clipboardText = readClipboard();
        // Wiped once used, however the search ends.
        const std::unique_ptr<std::optional<std::string>, void (*)(std::optional<std::string>*)> wiped(
            &request.clipboardText, [](std::optional<std::string>* text) {
                if (*text) wipe::text(**text);
            });
        std::lock_guard lock(self->readerLock_);
        return self->performSearch(request);
    };
}

// MARK: The search job (search queue, reader lock held)

std::vector<Suggestion> SearchEngine::performSearch(const SearchRequest& request) {
    const TarvelloSettings& settings = request.settings;
    const std::string& text = request.text;
    const Calendar& calendar = *services_.calendar;
    const std::set<std::string> disabled(settings.disabledActions.begin(), settings.disabledActions.end());
    const int fileLimit = static_cast<int>(std::clamp<std::int64_t>(settings.resultLimit * 2, 1, 1000));
    const Date now = this->now();

    Query query = QueryParser::parse(text, now, calendar);
    if (Suggester::clipboardQuery(text)) query = Query();

    // Only exclusions: nothing to search unless filters remain; what is found must not
    // name an excluded word.
    std::string searched = text;
    std::vector<std::string> excluded;
    if (std::optional<ExclusionsOnly> only = exclusionsOnly(text, query)) {
        query.terms.clear();
        searched = only->rest;
        excluded = std::move(only->words);
    }

    std::vector<Hit> hits;
    std::optional<std::string> note;
    if (!query.isEmpty()) {
        bool loosen = false;
        if (!QuickTools::answer(text, now, calendar)) {
            loosen = SystemCommands::commands(text, request.running, disabled, *services_.desktop).empty();
        }
        FileSearchResult found;
        try {
            found = services_.fileSearch(*reader_, searched, fileLimit, now, loosen, calendar);
        } catch (...) {
        }
        std::erase_if(found.hits, [&excluded](const Hit& hit) {
            return std::any_of(excluded.begin(), excluded.end(), [&hit](const std::string& word) {
                return text::containsIgnoringCase(hit.record.name, word);
            });
        });
        note = noteFor(searched, found);
        hits = meaningHits(std::move(found.hits), query.terms,
                           static_cast<int>(std::clamp<std::int64_t>(settings.resultLimit, 0, 500)), now);
    }

    if (!settings.hiddenResults.empty()) {
        const std::unordered_set<std::string> hidden(settings.hiddenResults.begin(),
                                                     settings.hiddenResults.end());
        std::erase_if(hits, [&](const Hit& hit) { return hidden.count(hit.record.path) > 0; });
    }

    // Files that vanished: left out, and removed from the index when their drive is there.
    StaleResults::Split split = StaleResults::split(hits, services_.fileExists, services_.volumeConnected);
    if (!split.gone.empty()) removeGone(std::move(split.gone));

    const ClipStore& clips = request.clips;
    Suggester::Input input;
    input.input = text;
    input.fileHits = std::move(split.live);
    input.clips = [&clips](const std::string& q, ClipKind kind, std::size_t limit) {
        return clips.search(q, kind, limit);
    };
    input.clipboardHistory = settings.clipboard.enabled;
    input.snippets = settings.snippets;
    input.webSearches = settings.webSearches;
    input.clipboardText = request.clipboardText;
    input.note = note;
    input.running = request.running;
    input.fallbacks = settings.fallbackKeywords;
    input.aliases = settings.aliases;
    input.disabledActions = disabled;
    input.scripts = request.scripts;
    input.shortcuts = request.shortcuts;
    input.limit = settings.resultLimit;
    input.now = now;
    input.calendar = calendar;
    std::vector<Suggestion> rows = Suggester::build(input, rowSources_);
    if (input.clipboardText) wipe::text(*input.clipboardText);

    if (settings.questionSearch && (request.forced || services_.passages->isQuestion(text)))
        rows = withAnswers(std::move(rows), request, now);
    return rows;
}

std::vector<Hit> SearchEngine::meaningHits(std::vector<Hit> hits, const std::vector<std::string>& terms,
                                           int limit, Date now) {
    std::shared_ptr<MeaningSearch> meaning = meaningSearch();
    if (!meaning || terms.empty() || static_cast<std::int64_t>(hits.size()) >= limit) return hits;
    try {
        const std::optional<std::vector<float>> vector = meaning->embed(text::join(terms, " "));
        if (!vector) return hits;
        const auto neighbours = meaning->nearest(*vector, meaningNeighbours, 0.0);
        const Calendar& calendar = *services_.calendar;
        auto lookup = [this, now, &calendar](const std::string& path) -> std::optional<FileRecord> {
            const Query byName = QueryParser::parse(paths::lastComponent(path), now, calendar);
            for (Hit& hit : reader_->search(byName, lookupLimit, now))
                if (hit.record.path == path) return std::move(hit.record);
            return std::nullopt;
        };
        return meaning->fuse(hits, neighbours, lookup, std::max(1, 2 * limit), meaningWeight,
                             meaningMinSimilarity);
    } catch (...) {
        return hits;
    }
}

std::vector<Suggestion> SearchEngine::withAnswers(std::vector<Suggestion> rows, const SearchRequest& request,
                                                  Date now) {
    const TarvelloSettings& settings = request.settings;
    PassageServices& passages = *services_.passages;
    PassageResult result;
    try {
        if (passages.passageCount() <= 0) return rows;
        std::shared_ptr<LoadedModel> model;
        if (passages.vectorCount(passageModelID) > 0) model = services_.model->modelEmbedder();
        const bool expand = passages.expansionAvailable();
        result = model ? passages.searchHybrid(request.text, *model, passageHitLimit, expand,
                                               passageWeakCosine, passageSureCosine)
                       : passages.search(request.text, passageHitLimit, expand);
    } catch (...) {
        return rows;
    }

    const std::set<std::string> hidden(settings.hiddenResults.begin(), settings.hiddenResults.end());
    std::vector<const PassageHit*> shown;
    for (const PassageHit& hit : result.hits) {
        if (shown.size() >= maxAnswers) break;
        if (hidden.count(hit.path) || !services_.fileExists(hit.path)) continue;
        shown.push_back(&hit);
    }
    std::map<std::string, int> sameName;
    for (const PassageHit* hit : shown)
        ++sameName[paths::lastComponent(hit->path)];
    std::vector<Suggestion> answers;
    for (const PassageHit* hit : shown)
        answers.push_back(answerRow(*hit, now, sameName[paths::lastComponent(hit->path)] > 1));

    const std::int64_t limit = settings.resultLimit;
    if (answers.empty() || result.weak) {
        std::vector<Suggestion> out;
        out.push_back(Suggestion{"passage-none", l10n::tr("No clear answer in your files"),
                                 l10n::tr("Showing file matches instead"), Suggestion::Hint{}});
        out.insert(out.end(), answers.begin(), answers.end());
        out.insert(out.end(), rows.begin(), rows.end());
        out = firstRows(std::move(out), answers.empty() ? std::max<std::int64_t>(limit, 1)
                                                        : std::max<std::int64_t>(limit, 4));
        // "Showing file matches instead" would promise rows that are not there.
        const bool filesFollow = std::any_of(out.begin() + 1, out.end(), [](const Suggestion& row) {
            return std::holds_alternative<Suggestion::File>(row.payload);
        });
        if (!filesFollow) out.front().subtitle.clear();
        return out;
    }
    std::set<std::string> answered;
    for (const Suggestion& answer : answers)
        answered.insert(std::get<Suggestion::File>(answer.payload).record.path);
    std::erase_if(rows, [&](const Suggestion& row) {
        const auto* file = std::get_if<Suggestion::File>(&row.payload);
        return file && answered.count(file->record.path);
    });
    std::vector<Suggestion> out = std::move(answers);
    const std::int64_t answerCount = static_cast<std::int64_t>(out.size());
    out.insert(out.end(), rows.begin(), rows.end());
    return firstRows(std::move(out), std::max(limit, answerCount));
}

void SearchEngine::removeGone(std::vector<std::string> paths) {
    indexQueue_->async([this, paths = std::move(paths)] {
        const Scanner::Environment environment = scanEnvironment();
        for (const std::string& path : paths) {
            try {
                // A file of a folder to search whose drive is away is kept, offline.
                if (Scanner::outOfReach(path, *writer_, environment)) continue;
                writer_->remove(path);
            } catch (const IndexError&) {
            }
        }
    });
}

} // namespace tarvello
