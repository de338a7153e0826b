// Adding the snippets and aliases of a file to a list: what is already there is never
// changed, an identical element passes silently, and a keyword already taken is reported.
// The first entry under a keyword (ignoring case) is the one an element meets, whether it
// was there before or came earlier in the same file.

#include "SettingsFile/MergeIndex.h"
#include "SettingsFile/SettingsFile.h"
#include "SettingsFile/SnippetMerger.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Settings/RootPath.h"
#include "Support/RandomSource.h"
#include "Support/TerminalText.h"
#include "Support/Text.h"

namespace tarvello::SettingsFile {

namespace {

// The element's own identifier unless an entry of the list already has it; the one given
// is added to the taken ones.
Uuid identifierFor(const std::optional<Uuid>& own, IdentifierSet& taken, RandomSource& random) {
    const Uuid id = own && !taken.contains(*own) ? *own : Uuid::random(random);
    taken.add(id);
    return id;
}

} // namespace

std::string keywordControlRule() {
    // Translators: Why a snippet of an imported file is left out: its keyword holds a line break or
    // another invisible control character, so it could never be typed.
    return l10n::tr("the keyword holds a line break or another control character");
}

bool keywordBreaksLine(std::string_view keyword) {
    // U+2028 and U+2029 in UTF-8.
    return RootPath::holdsControl(keyword) || keyword.find("\xE2\x80\xA8") != std::string_view::npos ||
           keyword.find("\xE2\x80\xA9") != std::string_view::npos;
}

std::string snippetKeyword(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const std::size_t end = s.find_last_not_of(" \t");
    return std::string(s.substr(begin, end - begin + 1));
}

std::string KeywordIndex::key(std::string_view keyword) {
    return text::nfc(text::lower(keyword));
}

std::optional<std::size_t> KeywordIndex::find(std::string_view keyword) const {
    const auto found = first_.find(key(keyword));
    if (found == first_.end()) return std::nullopt;
    return found->second;
}

void KeywordIndex::add(std::string_view keyword, std::size_t position) {
    first_.emplace(key(keyword), position);
}

Skipped defaultUnreadableItem(std::size_t position) {
    return {"Snippet " + std::to_string(position + 1), Skipped::Unreadable{}};
}

SnippetMerger::SnippetMerger(SharedList<Snippet> into, UnreadableItem unreadableItem)
    : merge_{std::move(into), 0, {}}, unreadableItem_(std::move(unreadableItem)),
      keywords_(merge_.snippets, [](const Snippet& s) -> const std::string& { return s.keyword; }),
      listed_(merge_.snippets.size()) {}

void SnippetMerger::add(Lossy<FileSnippet> element) {
    const std::size_t i = position_++;
    if (!element) {
        merge_.skipped.push_back(unreadableItem_(i));
        return;
    }
    const std::string label = "Snippet " + (element->keyword.empty() ? element->name : element->keyword);
    std::string keyword = snippetKeyword(element->keyword);
    if (keyword.empty() || element->text.empty()) {
        merge_.skipped.push_back({label, Skipped::Invalid{std::string(snippetRule)}});
        return;
    }
    // A keyword is typed on one line: one holding a line break, a NUL or another control character
    // could never be typed, as the settings window refuses it too. Shown escaped, it adds no
    // lines of its own to the summary.
    if (keywordBreaksLine(keyword)) {
        merge_.skipped.push_back({terminaltext::escaped(label), Skipped::Invalid{keywordControlRule()}});
        return;
    }
    std::string name = element->name.empty() ? keyword : std::move(element->name);
    if (const std::optional<std::size_t> found = keywords_.find(keyword)) {
        const Snippet* existing = &merge_.snippets[*found];
        const bool same =
            existing->keyword == keyword && existing->name == name && existing->text == element->text;
        if (!same) merge_.skipped.push_back({label, Skipped::KeywordTaken{"snippet " + existing->name}});
        return;
    }
    keywords_.add(keyword, merge_.snippets.size());
    ownIdentifier_.push_back(element->id.has_value());
    merge_.snippets.push_back(
        {element->id.value_or(Uuid{}), std::move(keyword), std::move(name), std::move(element->text)});
    ++merge_.added;
}

SnippetMerge SnippetMerger::finish(RandomSource& random) && {
    // The identifiers of the list merged into are taken before any is drawn.
    IdentifierSet identifiers(std::vector<Snippet>{});
    auto listed = merge_.snippets.begin();
    for (std::size_t i = 0; i < listed_; ++i, ++listed)
        identifiers.add(listed->id);
    for (std::size_t i = listed_; i < merge_.snippets.size(); ++i) {
        Snippet& snippet = merge_.snippets.change(i);
        const bool own = ownIdentifier_[i - listed_];
        snippet.id = identifierFor(own ? std::optional<Uuid>(snippet.id) : std::nullopt, identifiers, random);
    }
    return std::move(merge_);
}

SnippetMerge mergeSnippets(const std::vector<Lossy<FileSnippet>>& elements, SharedList<Snippet> into,
                           RandomSource& random, const UnreadableItem& unreadableItem) {
    SnippetMerger merger(std::move(into), unreadableItem);
    for (const Lossy<FileSnippet>& element : elements)
        merger.add(element);
    return std::move(merger).finish(random);
}

Result addSnippets(const std::vector<Lossy<FileSnippet>>& elements, const TarvelloSettings& settings,
                   RandomSource& random, const UnreadableItem& unreadableItem) {
    SnippetMerger merger(settings.snippets, unreadableItem);
    for (const Lossy<FileSnippet>& element : elements)
        merger.add(element);
    return addSnippets(std::move(merger), settings, random);
}

Result addSnippets(SnippetMerger&& merger, const TarvelloSettings& settings, RandomSource& random) {
    SnippetMerge merged = std::move(merger).finish(random);
    Result result{settings, {}, std::move(merged.skipped), std::nullopt};
    result.settings.snippets = std::move(merged.snippets);
    if (merged.added > 0) result.applied.push_back(count(merged.added, "snippet"));
    return result;
}

AliasMerge mergeAliases(const std::vector<Lossy<FileAlias>>& elements, std::vector<UserAlias> into,
                        const PathTest& paths, RandomSource& random) {
    AliasMerge merge;
    merge.aliases = std::move(into);
    KeywordIndex keywords(merge.aliases, [](const UserAlias& a) -> const std::string& { return a.keyword; });
    IdentifierSet identifiers(merge.aliases);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) {
            merge.skipped.push_back({"Alias " + std::to_string(i + 1), Skipped::Unreadable{}});
            continue;
        }
        const std::string keyword = AliasEngine::normalized(elements[i]->keyword);
        const std::string target = AliasEngine::normalized(elements[i]->target);
        const std::string label = "Alias " + (keyword.empty() ? target : keyword);
        // A taken keyword is reported before the alias itself is judged.
        if (const std::optional<std::size_t> found = keywords.find(keyword)) {
            const UserAlias* existing = &merge.aliases[*found];
            if (existing->keyword != keyword || existing->target != target)
                merge.skipped.push_back({label, Skipped::KeywordTaken{"alias " + existing->keyword}});
            continue;
        }
        if (const std::optional<AliasEngine::Problem> problem = AliasEngine::problem(keyword, target, {}, paths)) {
            switch (*problem) {
            case AliasEngine::Problem::keyword:
            case AliasEngine::Problem::keywordTaken:
                merge.skipped.push_back({label, Skipped::Invalid{std::string(keywordRule)}});
                break;
            case AliasEngine::Problem::target:
                merge.skipped.push_back({label, Skipped::Invalid{std::string(targetRule)}});
                break;
            case AliasEngine::Problem::missing:
                merge.skipped.push_back({label + " (" + target + ")", Skipped::MissingOnThisComputer{}});
                break;
            case AliasEngine::Problem::launcherOutsideApps:
            case AliasEngine::Problem::executable:
                // Opening such a target would run a program: a settings file from elsewhere
                // must not bring one in.
                merge.skipped.push_back({label, Skipped::Invalid{AliasEngine::message(*problem)}});
                break;
            }
            continue;
        }
        keywords.add(keyword, merge.aliases.size());
        merge.aliases.push_back({identifierFor(elements[i]->id, identifiers, random), keyword, target});
        ++merge.added;
    }
    return merge;
}

std::string count(std::int64_t n, std::string_view noun) {
    // Translators: A part of the list after "Imported:" in the summary of a merged settings file or
    // snippet import: how many of a kind of item were added.
    static const std::pair<std::string_view, const char*> texts[] = {
        {"snippet", l10n::textKey("%lld snippets added")},
        {"alias", l10n::textKey("%lld aliases added")},
        {"web search", l10n::textKey("%lld web searches added")},
        {"last-row search", l10n::textKey("%lld last-row searches added")},
        {"ignored app", l10n::textKey("%lld ignored apps added")},
        {"folder", l10n::textKey("%lld folders added")},
        {"left-out folder", l10n::textKey("%lld left-out folders added")},
        {"hidden result", l10n::textKey("%lld hidden results added")},
    };
    for (const auto& [known, text] : texts)
        if (noun == known) return l10n::trf(text, {n});
    std::string out = std::to_string(n) + " " + std::string(noun);
    if (n != 1) out += (noun.ends_with("h") || noun.ends_with("s")) ? "es" : "s";
    return out + " added";
}

} // namespace tarvello::SettingsFile
