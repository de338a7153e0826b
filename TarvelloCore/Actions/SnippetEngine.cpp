/*
 * Finds snippets for typed text and fills in the placeholders of a chosen one. The search ranks
 * matches by how closely the keyword or name fits. The expansion runs in two stages, dates first
 * and clipboard last, and needsClipboard() lets a caller learn beforehand whether the clipboard
 * matters.
 */
#include "Actions/SnippetEngine.h"

#include "Support/Text.h"
#include "Support/Wipe.h"

#include <algorithm>

namespace tarvello::SnippetEngine {

std::vector<Snippet> search(std::string_view query, const SharedList<Snippet>& snippets, std::size_t limit) {
    const std::string q = text::lower(text::trimSpacesAndTabs(query));
    if (text::graphemeCount(q) < 2 || limit == 0) return {};

    struct Ranked {
        int rank;
        const Snippet* snippet;
    };
    // Holds pointers into `snippets`, so sorting moves no texts and only the rows within the limit
    // are copied.
    std::vector<Ranked> found;
    for (const auto& snippet : snippets) {
        const std::string keyword = text::lower(snippet.keyword);
        if (text::equal(keyword, q))
            found.push_back({0, &snippet});
        else if (text::hasPrefix(keyword, q))
            found.push_back({1, &snippet});
        else if (text::contains(text::lower(snippet.name), q))
            found.push_back({2, &snippet});
    }
    // The sort must be stable: snippets with equal rank and keyword keep their list order that
    // way.
    std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return text::less(a.snippet->keyword, b.snippet->keyword);
    });
    std::vector<Snippet> result;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        result.push_back(*found[i].snippet);
    return result;
}

namespace {
constexpr std::string_view clipboardPlaceholder = "{clipboard}";
} // namespace

std::string expand(std::string_view text, const std::optional<std::string>& clipboard, Date now,
                   const Calendar& calendar) {
    std::string out(text);
    const std::string_view locale = "en_US_POSIX";
    // The dates go in before the clipboard text, so a "{date}" inside the clipboard is not
    // replaced.
    out = text::replaceAll(out, "{datetime}", calendar.format(now, "yyyy-MM-dd HH:mm", locale));
    out = text::replaceAll(out, "{date}", calendar.format(now, "yyyy-MM-dd", locale));
    out = text::replaceAll(out, "{time}", calendar.format(now, "HH:mm", locale));
    // The clipboard's text goes in without a copy left behind in memory that is freed.
    const std::string_view pasted = clipboard ? std::string_view(*clipboard) : std::string_view();
    std::string expanded;
    std::size_t start = 0;
    for (std::size_t at = out.find(clipboardPlaceholder); at != std::string::npos;
         at = out.find(clipboardPlaceholder, start)) {
        wipe::append(expanded, std::string_view(out).substr(start, at - start));
        wipe::append(expanded, pasted);
        // The search goes on in `out`, past the placeholder, and never looks at pasted text. For
        // "a{clipboard}b", `at` is 1 and `start` becomes 12, which leaves "b" for the last append.
        start = at + clipboardPlaceholder.size();
    }
    wipe::append(expanded, std::string_view(out).substr(start));
    return expanded;
}

bool needsClipboard(std::string_view text) {
    // The time's placeholders are filled with digits and separators: they never make one.
    return text.find(clipboardPlaceholder) != std::string_view::npos;
}

} // namespace tarvello::SnippetEngine
