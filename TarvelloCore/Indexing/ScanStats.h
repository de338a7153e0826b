#pragma once
// The outcome of one scan.

#include <string>
#include <vector>

namespace tarvello {

struct ScanStats {
    int seen = 0;
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    int removed = 0;
    int withContent = 0;
    // Folders that failed to open or to list: sorted, without duplicates, at most the first 50.
    std::vector<std::string> unreadable;

    static constexpr std::size_t maxUnreadable = 50;

    friend bool operator==(const ScanStats&, const ScanStats&) = default;
};

} // namespace tarvello
