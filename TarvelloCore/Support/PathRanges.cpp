/*
 * Builds and combines sets of paths held as sorted lists of half-open text ranges. Trees and
 * unions may gather ranges in any order, then pass them through normalized, which restores the
 * sorted form with gaps between neighbours. The complement and the intersection rely on that form:
 * they walk the lists once and do not check it. Subtraction is made of those two, so it needs both
 * lists in order as well.
 */
#include "Support/PathRanges.h"

#include "Support/Paths.h"

#include <algorithm>

namespace tarvello::pathranges {
namespace {

// Whether the end `a` lies before the end `b` (no end lies after every path).
bool endsBefore(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a) return false;
    return !b || *a < *b;
}

// Sorts the ranges and merges those that overlap or touch; empty ones are dropped.
Ranges normalized(Ranges ranges) {
    std::erase_if(ranges, [](const Range& range) { return range.to && *range.to <= range.from; });
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    Ranges out;
    for (Range& range : ranges) {
        // An open end takes in every later range, since the sort put their starts at or after this
        // one. Ranges that merely touch are joined too: [a, c) and [c, f) become [a, f).
        if (!out.empty() && (!out.back().to || range.from <= *out.back().to)) {
            if (endsBefore(out.back().to, range.to)) out.back().to = std::move(range.to);
            continue;
        }
        out.push_back(std::move(range));
    }
    return out;
}

} // namespace

Ranges everything() {
    return {Range{std::string(), std::nullopt}};
}

Ranges trees(const std::vector<std::string>& folders) {
    Ranges ranges;
    for (const std::string& folder : folders) {
        // The folder's own row, then what lies below it; the root's two are one.
        if (folder != "/") ranges.push_back({folder, after(folder)});
        ranges.push_back({paths::rangeStart(folder), paths::rangeEnd(folder)});
    }
    return normalized(std::move(ranges));
}

Ranges unite(const Ranges& a, const Ranges& b) {
    Ranges both = a;
    both.insert(both.end(), b.begin(), b.end());
    return normalized(std::move(both));
}

Ranges complement(const Ranges& set) {
    Ranges out;
    std::string cursor;
    for (const Range& range : set) {
        // The cursor is where the last range ended, at first the empty text that sorts before all
        // others. The complement of [b, d) is therefore ["", b) and then everything from d on.
        if (cursor < range.from) out.push_back({cursor, range.from});
        if (!range.to) return out;
        cursor = *range.to;
    }
    out.push_back({cursor, std::nullopt});
    return out;
}

Ranges intersect(const Ranges& a, const Ranges& b) {
    Ranges out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::string& from = std::max(a[i].from, b[j].from);
        const bool aEndsFirst = endsBefore(a[i].to, b[j].to);
        const std::optional<std::string>& to = aEndsFirst ? a[i].to : b[j].to;
        if (!to || from < *to) out.push_back({from, to});
        // Only the range that ends first is left behind, as the other may still meet the next one:
        // [a, f) with [b, c) and [d, z) gives [b, c) and [d, f).
        if (aEndsFirst)
            ++i;
        else
            ++j;
    }
    return out;
}

Ranges subtract(const Ranges& a, const Ranges& b) {
    return intersect(a, complement(b));
}

bool contains(const Ranges& set, std::string_view path) {
    return std::any_of(set.begin(), set.end(), [&](const Range& range) {
        return range.from <= path && (!range.to || path < *range.to);
    });
}

std::string after(std::string_view path) {
    std::string next(path);
    next += '\x01';
    return next;
}

} // namespace tarvello::pathranges
