#pragma once
// Sets of paths as ranges of path text, compared byte by byte as SQLite compares text, so that
// a table ordered by path is looked at one range at a time: a folder with everything below
// it, the union, complement, intersection and difference of such sets.
//
// A set is a list of ranges sorted by their start, none empty and none overlapping or touching
// the next. Paths never hold a NUL byte, so the path right after "p" is "p" + "\x01".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::pathranges {

// The paths p with from <= p < to; without `to`, every path from `from` on.
struct Range {
    std::string from;
    std::optional<std::string> to;
    friend bool operator==(const Range&, const Range&) = default;
};

using Ranges = std::vector<Range>;

// Every path.
Ranges everything();
// Each folder (absolute, standard form) with everything below it: its own path and the paths
// in [folder + "/", folder + "0"). "/a/b" holds neither "/a/bc" nor "/a/b-old".
Ranges trees(const std::vector<std::string>& folders);
Ranges unite(const Ranges& a, const Ranges& b);
Ranges complement(const Ranges& set);
Ranges intersect(const Ranges& a, const Ranges& b);
// The paths of `a` that are not in `b`.
Ranges subtract(const Ranges& a, const Ranges& b);
bool contains(const Ranges& set, std::string_view path);
// The first path after `path`.
std::string after(std::string_view path);

} // namespace tarvello::pathranges
