/*
 * Checks aliases and looks them up by typed text. Validation runs in layers: problem() judges the
 * keyword and then hands the target to targetProblem(), which ends in openingProblem(), so the
 * rule against running a program exists once and can also be asked alone. Questions about the disk
 * go through the PathTest passed in. search() stands apart from validation and returns copies of
 * the matching aliases.
 */
#include "Actions/AliasEngine.h"

#include "Actions/WebAddress.h"
#include "Localization/Localization.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <algorithm>

namespace tarvello::AliasEngine {
namespace {

bool hasWhitespace(std::string_view text) {
    for (const char32_t c : text::toUtf32(text))
        if (text::isWhitespaceOrNewline(c)) return true;
    return false;
}

// Goes by the name alone, and only its last component: "/a.desktop/b" is judged by "b".
bool isLauncher(std::string_view path) {
    return paths::lowercasedExtension(paths::lastComponent(path)) == "desktop";
}

} // namespace

std::string message(Problem problem) {
    switch (problem) {
    case Problem::keyword:
        // Translators: Settings, Aliases: the keyword typed is empty or has a space.
        return l10n::tr("The alias is one word, with no spaces.");
    case Problem::keywordTaken:
        // Translators: Settings, Aliases: another alias has this keyword.
        return l10n::tr("That alias is already used.");
    case Problem::target:
        // Translators: Settings, Aliases: the target is not a web address or a file.
        return l10n::tr(
            "Enter a web address that starts with http:// or https://, or choose an app or file.");
    case Problem::missing:
        // Translators: Settings, Aliases: the chosen path does not exist.
        return l10n::tr("That file is not on this computer.");
    case Problem::launcherOutsideApps:
        // Translators: Settings, Aliases: the chosen .desktop file is not an installed application.
        return l10n::tr("That app launcher is not in an applications folder, and opening it would run a "
                        "program. Choose an installed app instead.");
    case Problem::executable:
        // Translators: Settings, Aliases: the chosen file is an executable program or script.
        return l10n::tr("That file is a program, and opening it would run it. Choose an app, a document or a "
                        "folder instead.");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new Problem has no text.
    return {};
}

bool isWebAddress(std::string_view text) {
    if (!text::hasPrefixIgnoringAsciiCase(text, "http://") && !text::hasPrefixIgnoringAsciiCase(text, "https://"))
        return false;
    const auto address = WebAddress::parse(text);
    return address && !address->host.empty();
}

std::string normalized(std::string_view text) {
    return text::trimWhitespaceAndNewlines(text);
}

std::optional<Problem> problem(std::string_view keyword, std::string_view target,
                               const SharedList<UserAlias>& existing, const PathTest& paths) {
    // Outer white space is forgiven, inner is not: " mail " is judged as "mail", "my mail" is
    // refused. Only the verdict goes back to the caller, not the trimmed word.
    const std::string word = normalized(keyword);
    if (word.empty() || hasWhitespace(word)) return Problem::keyword;
    // Every entry counts, so an alias being edited must not be in `existing`, or its own keyword
    // is reported as taken.
    for (const auto& alias : existing)
        if (text::equalIgnoringCase(alias.keyword, word)) return Problem::keywordTaken;
    return targetProblem(target, paths);
}

std::optional<Problem> targetProblem(std::string_view target, const PathTest& paths) {
    const std::string trimmed = normalized(target);
    if (isWebAddress(trimmed)) return std::nullopt;
    // The empty test has to come first, since front() on an empty string is undefined.
    if (trimmed.empty() || (trimmed.front() != '/' && trimmed.front() != '~')) return Problem::target;
    if (!paths.exists(trimmed)) return Problem::missing;
    return openingProblem(trimmed, paths);
}

std::optional<Problem> openingProblem(std::string_view target, const PathTest& paths) {
    // Trimmed again because this function is also called directly; a second trim changes nothing.
    const std::string trimmed = normalized(target);
    if (isWebAddress(trimmed)) return std::nullopt;
    // Launchers are settled entirely in this branch, so isProgram() is never asked about one.
    if (isLauncher(trimmed)) {
        if (!paths.isInApplicationFolder(trimmed)) return Problem::launcherOutsideApps;
        return std::nullopt; // an installed application
    }
    if (paths.isProgram(trimmed)) return Problem::executable;
    return std::nullopt;
}

std::vector<UserAlias> search(std::string_view query, const SharedList<UserAlias>& aliases,
                              std::size_t limit) {
    const std::string q = text::lower(normalized(query));
    if (q.empty() || limit == 0) return {};
    // A single character matches whole keywords only: "g" finds "g" but not "git", while "gi"
    // finds "git".
    const bool prefixes = text::graphemeCount(q) >= 2;

    struct Ranked {
        int rank;
        std::string keyword;
        // Points into `aliases`, so entries that the limit cuts off are never copied.
        const UserAlias* alias;
    };
    std::vector<Ranked> found;
    for (const auto& alias : aliases) {
        std::string keyword = text::lower(alias.keyword);
        // Equality is tested first because an equal keyword also has the prefix and would
        // otherwise get rank 1.
        if (text::equal(keyword, q))
            found.push_back({0, std::move(keyword), &alias});
        else if (prefixes && text::hasPrefix(keyword, q))
            found.push_back({1, std::move(keyword), &alias});
    }
    std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return text::less(a.keyword, b.keyword);
    });
    std::vector<UserAlias> result;
    // The limit applies after sorting, so an exact match late in the list is not crowded out by
    // earlier prefix matches.
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        result.push_back(*found[i].alias);
    return result;
}

} // namespace tarvello::AliasEngine
