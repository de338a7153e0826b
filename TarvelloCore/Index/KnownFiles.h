#pragma once
// The snapshot of the files indexed under one root, made before a full scan walks
// it: a 64-bit hash of each path with its stored modification time and row id,
// sorted by hash. The walk marks what it meets; what it never met is left over.

#include "Support/Date.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvello {

struct KnownFiles {
    struct Entry {
        std::uint64_t hash = 0; // FNV-1a 64 of the path's UTF-8 bytes
        double modified = 0;    // the stored files.mtime, seconds since 1970
        std::int64_t id = 0;    // the row id in files
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> entries; // ascending by hash; equal hashes in row order
    std::vector<bool> visited;  // one per entry

    // Sorts the entries by hash (stable) and clears every mark.
    static KnownFiles make(std::vector<Entry> entries);
    // FNV-1a with 64-bit arithmetic over the bytes.
    static std::uint64_t hash(std::string_view bytes);

    // Marks the path as met and returns its stored modification time, or nothing
    // for a path not in the snapshot. Paths sharing a hash are marked together.
    std::optional<Date> visit(std::string_view path);
    // The ids of the entries never marked, in snapshot order.
    std::vector<std::int64_t> unvisited() const;
    std::size_t count() const { return entries.size(); }
};

} // namespace tarvello
