#pragma once
// What an FTS5 table's structure record (the row of id 10 in its "_data" table) says of its
// merging: whether a merge of one of its levels is under way. The record holds a 4-byte
// cookie, in a table that keeps removal marks per segment the 4 bytes FF 00 00 01, then
// varints: the number of levels and of segments, a write counter, and for each level the
// number of its segments taking part in a merge under way, its number of segments and, for
// each segment, 3 varints (5 more in the second form).

#include <optional>
#include <string_view>

namespace tarvello::fulltextstructure {

// Whether a level's merge is under way; nothing when the record cannot be read so.
std::optional<bool> mergeUnderWay(std::string_view record);

} // namespace tarvello::fulltextstructure
