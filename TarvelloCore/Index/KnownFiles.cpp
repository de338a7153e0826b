/*
 * Keeps entries sorted by hash beside a parallel list of flags: a visit finds its entries by
 * binary search and flags them, and the ids left unflagged are listed afterwards.
 */
#include "Index/KnownFiles.h"

#include "Index/Fnv1a.h"

#include <algorithm>

namespace tarvello {

KnownFiles KnownFiles::make(std::vector<Entry> entries) {
    KnownFiles snapshot;
    // Equal hashes keep their given order, so visit returns the date of the one given first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    snapshot.entries = std::move(entries);
    snapshot.visited.assign(snapshot.entries.size(), false);
    return snapshot;
}

std::uint64_t KnownFiles::hash(std::string_view bytes) {
    return fnv1a::hash64(bytes);
}

std::optional<Date> KnownFiles::visit(std::string_view path) {
    const std::uint64_t h = hash(path);
    auto first = std::lower_bound(entries.begin(), entries.end(), h,
                                  [](const Entry& entry, std::uint64_t value) { return entry.hash < value; });
    if (first == entries.end() || first->hash != h) return std::nullopt;
    // Paths are compared by hash alone, so all entries sharing it count as visited.
    for (auto it = first; it != entries.end() && it->hash == h; ++it) {
        visited[static_cast<std::size_t>(it - entries.begin())] = true;
    }
    return Date(first->modified);
}

std::vector<std::int64_t> KnownFiles::unvisited() const {
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!visited[i]) ids.push_back(entries[i].id);
    }
    return ids;
}

} // namespace tarvello
