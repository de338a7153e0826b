#include "Actions/SnippetEngine.h"

#include "Support/Text.h"

#include <algorithm>

namespace tarvello::SnippetEngine {

std::vector<Snippet> search(std::string_view query, const SharedList<Snippet>& snippets, std::size_t limit) {
    const std::string q = text::lower(text::trimSpacesAndTabs(query));
    if (text::graphemeCount(q) < 2 || limit == 0) return {};

    struct Ranked {
        int rank;
        const Snippet* snippet;
    };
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
    std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return text::less(a.snippet->keyword, b.snippet->keyword);
    });
    std::vector<Snippet> result;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        result.push_back(*found[i].snippet);
    return result;
}

std::string expand(std::string_view text, const std::optional<std::string>& clipboard, Date now,
                   const Calendar& calendar) {
    std::string out(text);
    const std::string_view locale = "en_US_POSIX";
    out = text::replaceAll(out, "{datetime}", calendar.format(now, "yyyy-MM-dd HH:mm", locale));
    out = text::replaceAll(out, "{date}", calendar.format(now, "yyyy-MM-dd", locale));
    out = text::replaceAll(out, "{time}", calendar.format(now, "HH:mm", locale));
    return text::replaceAll(out, "{clipboard}", clipboard.value_or(std::string()));
}

} // namespace tarvello::SnippetEngine
